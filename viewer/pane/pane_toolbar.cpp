// SPDX-License-Identifier: AGPL-3.0-or-later
#include "viewer/pane/pane_toolbar.h"

#include "viewer/icons/desktop_icon.h"
#include "viewer/icons/glyph_icon.h"

#include <QAction>
#include <QEvent>
#include <QIcon>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolButton>
#include <QToolTip>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace viewer {

namespace {

const QString kPageFieldTip =
    QStringLiteral("Номер страницы или её метка: введите и нажмите Enter");

// A themed icon when the desktop has one, else a drawn one; failing both the
// button shows text.
QAction *addToolAction(QToolBar *toolbar, const QString &objectName, const QString &themeIcon,
                       const QString &glyph, const QString &name, const QString &shortcut,
                       Glyph drawn = Glyph::None) {
    auto *action = new QAction(toolbar);
    action->setObjectName(objectName);
    QIcon icon = desktopIcon(themeIcon);
    if (icon.isNull())
        icon = glyphIcon(drawn, toolbar->palette().color(QPalette::ButtonText));
    action->setIcon(icon);
    action->setText(name);
    action->setIconText(glyph);
    action->setToolTip(shortcut.isEmpty() ? name : u"%1 (%2)"_s.arg(name, shortcut));
    toolbar->addAction(action);
    if (auto *button = qobject_cast<QToolButton *>(toolbar->widgetForAction(action))) {
        // A screen reader says the name, not the glyph.
        button->setAccessibleName(name);
        if (icon.isNull())
            button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    }
    return action;
}

// A key of the pane that works from anywhere in its window, the contents
// beside it included. Keys that move within a widget (arrows, Page Up and
// Down, Home and End) are never among them: those stay with the focus.
QAction *addWindowKey(QWidget *pane, QAction *action, const QList<QKeySequence> &keys) {
    action->setShortcuts(keys);
    action->setShortcutContext(Qt::WindowShortcut);
    pane->addAction(action);
    return action;
}

QAction *addWindowKey(QWidget *pane, QAction *action, QKeySequence::StandardKey key) {
    return addWindowKey(pane, action, QKeySequence::keyBindings(key));
}

QAction *namedAction(QWidget *pane, const QString &objectName) {
    auto *action = new QAction(pane);
    action->setObjectName(objectName);
    return action;
}

} // namespace

