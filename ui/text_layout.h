// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include <QFont>
#include <QRect>
#include <QSize>
#include <QString>

#include <array>

class QTextLayout;

// Lays text out as the information windows' labels draw it: each line takes
// the face's Windows ascent plus descent (WindowsLineMetrics), with its
// baseline at the Windows ascent, word-wrapped at width when wrap is set.
// Returns the size the lines take. QtGui only: the course check measures the
// course's texts with it, without widgets.
QSize LayOutText(QTextLayout &layout, const QFont &font, bool wrap, int width);

// The text as a plain-text label shows it: a line feed breaks the line.
QString ShownText(QString text);

// Where a text of the course's texts file stands: its window and its label,
// word-wrapped at the label's width and as high as its text.
struct CourseTextBox {
    const char16_t *field;   // its key in course-texts.json
    const char16_t *caption; // the window's caption
    QSize client;            // the window's client area
    QRect label;             // the label's place and width, at the height drawn for
    int fontHeight;          // character height in pixels
    int lines;               // the lines the window was drawn for
    int bottom;              // text below this is hidden: the window's edge or the next label
};

const std::array<CourseTextBox, 4> &CourseTextBoxes();
const CourseTextBox &CourseTextBoxOf(const char16_t *field);
