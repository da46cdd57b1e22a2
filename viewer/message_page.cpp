#include "viewer/message_page.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace viewer {

MessageWords messageWords(MessageKind kind, const QString &location) {
    const QFileInfo info(location);
    const QString name = info.fileName().isEmpty() ? location : info.fileName();
    const QString folder = QDir::toNativeSeparators(info.path());
    switch (kind) {
    case MessageKind::NotFound:
        if (location.isEmpty())
            return {u"Файл не указан"_s, u"Для этого раздела не указан файл документа."_s};
        return {u"Файл не найден"_s,
                u"Файла «%1» нет в папке «%2». Возможно, его переместили, переименовали или "
                u"удалили."_s.arg(name, folder)};
    case MessageKind::IsFolder:
        return {u"Вместо файла — папка"_s,
                u"«%1» в папке «%2» — это папка, а не документ PDF."_s.arg(name, folder)};
    case MessageKind::NoPermission:
        return {u"Нет доступа к файлу"_s,
                u"Нет прав на чтение файла «%1» в папке «%2». Обратитесь к администратору "
                u"компьютера."_s.arg(name, folder)};
    case MessageKind::Damaged:
        return {
            u"Файл повреждён или это не PDF"_s,
            u"Файл «%1» в папке «%2» не удаётся прочитать как документ PDF."_s.arg(name, folder)};
    case MessageKind::Password:
        return {u"Документ защищён паролем"_s,
                u"Документ «%1» в папке «%2» защищён паролем, поэтому его нельзя показать."_s.arg(
                    name, folder)};
    case MessageKind::None:
        break;
    }
    return {};
}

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
