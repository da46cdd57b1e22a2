#pragma once

#include "viewer/message_kind.h"

#include <QString>
#include <QWidget>

class QLabel;

namespace viewer {

// Drawn in place of a document that cannot be shown.
class MessagePage : public QWidget {
    Q_OBJECT
public:
    explicit MessagePage(QWidget *parent = nullptr);

    void setMessage(MessageKind kind, const QString &location);

private:
    QLabel *const icon_;
    QLabel *const title_;
    QLabel *const detail_;
};

} // namespace viewer
