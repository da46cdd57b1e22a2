#include "viewer/message_page.h"

#include "viewer/reader_words.h"

#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace viewer {

MessagePage::MessagePage(QWidget *parent)
    : QWidget(parent)
    , icon_(new QLabel(this))
    , title_(new QLabel(this))
    , detail_(new QLabel(this)) {
    setObjectName(u"MessagePage"_s);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);

    QFont titleFont = title_->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
    title_->setFont(titleFont);
    title_->setObjectName(u"MessageTitle"_s);
    title_->setTextFormat(Qt::PlainText);
    title_->setWordWrap(true);
    title_->setAlignment(Qt::AlignHCenter);
    detail_->setObjectName(u"MessageDetail"_s);
    detail_->setTextFormat(Qt::PlainText);
    detail_->setWordWrap(true);
    detail_->setAlignment(Qt::AlignHCenter);
    detail_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    icon_->setAlignment(Qt::AlignHCenter);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(12);
    layout->addStretch(2);
    layout->addWidget(icon_);
    layout->addWidget(title_);
    layout->addWidget(detail_);
    layout->addStretch(3);
}

void MessagePage::setMessage(MessageKind kind, const QString &location) {
    const MessageWords words = messageWords(kind, location);
    const QStyle::StandardPixmap pixmap = kind == MessageKind::Damaged ||
                                                  kind == MessageKind::Password ||
                                                  kind == MessageKind::NoPermission
                                              ? QStyle::SP_MessageBoxWarning
                                              : QStyle::SP_MessageBoxInformation;
    const int side = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon_->setPixmap(style()->standardIcon(pixmap, nullptr, this).pixmap(side, side));
    title_->setText(words.title);
    detail_->setText(words.detail);
    setAccessibleName(words.title);
    setAccessibleDescription(words.detail);
}

} // namespace viewer
