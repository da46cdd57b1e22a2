#pragma once

#include "viewer/viewer_pane.h"

#include <QString>
#include <QWidget>

class QLabel;

namespace viewer {

// The Russian words for a location the pane cannot show.
struct MessageWords {
    QString title;  // what is wrong, in a few words
    QString detail; // which file, where, and what it means
};
MessageWords messageWords(MessageKind kind, const QString &location);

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