PaneToolBar::PaneToolBar(QWidget *pane)
    : QToolBar(pane) {
    setObjectName(u"ViewerToolBar"_s);
    setIconSize(QSize(16, 16));
    setMovable(false);
    setFloatable(false);
    // Opaque also when it floats over the pages in full screen.
    setAutoFillBackground(true);

    back_ = addToolAction(this, u"BackAction"_s, u"go-previous"_s, u"←"_s, u"Назад"_s, u"Alt+←"_s);
    forward_ =
        addToolAction(this, u"ForwardAction"_s, u"go-next"_s, u"→"_s, u"Вперёд"_s, u"Alt+→"_s);
    back_->setEnabled(false);
    forward_->setEnabled(false);

    pageEdit_ = new QLineEdit(this);
    pageEdit_->setObjectName(u"PageNumberEdit"_s);
    // Labels are any text ("Прил. 2"); what names no page is refused on Enter.
    pageEdit_->setMaxLength(40);
    pageEdit_->setAlignment(Qt::AlignRight);
    pageEdit_->setMaximumWidth(pageEdit_->fontMetrics().horizontalAdvance(u"000000"_s) + 12);
    pageEdit_->setToolTip(kPageFieldTip);
    pageEdit_->setAccessibleName(u"Номер страницы"_s);
    pageTotal_ = new QLabel(this);
    pageTotal_->setObjectName(u"PageCountLabel"_s);
    pageTotal_->setContentsMargins(4, 0, 8, 0);
    addWidget(pageEdit_);
    addWidget(pageTotal_);

    auto *busy = new QLabel(u"Загрузка…"_s, this);
    busy->setObjectName(u"LoadingLabel"_s);
    auto *spacer = new QWidget(this);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    busy_ = addWidget(busy);
    addWidget(spacer);

    zoomLabel_ = new QLabel(this);
    zoomLabel_->setObjectName(u"ZoomLabel"_s);
    zoomLabel_->setToolTip(u"Масштаб"_s);
    zoomLabel_->setContentsMargins(4, 0, 4, 0);
    zoomText_ = addWidget(zoomLabel_);
    zoomOut_ =
        addToolAction(this, u"ZoomOutAction"_s, u"zoom-out"_s, u"−"_s, u"Уменьшить"_s, u"Ctrl+−"_s);
    zoomIn_ =
        addToolAction(this, u"ZoomInAction"_s, u"zoom-in"_s, u"+"_s, u"Увеличить"_s, u"Ctrl++"_s);
    fitWidth_ = addToolAction(this, u"FitWidthAction"_s, u"zoom-fit-width"_s, u"↔"_s,
                              u"По ширине страницы"_s, u"Ctrl+0"_s);
    fitPage_ = addToolAction(this, u"FitPageAction"_s, u"zoom-fit-best"_s, u"▣"_s,
                             u"Страница целиком"_s, {});
    fitWidth_->setCheckable(true);
    fitPage_->setCheckable(true);
    addSeparator();
    find_ = addToolAction(this, u"FindAction"_s, u"edit-find"_s, u"Найти"_s, u"Найти в документе"_s,
                          u"Ctrl+F"_s, Glyph::Find);
    outline_ = addToolAction(this, u"OutlineAction"_s, u"view-list-tree"_s, u"≡"_s,
                             u"Закладки документа"_s, u"F9"_s, Glyph::Outline);
    outline_->setCheckable(true);
    outline_->setVisible(false);
    dark_ = addToolAction(this, u"DarkPagesAction"_s, u"weather-clear-night"_s, u"◐"_s,
                          u"Тёмные страницы"_s, {}, Glyph::Dark);
    dark_->setCheckable(true);
    print_ = addToolAction(this, u"PrintAction"_s, u"document-print"_s, u"Печать"_s, u"Печать"_s,
                           u"Ctrl+P"_s, Glyph::Print);
    fullScreen_ = addToolAction(this, u"FullScreenAction"_s, u"view-fullscreen"_s, u"⛶"_s,
                                u"Во весь экран"_s, u"F11"_s, Glyph::FullScreen);
    fullScreen_->setCheckable(true);

    // The pane's keys work from anywhere in the window; the page view takes
    // the zoom keys itself while it has the focus, to the same effect.
    addWindowKey(pane, back_, {QKeySequence(Qt::ALT | Qt::Key_Left), QKeySequence(Qt::Key_Back)});
    addWindowKey(pane, forward_,
                 {QKeySequence(Qt::ALT | Qt::Key_Right), QKeySequence(Qt::Key_Forward)});
    addWindowKey(pane, zoomIn_,
                 {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)});
    addWindowKey(pane, zoomOut_, {QKeySequence(Qt::CTRL | Qt::Key_Minus)});
    addWindowKey(pane, fitWidth_, {QKeySequence(Qt::CTRL | Qt::Key_0)});
    addWindowKey(pane, find_, QKeySequence::Find);
    addWindowKey(pane, print_, QKeySequence::Print);
    addWindowKey(pane, outline_, {QKeySequence(Qt::Key_F9)});
    addWindowKey(pane, fullScreen_, {QKeySequence(Qt::Key_F11)});
    findNext_ = addWindowKey(pane, namedAction(pane, u"FindNextAction"_s), QKeySequence::FindNext);
    findPrevious_ =
        addWindowKey(pane, namedAction(pane, u"FindPreviousAction"_s), QKeySequence::FindPrevious);
    // Escape closes the find bar, else leaves full screen, from anywhere in
    // the window; while neither is open the action is off and Escape is the
    // focused widget's.
    closeFind_ =
        addWindowKey(pane, namedAction(pane, u"CloseFindAction"_s), {QKeySequence(Qt::Key_Escape)});
    closeFind_->setEnabled(false);
    collectionFind_ = namedAction(pane, u"FindInCollectionAction"_s);
    addWindowKey(pane, collectionFind_, {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F)});

    connect(pageEdit_, &QLineEdit::returnPressed, this, [this] {
        const int page = engine::PageForLabel(labels_, pageEdit_->text(), count_);
        if (page < 0) {
            setRefused(true);
            pageEdit_->selectAll();
            return;
        }
        setRefused(false);
        pageEdit_->setModified(false);
        emit pageEntered(page);
    });
    connect(pageEdit_, &QLineEdit::textEdited, this, [this] { setRefused(false); });
    pageEdit_->installEventFilter(this);
    addPageActions(pane);
}

