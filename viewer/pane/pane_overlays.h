#pragma once

#include <QObject>

class QLabel;
class QTimer;
class QWidget;

namespace viewer {

// The note (a link not followed, a print run done) shown for a while, and
// the line saying where the link under the pointer leads; both float at the
// bottom of the pages: showing them must not change the room the pages
// have, or a whole-page fit would change its zoom under the pointer.
class PaneOverlays : public QObject {
    Q_OBJECT
public:
    // area: the widget they float over, also the parent.
    explicit PaneOverlays(QWidget *area);

    void showNote(const QString &text);
    // Empty when no note is shown.
    QString noteText() const;

    void showLinkTarget(const QString &text);
    void hideLinkTarget();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();

    QWidget *const area_;
    QLabel *note_ = nullptr;
    QLabel *target_ = nullptr;
    QTimer *noteTimer_ = nullptr;
};

} // namespace viewer
