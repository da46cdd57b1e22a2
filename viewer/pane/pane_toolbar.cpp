#include "viewer/pane/pane_toolbar.h"

#include "viewer/icons/desktop_icon.h"
#include "viewer/icons/glyph_icon.h"

#include <QAction>
#include <QEvent>
#include <QIcon>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QToolButton>

#include <cmath>

using namespace Qt::StringLiterals;

namespace viewer {

namespace {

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
    pageValidator_ = new QIntValidator(1, 1, pageEdit_);
    pageEdit_->setValidator(pageValidator_);
    pageEdit_->setAlignment(Qt::AlignRight);
    pageEdit_->setMaximumWidth(pageEdit_->fontMetrics().horizontalAdvance(u"000000"_s) + 12);
    pageEdit_->setToolTip(u"Номер страницы: введите и нажмите Enter"_s);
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
    addWidget(zoomLabel_);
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
        bool ok = false;
        const int page = pageEdit_->text().toInt(&ok);
        if (ok)
            emit pageEntered(page - 1);
    });
    // What the reader left unfinished gives way to the page on screen, also
    // a number the field does not take (which ends no editing).
    connect(pageEdit_, &QLineEdit::editingFinished, this,
            [this] { setPageState(current_, count_); });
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
    if (watched == pageEdit_ && event->type() == QEvent::FocusOut) {
        pageEdit_->setModified(false);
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
    pageValidator_->setRange(1, count);
    // Not while the reader is typing a number into it.
    if (!pageEdit_->hasFocus() || !pageEdit_->isModified())
        pageEdit_->setText(QString::number(current + 1));
    pageTotal_->setText(u"/ %1"_s.arg(count));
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
    busy_->setVisible(loading);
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
