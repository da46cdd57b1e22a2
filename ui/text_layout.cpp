// SPDX-License-Identifier: AGPL-3.0-or-later
#include "ui/text_layout.h"

#include "ui/face.h"

#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <string_view>

namespace {

// Wide enough for any one line, small enough for the layout's fixed point.
constexpr qreal kUnbounded = 1e6;

} // namespace

QSize LayOutText(QTextLayout &layout, const QFont &font, bool wrap, int width) {
    const LineMetrics metrics = WindowsLineMetrics(font);
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(wrap ? QTextOption::WordWrap : QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.setFont(font);
    qreal widest = 0;
    int top = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(wrap ? width : kUnbounded);
        // A line is placed by its top, so the difference in ascents moves its baseline to top +
        // metrics.ascent: with 12 wanted and a line ascent of 10, the line starts at top + 2.
        line.setPosition(QPointF(0, top + metrics.ascent - line.ascent()));
        widest = std::max(widest, line.naturalTextWidth());
        top += metrics.height();
    }
    layout.endLayout();
    // The width is rounded up so that a fraction is not cut off, 40.2 becoming 41. The height is
    // never less than one line, even if no line was made.
    return {int(std::ceil(widest)), std::max(top, metrics.height())};
}

QString ShownText(QString text) {
    // QTextLayout does not break lines at a line feed, only at the line separator character.
    return text.replace(u'\n', QChar::LineSeparator);
}

const std::array<CourseTextBox, 4> &CourseTextBoxes() {
    // clang-format off
    static const std::array<CourseTextBox, 4> boxes{{
    //   field          caption                               client      label (left, top, width, height)  font lines bottom
        {u"developer", u"Дизайн и программное обеспечение", {222, 133}, {35, 35, 137, 48},                  13,  3,    133},
        {u"contact",   u"Контакт",                          {258, 140}, {48, 32, 150, 54},                  15,  3,    140},
        {u"reviewer1", u"Рецензенты",                       {462, 106}, {8,  8,  371, 26},                  11,  2,    59},
        {u"reviewer2", u"Рецензенты",                       {462, 106}, {8,  59, 426, 26},                  11,  2,    106},
    }};
    // clang-format on
    return boxes;
}

// Compares the characters and not the pointers, so a field may come from any string. An unknown
// one gets the first box, the developer's.
const CourseTextBox &CourseTextBoxOf(const char16_t *field) {
    const auto &boxes = CourseTextBoxes();
    const auto it = std::find_if(boxes.begin(), boxes.end(), [field](const CourseTextBox &box) {
        return std::u16string_view(box.field) == std::u16string_view(field);
    });
    return it != boxes.end() ? *it : boxes.front();
}
