#pragma once

#include <QObject>

class QWidget;

namespace viewer {

// The pane alone on the whole screen: takes the toolbar out of the pane's
// layout and floats it over the pages while the pointer is at the top edge
// (the toolbar zone) or on the toolbar, and puts it back on leaving.
class PaneFullScreen : public QObject {
    Q_OBJECT
public:
    // pane: the widget that goes full screen, laid out in a QVBoxLayout with
    // toolbar first; pages: what takes the focus on entering.
    PaneFullScreen(QWidget *pane, QWidget *toolbar, QWidget *pages);

    bool isOn() const { return on_; }
    void set(bool on);
    // Watches widget for the pointer coming to and leaving the toolbar.
    void watch(QWidget *widget);
    // The pane was resized.
    void place();

signals:
    void changed(bool on);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showToolbar(bool shown);

    QWidget *const pane_;
    QWidget *const toolbar_;
    QWidget *const pages_;
    QWidget *const zone_; // in full screen: the top edge calls the toolbar
    bool on_ = false;
};

} // namespace viewer
