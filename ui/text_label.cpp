/*
 * Lays plain text out line by line with QTextLayout, but spaces the lines by WindowsLineMetrics
 * instead of the layout's own heights. The size hints, heightForWidth and painting all go through
 * layOut, so measured and drawn lines follow the same rules. Nothing is cached: each call builds
 * its layout from the current text and font.
 */
#include "ui/text_label.h"

#include "ui/face.h"

#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

TextLabel::TextLabel(const QString &text, QWidget *parent)
    : QLabel(text, parent) {
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

TextLabel::~TextLabel() = default;

namespace {

// Wide enough for any one line, small enough for the layout's fixed point.
constexpr qreal kUnbounded = 1e6;

// As QLabel draws plain text: a line feed breaks the line.
QString shown(QString text) {
    return text.replace(u'\n', QChar::LineSeparator);
}

} // namespace

QSize TextLabel::layOut(QTextLayout &layout, int width) const {
    const LineMetrics metrics = WindowsLineMetrics(font());
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(wordWrap() ? QTextOption::WordWrap : QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.setFont(font());
    qreal widest = 0;
    int top = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(wordWrap() ? width : kUnbounded);
        // Puts the baseline at top + metrics.ascent: with a metrics ascent of 12 and a line ascent
        // of 14, the line starts at top - 2.
        line.setPosition(QPointF(0, top + metrics.ascent - line.ascent()));
        widest = std::max(widest, line.naturalTextWidth());
        top += metrics.height();
    }
    layout.endLayout();
    // Never less than one line high, even without lines.
    return {int(std::ceil(widest)), std::max(top, metrics.height())};
}

QSize TextLabel::sizeHint() const {
    QTextLayout layout(shown(text()), font(), this);
    const QMargins margins = contentsMargins();
    // A wrapping label's hint depends on its current width, kept to at least 1; without wrapping
    // layOut ignores the width, hence 0.
    return layOut(layout, wordWrap() ? std::max(width() - margins.left() - margins.right(), 1) : 0)
        .grownBy(margins);
}

QSize TextLabel::minimumSizeHint() const {
    return sizeHint();
}

int TextLabel::heightForWidth(int width) const {
    QTextLayout layout(shown(text()), font(), this);
    const QMargins margins = contentsMargins();
    return layOut(layout, std::max(width - margins.left() - margins.right(), 1)).height() +
           margins.top() + margins.bottom();
}

void TextLabel::paintEvent(QPaintEvent *) {
    const QRect area = contentsRect();
    QTextLayout layout(shown(text()), font(), this);
    layOut(layout, area.width());
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    layout.draw(&painter, area.topLeft());
}
