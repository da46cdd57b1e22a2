#pragma once

// Keyboard input as the tests' reader types it.

#include <QApplication>
#include <QKeyEvent>
#include <QString>
#include <QWidget>

namespace fixtures {

// Types text as a keyboard would, letters outside Latin-1 included.
inline void type(QWidget *widget, const QString &text) {
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

} // namespace fixtures
