#pragma once

#include "viewer/message_kind.h"

#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

namespace viewer {

// Drawn in place of a document that cannot be shown. When the fault is the
// program's own, a button offers to try again.
class MessagePage : public QWidget {
    Q_OBJECT
public:
    explicit MessagePage(QWidget *parent = nullptr);

    void setMessage(MessageKind kind, const QString &location);

signals:
    void retryRequested();

private:
    QLabel *const icon_;
    QLabel *const title_;
    QLabel *const detail_;
    QPushButton *const retry_;
};

} // namespace viewer
