// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include <QLabel>

class QTextLayout;

// A label of plain text, left and top aligned, whose lines are as high as the
// layouts were drawn for: each line takes the face's Windows ascent plus
// descent (WindowsLineMetrics), with its baseline at the Windows ascent. Word
// wrap as QLabel's; the size hint is the text's natural size.
class TextLabel : public QLabel {
    Q_OBJECT
public:
    TextLabel(const QString &text, QWidget *parent);
    ~TextLabel() override;
    Q_DISABLE_COPY_MOVE(TextLabel)

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // Lays the text out in layout at width (unwrapped when the label does not
    // wrap); returns the size the lines take.
    QSize layOut(QTextLayout &layout, int width) const;
};
