/*
 * Fills one set of labels, a retry button and a password row from the words chosen for a message
 * kind, so the same page serves every message. setMessage() is the common path: it resets the
 * whole page, and showWrongPassword() runs it first and then replaces only the words. A password
 * leaves through submitPassword(), which locks the row. The next setMessage(), direct or through
 * showWrongPassword(), unlocks it, so each try needs an answer before another can be made.
 */
#include "viewer/pane/message_page.h"

#include "viewer/words/reader_words.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace viewer {

MessagePage::MessagePage(QWidget *parent)
    : QWidget(parent)
    , icon_(new QLabel(this))
    , title_(new QLabel(this))
    , detail_(new QLabel(this))
    , retry_(new QPushButton(retryCaption(), this))
    , passwordRow_(new QWidget(this))
    , passwordEdit_(new QLineEdit(passwordRow_))
    , openButton_(new QPushButton(passwordOpenButtonText(), passwordRow_)) {
    setObjectName(u"MessagePage"_s);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);

    title_->setObjectName(u"MessageTitle"_s);
    // Plain text keeps a "<" in the words from being taken as markup.
    title_->setTextFormat(Qt::PlainText);
    title_->setWordWrap(true);
    title_->setAlignment(Qt::AlignHCenter);
    detail_->setObjectName(u"MessageDetail"_s);
    detail_->setTextFormat(Qt::PlainText);
    detail_->setWordWrap(true);
    detail_->setAlignment(Qt::AlignHCenter);
    detail_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    icon_->setAlignment(Qt::AlignHCenter);
    retry_->setObjectName(u"MessageRetry"_s);
    retry_->hide();
    connect(retry_, &QPushButton::clicked, this, &MessagePage::retryRequested);

    // The password is shown as dots, and a screen reader hears dots too.
    passwordRow_->setObjectName(u"PasswordRow"_s);
    auto *label = new QLabel(passwordFieldLabel(), passwordRow_);
    label->setBuddy(passwordEdit_);
    passwordEdit_->setObjectName(u"PasswordEdit"_s);
    passwordEdit_->setEchoMode(QLineEdit::Password);
    passwordEdit_->setAccessibleName(passwordFieldLabel());
    passwordEdit_->setMaximumWidth(260);
    openButton_->setObjectName(u"PasswordOpenButton"_s);
    // Matches the field, which starts empty; from here on textChanged keeps the button in step,
    // also when the field is cleared by code.
    openButton_->setEnabled(false);
    auto *row = new QHBoxLayout(passwordRow_);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    row->addWidget(label);
    row->addWidget(passwordEdit_, 2);
    row->addWidget(openButton_);
    row->addStretch(1);
    passwordRow_->hide();
    connect(passwordEdit_, &QLineEdit::textChanged, openButton_,
            [this](const QString &text) { openButton_->setEnabled(!text.isEmpty()); });
    connect(passwordEdit_, &QLineEdit::returnPressed, this, &MessagePage::submitPassword);
    connect(openButton_, &QPushButton::clicked, this, &MessagePage::submitPassword);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(12);
    // Stretches of 2 above and 3 below set the message a little over the middle: of 500 spare
    // pixels about 200 go above it and 300 below.
    layout->addStretch(2);
    layout->addWidget(icon_);
    layout->addWidget(title_);
    layout->addWidget(detail_);
    layout->addWidget(retry_, 0, Qt::AlignHCenter);
    layout->addWidget(passwordRow_);
    layout->addStretch(3);
}

void MessagePage::setMessage(MessageKind kind, const QString &location) {
    // The title's face is set when first needed: the page is rarely shown,
    // and measuring a face not used yet takes the start a millisecond.
    if (!titleFaceSet_) {
        // The size is scaled from the label's present font, so this must run once only: a 10 pt
        // title becomes 13 pt, and a second pass would make it 16.9 pt.
        titleFaceSet_ = true;
        QFont titleFont = title_->font();
        titleFont.setBold(true);
        titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
        title_->setFont(titleFont);
    }
    const MessageWords words = messageWords(kind, location);
    // Each kind that offers a retry counts as a warning too; the kinds left over get the
    // information icon.
    const bool warning = kind == MessageKind::Damaged || kind == MessageKind::Password ||
                         kind == MessageKind::NoPermission || kind == MessageKind::TooLarge ||
                         messageOffersRetry(kind);
    const QStyle::StandardPixmap pixmap =
        warning ? QStyle::SP_MessageBoxWarning : QStyle::SP_MessageBoxInformation;
    const int side = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon_->setPixmap(style()->standardIcon(pixmap, nullptr, this).pixmap(side, side));
    title_->setText(words.title);
    detail_->setText(words.detail);
    retry_->setVisible(messageOffersRetry(kind));
    setAccessibleName(words.title);
    setAccessibleDescription(words.detail);
    // Whatever was typed for an earlier message must not carry over to this one.
    passwordEdit_->clear();
    // Undoes the lock set by submitPassword(); without this the row would stay disabled after the
    // first try.
    passwordRow_->setEnabled(true);
    passwordRow_->setVisible(kind == MessageKind::Password);
}

void MessagePage::showWrongPassword(const QString &location) {
    // Resets the icon, the field and the row's lock; the words it sets are replaced below, so it
    // has to come first.
    setMessage(MessageKind::Password, location);
    const MessageWords words = wrongPasswordWords(location);
    title_->setText(words.title);
    detail_->setText(words.detail);
    setAccessibleName(words.title);
    setAccessibleDescription(words.detail);
    // Works only after setMessage() has enabled the row, since a disabled field does not take the
    // focus.
    passwordEdit_->setFocus();
}

void MessagePage::submitPassword() {
    // Enter in the field arrives here even when the button is off, so the empty text is checked
    // again.
    if (passwordEdit_->text().isEmpty() || !passwordRow_->isEnabled())
        return;
    const QString password = passwordEdit_->text();
    passwordEdit_->clear();
    // Until the engine has answered: one try at a time.
    passwordRow_->setEnabled(false);
    // Comes last, because a directly connected receiver may answer within this call: a lock set
    // after it would undo the unlocking done by that answer.
    emit passwordEntered(password);
}

} // namespace viewer
