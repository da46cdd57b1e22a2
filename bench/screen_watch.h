// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// What an X server shows, watched from outside the programs drawing on it:
// each change of the screen (the damage extension on the root window, with no
// compositor: what is drawn is what is shown), the windows the window manager
// lists, and their pixels. The start of a program is timed from its spawn to
// the first change after which its page's ink is on the screen.

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

#include <memory>
#include <optional>

namespace bench {

class ScreenWatch {
public:
    // Connects to display (":<number>"); see isValid() and error().
    explicit ScreenWatch(const QString &display);
    ~ScreenWatch();
    ScreenWatch(const ScreenWatch &) = delete;
    ScreenWatch &operator=(const ScreenWatch &) = delete;

    bool isValid() const;
    QString error() const;

    // Forgets the changes so far.
    void rearm();
    // The clock (nowNs) at which the next change of the screen was seen; 0
    // when none came within timeoutMs.
    qint64 waitForChange(int timeoutMs);
    // Whether a change has come in that waitForChange has not returned yet.
    bool changePending();

    // The top-level window the window manager lists for process pid; 0 while
    // there is none.
    quint32 windowOf(qint64 pid);
    // Where the window's own (0, 0) is on the screen, frame excluded.
    std::optional<QPoint> originOf(quint32 window);
    // The window on the screen, frame excluded; empty when it is gone.
    QRect rectOf(quint32 window);
    // The screen's pixels in rect (screen coordinates), as RGB32.
    QImage grab(const QRect &rect);
    // Whether a window manager has said it runs (_NET_SUPPORTING_WM_CHECK).
    bool windowManagerRuns();

private:
    struct Connection;
    std::unique_ptr<Connection> d;
};

// The page as a finished frame shows it, and whether another frame shows the
// same: its dark pixels dark and its light pixels light, nearly all of them.
class PageInk {
public:
    PageInk() = default;
    explicit PageInk(const QImage &finished);
    bool isNull() const { return dark_ == 0; }
    // Of the finished frame's dark pixels, the share dark in seen, and the
    // same for its light pixels; the smaller of the two.
    double match(const QImage &seen) const;
    bool shows(const QImage &seen) const { return match(seen) >= 0.9; }
    QSize size() const { return finished_.size(); }

private:
    QImage finished_;
    int dark_ = 0;
};

} // namespace bench