void PaneToolBar::addPageActions(QWidget *pane) {
    rotateLeft_ = addToolAction(this, u"RotateLeftAction"_s, u"object-rotate-left"_s, u"⟲"_s,
                                u"Повернуть влево"_s, u"Ctrl+←"_s, Glyph::RotateLeft);
    rotateRight_ = addToolAction(this, u"RotateRightAction"_s, u"object-rotate-right"_s, u"⟳"_s,
                                 u"Повернуть вправо"_s, u"Ctrl+→"_s, Glyph::RotateRight);
    thumbnails_ = addToolAction(this, u"ThumbnailsAction"_s, u"view-preview"_s, u"▤"_s,
                                u"Миниатюры страниц"_s, u"F4"_s, Glyph::Thumbnails);
    thumbnails_->setCheckable(true);
    // Ctrl+[ and Ctrl+] as in other readers too. A text field keeps Ctrl+Left
    // and Ctrl+Right for moving by words: it claims them before the window.
    addWindowKey(
        pane, rotateLeft_,
        {QKeySequence(Qt::CTRL | Qt::Key_Left), QKeySequence(Qt::CTRL | Qt::Key_BracketLeft)});
    addWindowKey(
        pane, rotateRight_,
        {QKeySequence(Qt::CTRL | Qt::Key_Right), QKeySequence(Qt::CTRL | Qt::Key_BracketRight)});
    addWindowKey(pane, thumbnails_, {QKeySequence(Qt::Key_F4)});
}

PaneToolBar::~PaneToolBar() {
    // The page field loses the focus while the toolbar's children go: this
    // object must not hear of it any more.
    disconnect(pageEdit_, nullptr, this, nullptr);
    pageEdit_->removeEventFilter(this);
}

bool PaneToolBar::eventFilter(QObject *watched, QEvent *event) {
    // What the reader left unfinished gives way to the page on screen.
    if (watched == pageEdit_ && event->type() == QEvent::FocusOut) {
        pageEdit_->setModified(false);
        setRefused(false);
        setPageState(current_, count_);
    }
    return QToolBar::eventFilter(watched, event);
}

void PaneToolBar::setPageState(int current, int count) {
    current_ = current;
    count_ = count;
    if (count <= 0) {
        pageEdit_->clear();
        pageTotal_->setText(u"/ –"_s);
        return;
    }
    const QString number = QString::number(current + 1);
    const QString label = engine::PageLabel(labels_, current);
    const bool labelled = !label.isEmpty() && label != number;
    // Not while the reader is typing into it.
    if (!pageEdit_->hasFocus() || !pageEdit_->isModified())
        pageEdit_->setText(labelled ? label : number);
    pageTotal_->setText(labelled ? u"(%1 из %2)"_s.arg(number).arg(count) : u"/ %1"_s.arg(count));
}

