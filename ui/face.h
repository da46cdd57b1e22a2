#pragma once

#include <QFont>
#include <QString>

#include <thread>

// Reads the system's font configuration on a thread of its own, begun before
// the toolkit starts: it takes milliseconds, and the first text drawn waits
// for it otherwise. wait() (or the destructor) joins the thread.
class FontConfigurationReading {
public:
    FontConfigurationReading();
    ~FontConfigurationReading();
    FontConfigurationReading(const FontConfigurationReading &) = delete;
    FontConfigurationReading &operator=(const FontConfigurationReading &) = delete;
    void wait();

private:
    std::thread thread_;
};

// The window layouts were drawn for Tahoma. Makes sure "Tahoma" resolves to a
// face that fits them: the system's own, else the metric-compatible one that
// Debian's fonts-wine keeps outside fontconfig's folders (registered for this
// run only), else a narrower substitute so that no fixed box clips. Returns the
// family that Tahoma text is drawn in.
QString EnsureLayoutFace();

// Tahoma with the given character height in pixels, as the layouts give sizes.
QFont Tahoma(int characterHeight);

// The line a face takes as the layouts were drawn: the face's Windows ascent
// and descent (OS/2 usWinAscent and usWinDescent, each rounded to pixels),
// whatever line metrics the face flags for other systems. A face without
// those values keeps its own ascent and descent.
struct LineMetrics {
    int ascent = 0;
    int descent = 0;
    int height() const { return ascent + descent; }
};
LineMetrics WindowsLineMetrics(const QFont &font);
