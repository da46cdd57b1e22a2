#pragma once

#include "viewer/words/message_kind.h"

#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace viewer {

// Drawn in place of a document that cannot be shown. When the fault is the
// program's own, a button offers to try again.
class MessagePage : public QWidget {
    Q_OBJECT
public:
    explicit MessagePage(QWidget *parent = nullptr);

    // A protected document's page (Password) has a field for its password
    // and a button to open it with; the field starts empty.
    void setMessage(MessageKind kind, const QString &location);
    // The password typed for location did not fit: the page says so, and
    // the field, empty again, has the focus for another try.
    void showWrongPassword(const QString &location);

signals:
    // The reader asks to open the document with what was typed. The field
    // is emptied at once; the page keeps no copy.
    void passwordEntered(const QString &password);

signals:
    void retryRequested();

private:
    void submitPassword();

    QLabel *const icon_;
    QLabel *const title_;
    QLabel *const detail_;
    QPushButton *const retry_;
    QWidget *const passwordRow_;
    QLineEdit *const passwordEdit_;
    QPushButton *const openButton_;
    bool titleFaceSet_ = false;
};

} // namespace viewer
