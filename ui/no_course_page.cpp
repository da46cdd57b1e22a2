// SPDX-License-Identifier: AGPL-3.0-or-later
#include "ui/no_course_page.h"

#include <QDir>
#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// Lays a notice over another widget and, separately, tests whether a folder holds course PDFs. The
// constructor leaves the page hidden but already watching the covered widget; showFor then fills
// in the folder name and places the page, and the event filter keeps the two aligned.
NoCoursePage::NoCoursePage(QWidget *covered, QWidget *parent)
    : QWidget(parent)
    , covered_(covered)
    , title_(new QLabel(u"Курс не установлен"_s, this))
    , detail_(new QLabel(this)) {
    setObjectName(u"NoCoursePage"_s);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    QFont bold = title_->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.3);
    title_->setFont(bold);
    title_->setObjectName(u"NoCourseTitle"_s);
    detail_->setObjectName(u"NoCourseDetail"_s);
    detail_->setWordWrap(true);
    detail_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    // Stretches of 1 and 2 put the text above the middle: of 300 spare pixels, 100 go above and
    // 200 below.
    layout->addStretch(1);
    layout->addWidget(title_);
    layout->addWidget(detail_);
    layout->addStretch(2);
    covered_->installEventFilter(this);
    hide();
}

void NoCoursePage::showFor(const QString &programFolder) {
    detail_->setText(
        u"В папке «%1» нет документов курса: не установлен пакет курса. Установите учебный "
        u"курс (пакет lexaria-sample-course) или пакет курса вашей кафедры; "
        u"lexaria-check-course покажет, чего не хватает."_s.arg(
            QDir::toNativeSeparators(programFolder)));
    // Geometry is relative to the parent, so the page lines up only if it shares the covered
    // widget's parent.
    setGeometry(covered_->geometry());
    show();
    raise();
}

QString NoCoursePage::title() const {
    return title_->text();
}

QString NoCoursePage::detail() const {
    return detail_->text();
}

bool NoCoursePage::eventFilter(QObject *watched, QEvent *event) {
    if (watched == covered_) {
        // There is no branch for Show: once hidden here, the page returns only when something
        // shows it again.
        if (event->type() == QEvent::Move || event->type() == QEvent::Resize)
            setGeometry(covered_->geometry());
        else if (event->type() == QEvent::Hide)
            hide(); // full screen shows the pane alone
    }
    return QWidget::eventFilter(watched, event);
}

// A missing folder lists nothing and gives false. Qt's name filters ignore case by default, so
// "lab/A.PDF" counts; PDFs in deeper subfolders do not.
bool CourseInstalled(const QString &programFolder) {
    const QDir folder(programFolder);
    for (const QString &name : folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (name.compare(u"Pract"_s, Qt::CaseInsensitive) != 0 &&
            name.compare(u"Lab"_s, Qt::CaseInsensitive) != 0)
            continue;
        QDir course(folder.filePath(name));
        course.setNameFilters({u"*.pdf"_s});
        if (!course.entryList(QDir::Files).isEmpty())
            return true;
    }
    return false;
}
