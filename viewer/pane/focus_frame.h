#pragma once

#include <QWidget>

namespace viewer {

// Holds one widget inside a thin margin and draws a frame in the highlight
// colour there while the watched widget has the keyboard focus, so that the
// reader sees where Tab has put it. The margin is kept while unfocused, so
// the content does not move.
class FocusFrame : public QWidget {
    Q_OBJECT
public:
    static constexpr int width = 2;

    // content: laid out inside; watched: whose focus is shown (content or
    // one of its children).
    FocusFrame(QWidget *content, QWidget *watched, QWidget *parent);

    bool isFrameShown() const;

protected:
    bool eventFilter(QObject *object, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *const watched_;
};

} // namespace viewer
