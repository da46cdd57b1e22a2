// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include <QFont>
#include <QString>

#include <future>
#include <thread>

// The program's fonts set up on a thread of their own while the program
// starts, since they take milliseconds the first text would wait for:
// fontconfig's configuration first, before the toolkit starts; once the
// application object is made, the layouts' face (InstallLayoutFace).
class FontsAhead {
public:
    FontsAhead();
    ~FontsAhead();
    FontsAhead(const FontsAhead &) = delete;
    FontsAhead &operator=(const FontsAhead &) = delete;

    // Once the application object and its style are made.
    void applicationMade();
    // Waits until the layouts' face is in place: before any text is measured.
    void waitForFace();

private:
    std::promise<bool> application_; // false: there is none, give up
    bool told_ = false;
    std::thread thread_;
};

// The window layouts were drawn for Tahoma. Makes sure "Tahoma" resolves to a
// face that fits them: the system's own, else the metric-compatible one that
// Debian's fonts-wine keeps outside fontconfig's folders (registered for this
// run only), else a narrower substitute so that no fixed box clips.
void InstallLayoutFace();
// The same, and returns the family that Tahoma text is drawn in.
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
