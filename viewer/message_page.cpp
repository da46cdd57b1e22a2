/*
 * Shows a message as an icon, a title, a detail text and a retry button in one centred column. The
 * constructor builds the widgets once with no words in them; setMessage() then fills them for a
 * kind and a location and may be called again for the next message. A click on the button is only
 * passed on as retryRequested(), leaving the retry to whoever listens.
 */
#include "viewer/message_page.h"

#include "viewer/reader_words.h"

#include <QLabel>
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
    , retry_(new QPushButton(retryCaption(), this)) {
    setObjectName(u"MessagePage"_s);
    // A plain child widget paints no background of its own, so the Base role set next would have
    // no effect without this.
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);

    QFont titleFont = title_->font();
    titleFont.setBold(true);
    // Relative to the inherited font, so the title follows the user's size: 10 points become 13.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
    title_->setFont(titleFont);
    title_->setObjectName(u"MessageTitle"_s);
    // The words are made with a location, and a name containing markup has to appear as written;
    // the default would guess at rich text.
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
    // Stays hidden until a message that offers a retry is set.
    retry_->hide();
    connect(retry_, &QPushButton::clicked, this, &MessagePage::retryRequested);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(12);
    // Spare height is split 2 to 3 above and below, which puts the message a little over the
    // middle.
    layout->addStretch(2);
    layout->addWidget(icon_);
    layout->addWidget(title_);
    layout->addWidget(detail_);
    layout->addWidget(retry_, 0, Qt::AlignHCenter);
    layout->addStretch(3);
}

void MessagePage::setMessage(MessageKind kind, const QString &location) {
    const MessageWords words = messageWords(kind, location);
    // Any kind that offers a retry counts as a warning too, so the icon and the button agree.
    const bool warning = kind == MessageKind::Damaged || kind == MessageKind::Password ||
                         kind == MessageKind::NoPermission || kind == MessageKind::TooLarge ||
                         messageOffersRetry(kind);
    const QStyle::StandardPixmap pixmap =
        warning ? QStyle::SP_MessageBoxWarning : QStyle::SP_MessageBoxInformation;
    // The size comes from the style, matching the icons of its message boxes.
    const int side = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon_->setPixmap(style()->standardIcon(pixmap, nullptr, this).pixmap(side, side));
    title_->setText(words.title);
    detail_->setText(words.detail);
    // Set both ways, as the button may still be visible from the message before.
    retry_->setVisible(messageOffersRetry(kind));
    // The page itself carries the words for screen readers, so they must change along with the
    // labels.
    setAccessibleName(words.title);
    setAccessibleDescription(words.detail);
}

} // namespace viewer
