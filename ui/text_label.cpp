/*
 * Measures and paints plain text through LayOutText instead of QLabel's own layout. The size
 * hints, heightForWidth and paintEvent each build a fresh QTextLayout from the current text and
 * font. Nothing is cached, and at equal width the measured lines are those painted.
 */
#include "ui/text_label.h"

#include "ui/text_layout.h"

#include <QPainter>
#include <QTextLayout>

#include <algorithm>

TextLabel::TextLabel(const QString &text, QWidget *parent)
    : QLabel(text, parent) {
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

TextLabel::~TextLabel() = default;

QSize TextLabel::layOut(QTextLayout &layout, int width) const {
    return LayOutText(layout, font(), wordWrap(), width);
}

QSize TextLabel::sizeHint() const {
    QTextLayout layout(ShownText(text()), font(), this);
    const QMargins margins = contentsMargins();
    // Unwrapped, the width does not matter to LayOutText, so 0 will do; wrapped, at least one
    // pixel is kept.
    return layOut(layout, wordWrap() ? std::max(width() - margins.left() - margins.right(), 1) : 0)
        .grownBy(margins);
}

QSize TextLabel::minimumSizeHint() const {
    return sizeHint();
}

int TextLabel::heightForWidth(int width) const {
    QTextLayout layout(ShownText(text()), font(), this);
    const QMargins margins = contentsMargins();
    return layOut(layout, std::max(width - margins.left() - margins.right(), 1)).height() +
           margins.top() + margins.bottom();
}

void TextLabel::paintEvent(QPaintEvent *) {
    const QRect area = contentsRect();
    QTextLayout layout(ShownText(text()), font(), this);
    layOut(layout, area.width());
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    layout.draw(&painter, area.topLeft());
}