void PaneToolBar::setPageLabels(const engine::PageLabels &labels) {
    labels_ = labels;
    // Room for the document's longest label, within reason.
    int widest = pageEdit_->fontMetrics().horizontalAdvance(u"000000"_s);
    for (const engine::PageLabelRange &range : labels)
        widest = std::max(widest, pageEdit_->fontMetrics().horizontalAdvance(
                                      engine::PageLabel(labels, range.firstPage) + u"00"_s));
    pageEdit_->setMaximumWidth(
        std::min(widest, 8 * pageEdit_->fontMetrics().averageCharWidth() +
                             pageEdit_->fontMetrics().horizontalAdvance(u"000000"_s)) +
        12);
    setPageState(current_, count_);
}

void PaneToolBar::setRefused(bool refused) {
    if (refused_ == refused)
        return;
    refused_ = refused;
    // A red field and the reason beside it, read out by a screen reader too.
    pageEdit_->setStyleSheet(refused ? u"QLineEdit { background: #ffd6d6; color: #8b0000; }"_s
                                     : QString());
    const QString reason =
        refused ? u"Нет такой страницы: «%1»"_s.arg(pageEdit_->text()) : QString();
    pageEdit_->setToolTip(refused ? reason : kPageFieldTip);
    pageEdit_->setAccessibleDescription(reason);
    if (refused)
        QToolTip::showText(pageEdit_->mapToGlobal(QPoint(0, pageEdit_->height())), reason,
                           pageEdit_);
    else
        QToolTip::hideText();
}

void PaneToolBar::resizeEvent(QResizeEvent *event) {
    QToolBar::resizeEvent(event);
    fitMostUsed();
}

void PaneToolBar::fitMostUsed() {
    // Measured on the toolbar as laid out: what does not fit is put behind
    // its "»".
    layout()->activate();
    const QWidget *findButton = widgetForAction(find_);
    if (!findButton)
        return;
    const int extension = style()->pixelMetric(QStyle::PM_ToolBarExtensionExtent, nullptr, this);
    const bool findShown = findButton->isVisible() && findButton->geometry().right() < width();
    if (zoomText_->isVisible() && !findShown) {
        zoomText_->setVisible(false);
        layout()->activate();
    } else if (!zoomText_->isVisible() && findShown &&
               findButton->geometry().right() + zoomLabel_->sizeHint().width() +
                       layout()->spacing() + extension <
                   width()) {
        zoomText_->setVisible(true);
        layout()->activate();
    }
}

void PaneToolBar::setZoom(double zoom, bool fitWidth, bool fitPage) {
    if (zoom <= 0)
        zoomLabel_->clear();
    else
        zoomLabel_->setText(u"%1 %"_s.arg(std::lround(zoom * 100)));
    fitWidth_->setChecked(fitWidth);
    fitPage_->setChecked(fitPage);
}

void PaneToolBar::setLoading(bool loading) {
    if (busy_->isVisible() == loading)
        return;
    busy_->setVisible(loading);
    // Once the toolbar has laid itself out, not at once: a click shows and
    // hides the busy sign within moments, and laying out the toolbar for each
    // would make it start (and keep) an animation every time.
    if (!fitPending_) {
        fitPending_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                fitPending_ = false;
                fitMostUsed();
            },
            Qt::QueuedConnection);
    }
}

void PaneToolBar::setDocumentActionsEnabled(bool enabled) {
    for (QAction *action : {zoomOut_, zoomIn_, fitWidth_, fitPage_, print_, dark_})
        action->setEnabled(enabled);
    pageEdit_->setEnabled(enabled);
    for (QAction *action : {rotateLeft_, rotateRight_, thumbnails_})
        action->setEnabled(enabled);
}

void PaneToolBar::setOutlineAvailable(bool available) {
    outline_->setVisible(available);
}

void PaneToolBar::setOutlineShown(bool shown) {
    const QSignalBlocker quiet(outline_);
    outline_->setChecked(shown);
}

void PaneToolBar::setHistory(bool back, bool forward) {
    back_->setEnabled(back);
    forward_->setEnabled(forward);
}

void PaneToolBar::setFullScreenShown(bool shown) {
    const QSignalBlocker quiet(fullScreen_);
    fullScreen_->setChecked(shown);
}

} // namespace viewer
