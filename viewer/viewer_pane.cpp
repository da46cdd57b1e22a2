#include "viewer/viewer_pane.h"

#include "viewer/collection_find.h"
#include "viewer/document_search.h"
#include "viewer/engine/document_engine.h"
#include "viewer/find_bar.h"
#include "viewer/hit_locator.h"
#include "viewer/message_page.h"
#include "viewer/page/page_view.h"
#include "viewer/print_job.h"
#include "viewer/reader_words.h"
#include "viewer/search_results_panel.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPrintDialog>
#include <QPrinter>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace viewer {

namespace {

QString localPath(const QString &location) {
    if (location.startsWith(u"file:"_s, Qt::CaseInsensitive)) {
        const QUrl url(location);
        if (url.isLocalFile())
            return url.toLocalFile();
    }
    return location;
}

enum class Glyph { None, Find, Print, Outline, Dark };

// A small drawn picture for a button whose themed icon the desktop lacks.
QIcon glyphIcon(Glyph glyph, const QColor &colour) {
    if (glyph == Glyph::None)
        return {};
    QPixmap pixmap(32, 32);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour, 1.6, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    switch (glyph) {
    case Glyph::Find:
        p.drawEllipse(QRectF(2, 2, 8.5, 8.5));
        p.setPen(QPen(colour, 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(9.5, 9.5), QPointF(14, 14));
        break;
    case Glyph::Print:
        p.drawRect(QRectF(4.5, 1.5, 7, 4));
        p.drawRoundedRect(QRectF(1.5, 5.5, 13, 6), 1.5, 1.5);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4.5, 9.5, 7, 5));
        break;
    case Glyph::Outline:
        for (int row = 0; row < 4; ++row) {
            const double y = 2.5 + row * 3.7;
            const double indent = row == 1 || row == 2 ? 4 : 0;
            p.drawPoint(QPointF(2 + indent, y));
            p.drawLine(QPointF(4.5 + indent, y), QPointF(14.5, y));
        }
        break;
    case Glyph::Dark: {
        p.drawEllipse(QRectF(2, 2, 12, 12));
        QPainterPath half;
        half.moveTo(8, 2);
        half.arcTo(QRectF(2, 2, 12, 12), 90, 180);
        half.closeSubpath();
        p.fillPath(half, colour);
        break;
    }
    case Glyph::None:
        break;
    }
    p.end();
    return QIcon(pixmap);
}

// A themed icon when the desktop has one, else a drawn one; failing both the
// button shows text.
QAction *addToolAction(QToolBar *toolbar, const QString &objectName, const QString &themeIcon,
                       const QString &glyph, const QString &name, const QString &shortcut,
                       Glyph drawn = Glyph::None) {
    auto *action = new QAction(toolbar);
    action->setObjectName(objectName);
    QIcon icon = QIcon::fromTheme(themeIcon);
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

// Keeps the link target and the note floating at the bottom of the pages:
// showing them must not change the room the pages have, or a whole-page fit
// would change its zoom under the pointer.
class OverlayPlacer : public QObject {
public:
    OverlayPlacer(QWidget *area, QLabel *note, QLabel *target)
        : QObject(area)
        , area_(area)
        , note_(note)
        , target_(target) {
        area->installEventFilter(this);
        note->installEventFilter(this);
        target->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override {
        switch (event->type()) {
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::LayoutRequest:
            if (watched == area_ || event->type() != QEvent::Resize)
                place();
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

    void place() {
        const int width = area_->width();
        int bottom = area_->height();
        if (!target_->isHidden()) {
            const QSize size = target_->sizeHint().boundedTo(QSize(width * 3 / 4, 100));
            target_->setGeometry(0, bottom - size.height(), size.width(), size.height());
            target_->raise();
            bottom -= size.height();
        }
        if (!note_->isHidden()) {
            const int noteWidth = std::min(width - 16, 560);
            const int height = note_->heightForWidth(noteWidth);
            note_->setGeometry((width - noteWidth) / 2, bottom - height - 8, noteWidth, height);
            note_->raise();
        }
    }

private:
    QWidget *const area_;
    QLabel *const note_;
    QLabel *const target_;
};

// What the status line says about a link under the pointer.
QString linkTarget(const engine::Link &link) {
    if (link.page >= 0)
        return u"Перейти на страницу %1"_s.arg(link.page + 1);
    const QString scheme = link.uri.section(u':', 0, 0).toLower();
    if (scheme == u"javascript"_s)
        return u"Сценарий JavaScript — не выполняется"_s;
    if (scheme == u"launch"_s)
        return u"Запуск программы — запрещён"_s;
    if (scheme == u"mailto"_s)
        return u"Написать письмо: "_s + link.uri.mid(7);
    if (scheme == u"http"_s || scheme == u"https"_s)
        return link.uri;
    return link.uri + u" — не открывается"_s;
}

// The address of a link the system may open: a web page or a mail address,
// and nothing else.
QUrl openableUrl(const QString &uri) {
    const QUrl url(uri, QUrl::StrictMode);
    if (!url.isValid())
        return {};
    const QString scheme = url.scheme().toLower();
    if ((scheme == u"http"_s || scheme == u"https"_s) && !url.host().isEmpty())
        return url;
    if (scheme == u"mailto"_s && !url.path().isEmpty())
        return url;
    return {};
}

QString refusalNote(const QString &uri) {
    const QString scheme = uri.section(u':', 0, 0).toLower();
    if (scheme == u"file"_s)
        return u"Ссылка не открыта: ссылки на файлы из документа не открываются."_s;
    if (scheme == u"javascript"_s)
        return u"Ссылка не открыта: сценарии в документе не выполняются."_s;
    if (scheme == u"launch"_s)
        return u"Ссылка не открыта: запуск программ из документа запрещён."_s;
    return u"Ссылка не открыта: открываются только веб-страницы и адреса почты."_s;
}

} // namespace

struct ViewerPane::Private {
    Private(ViewerPane *pane, Engine choice);

    void onOpened(const engine::OpenReply &reply);
    void onFirstPagePainted();
    void showMessage(MessageKind kind);
    void updatePageField();
    void updateZoomLabel();
    void updateAccessibleName();
    void setLoading(bool loading);
    void updateDocumentActions(bool enabled);

    void startSearch();
    void onHitsFound(const QList<SearchHit> &found);
    void onSearchFinished();
    void placeHits();
    void stepHit(int direction);
    void showCurrentHit();
    void applyHits();
    void updateFindCount();
    bool isShownDocument(const QString &location) const;
    SearchScope *scope() const { return customScope ? customScope : documentSearch; }

    void onOutline(const engine::OutlineReply &reply);
    void updateOutlinePanel();
    void onLinkHovered(const engine::Link &link);
    void onLinkActivated(const engine::Link &link);
    void showNote(const QString &text);
    void onPrintFinished(bool ok);

    ViewerPane *const q;
    // Declared first, so that it is destroyed last: its workers are stopped
    // before the widgets that receive its replies go away.
    std::unique_ptr<engine::DocumentEngine> engine;

    QToolBar *toolbar = nullptr;
    QLineEdit *pageEdit = nullptr;
    QIntValidator *pageValidator = nullptr;
    QLabel *pageTotal = nullptr;
    QLabel *busy = nullptr;
    QAction *busyAction = nullptr; // a toolbar shows and hides its widgets through these
    QLabel *zoomLabel = nullptr;
    QAction *zoomOutAction = nullptr;
    QAction *zoomInAction = nullptr;
    QAction *fitWidthAction = nullptr;
    QAction *fitPageAction = nullptr;
    QAction *findAction = nullptr;
    QAction *printAction = nullptr;
    QAction *outlineAction = nullptr;
    QAction *darkAction = nullptr;
    QAction *findNextAction = nullptr;
    QAction *findPreviousAction = nullptr;
    QAction *closeFindAction = nullptr;
    QSplitter *splitter = nullptr;
    QTreeWidget *outlineTree = nullptr;
    QStackedWidget *stack = nullptr;
    PageView *view = nullptr;
    MessagePage *messagePage = nullptr;
    FindBar *findBar = nullptr;
    QLabel *noteLabel = nullptr;
    QLabel *linkLabel = nullptr; // the status line: where a link leads
    QTimer *noteTimer = nullptr;
    QTimer *findTimer = nullptr;

    DocumentSearch *documentSearch = nullptr;
    // Beyond the document: its section or the whole collection, the hits
    // listed in the results panel under the pages.
    CollectionFind *collectionFind = nullptr;
    QAction *collectionFindAction = nullptr;
    QSplitter *resultsSplitter = nullptr;
    HitLocator *locator = nullptr;
    SearchScope *customScope = nullptr;
    QList<SearchHit> hits;
    int currentHit = -1;
    bool searching = false;
    int searchFromPage = 0;
    // Hits to show once the document they are in is on screen.
    QList<SearchHit> waitingHits;
    int waitingCurrent = -1;

    bool hasOutline = false;
    std::unique_ptr<QPrinter> dialogPrinter;
    PrintJob *printJob = nullptr;

    QString location;        // last Navigate()
    QString pendingLocation; // being opened
    QString shownLocation;   // of the document on screen
    QString openFile;
    QString title;
    MessageKind message = MessageKind::None;
    QString messageText;
    QString messageLocation; // the location the message names
    engine::DocumentId nextDocument = 1;
    engine::DocumentId pendingDocument = 0;
    engine::DocumentId shownDocument = 0;
    bool awaitingFirstPaint = false;
};

ViewerPane::Private::Private(ViewerPane *pane, Engine choice)
    : q(pane)
    , engine(choice == Engine::Helper ? engine::createEngine() : engine::createThreadedEngine()) {}

ViewerPane::ViewerPane(QWidget *parent, Engine engine)
    : QWidget(parent)
    , d(std::make_unique<Private>(this, engine)) {
    d->toolbar = new QToolBar(this);
    d->toolbar->setObjectName(u"ViewerToolBar"_s);
    d->toolbar->setIconSize(QSize(16, 16));
    d->toolbar->setMovable(false);
    d->toolbar->setFloatable(false);

    d->pageEdit = new QLineEdit(d->toolbar);
    d->pageEdit->setObjectName(u"PageNumberEdit"_s);
    d->pageValidator = new QIntValidator(1, 1, d->pageEdit);
    d->pageEdit->setValidator(d->pageValidator);
    d->pageEdit->setAlignment(Qt::AlignRight);
    d->pageEdit->setMaximumWidth(d->pageEdit->fontMetrics().horizontalAdvance(u"000000"_s) + 12);
    d->pageEdit->setToolTip(u"Номер страницы: введите и нажмите Enter"_s);
    d->pageEdit->setAccessibleName(u"Номер страницы"_s);
    d->pageTotal = new QLabel(d->toolbar);
    d->pageTotal->setObjectName(u"PageCountLabel"_s);
    d->pageTotal->setContentsMargins(4, 0, 8, 0);
    d->toolbar->addWidget(d->pageEdit);
    d->toolbar->addWidget(d->pageTotal);

    d->busy = new QLabel(u"Загрузка…"_s, d->toolbar);
    d->busy->setObjectName(u"LoadingLabel"_s);
    auto *spacer = new QWidget(d->toolbar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    d->busyAction = d->toolbar->addWidget(d->busy);
    d->toolbar->addWidget(spacer);

    d->zoomLabel = new QLabel(d->toolbar);
    d->zoomLabel->setObjectName(u"ZoomLabel"_s);
    d->zoomLabel->setToolTip(u"Масштаб"_s);
    d->zoomLabel->setContentsMargins(4, 0, 4, 0);
    d->toolbar->addWidget(d->zoomLabel);
    d->zoomOutAction = addToolAction(d->toolbar, u"ZoomOutAction"_s, u"zoom-out"_s, u"−"_s,
                                     u"Уменьшить"_s, u"Ctrl+−"_s);
    d->zoomInAction = addToolAction(d->toolbar, u"ZoomInAction"_s, u"zoom-in"_s, u"+"_s,
                                    u"Увеличить"_s, u"Ctrl++"_s);
    d->fitWidthAction = addToolAction(d->toolbar, u"FitWidthAction"_s, u"zoom-fit-width"_s, u"↔"_s,
                                      u"По ширине страницы"_s, u"Ctrl+0"_s);
    d->fitPageAction = addToolAction(d->toolbar, u"FitPageAction"_s, u"zoom-fit-best"_s, u"▣"_s,
                                     u"Страница целиком"_s, {});
    d->fitWidthAction->setCheckable(true);
    d->fitPageAction->setCheckable(true);
    d->toolbar->addSeparator();
    d->findAction = addToolAction(d->toolbar, u"FindAction"_s, u"edit-find"_s, u"Найти"_s,
                                  u"Найти в документе"_s, u"Ctrl+F"_s, Glyph::Find);
    d->outlineAction = addToolAction(d->toolbar, u"OutlineAction"_s, u"view-list-tree"_s, u"≡"_s,
                                     u"Закладки документа"_s, {}, Glyph::Outline);
    d->outlineAction->setCheckable(true);
    d->outlineAction->setChecked(true);
    d->outlineAction->setVisible(false);
    d->darkAction = addToolAction(d->toolbar, u"DarkPagesAction"_s, u"weather-clear-night"_s,
                                  u"◐"_s, u"Тёмные страницы"_s, {}, Glyph::Dark);
    d->darkAction->setCheckable(true);
    d->printAction = addToolAction(d->toolbar, u"PrintAction"_s, u"document-print"_s, u"Печать"_s,
                                   u"Печать"_s, u"Ctrl+P"_s, Glyph::Print);

    // Keys that work wherever the focus is inside the pane.
    const auto paneKey = [this](QAction *action, QKeySequence::StandardKey key) {
        action->setShortcuts(key);
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(action);
    };
    paneKey(d->findAction, QKeySequence::Find);
    paneKey(d->printAction, QKeySequence::Print);
    d->findNextAction = new QAction(this);
    d->findNextAction->setObjectName(u"FindNextAction"_s);
    paneKey(d->findNextAction, QKeySequence::FindNext);
    d->findPreviousAction = new QAction(this);
    d->findPreviousAction->setObjectName(u"FindPreviousAction"_s);
    paneKey(d->findPreviousAction, QKeySequence::FindPrevious);
    d->closeFindAction = new QAction(this);
    d->closeFindAction->setObjectName(u"CloseFindAction"_s);
    d->closeFindAction->setShortcut(Qt::Key_Escape);
    d->closeFindAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    d->closeFindAction->setEnabled(false);
    addAction(d->closeFindAction);

    d->splitter = new QSplitter(Qt::Horizontal, this);
    d->splitter->setObjectName(u"ViewerSplitter"_s);
    d->splitter->setChildrenCollapsible(false);
    d->outlineTree = new QTreeWidget(d->splitter);
    d->outlineTree->setObjectName(u"OutlineTree"_s);
    d->outlineTree->setHeaderHidden(true);
    d->outlineTree->setColumnCount(1);
    d->outlineTree->setAccessibleName(u"Закладки документа"_s);
    d->outlineTree->setToolTip(u"Закладки: щелчок открывает место в документе"_s);
    d->outlineTree->setTextElideMode(Qt::ElideRight);
    d->outlineTree->setMinimumWidth(80);
    d->outlineTree->hide();
    d->stack = new QStackedWidget(d->splitter);
    d->view = new PageView(d->engine.get(), d->stack);
    d->messagePage = new MessagePage(d->stack);
    d->stack->addWidget(d->view);
    d->stack->addWidget(d->messagePage);
    d->splitter->addWidget(d->outlineTree);
    d->splitter->addWidget(d->stack);
    d->splitter->setStretchFactor(0, 0);
    d->splitter->setStretchFactor(1, 1);
    d->splitter->setSizes({150, 400});

    d->findBar = new FindBar(this);
    d->findBar->hide();
    d->noteLabel = new QLabel(d->stack);
    d->noteLabel->setObjectName(u"NoteLabel"_s);
    d->noteLabel->setWordWrap(true);
    d->noteLabel->setContentsMargins(8, 4, 8, 4);
    d->noteLabel->setAutoFillBackground(true);
    QPalette notePalette = d->noteLabel->palette();
    notePalette.setColor(QPalette::Window, QColor(0xff, 0xf4, 0xc8));
    notePalette.setColor(QPalette::WindowText, QColor(0x4a, 0x3a, 0x00));
    d->noteLabel->setPalette(notePalette);
    d->noteLabel->hide();
    d->linkLabel = new QLabel(d->stack);
    d->linkLabel->setObjectName(u"LinkTargetLabel"_s);
    d->linkLabel->setContentsMargins(6, 2, 6, 2);
    d->linkLabel->setTextFormat(Qt::PlainText);
    d->linkLabel->setAutoFillBackground(true);
    d->linkLabel->setFrameShape(QFrame::StyledPanel);
    d->linkLabel->hide();
    new OverlayPlacer(d->stack, d->noteLabel, d->linkLabel);
    d->noteTimer = new QTimer(this);
    d->noteTimer->setSingleShot(true);
    d->noteTimer->setInterval(6000);
    d->findTimer = new QTimer(this);
    d->findTimer->setSingleShot(true);
    d->findTimer->setInterval(150); // searches once the reader pauses typing

    d->documentSearch = new DocumentSearch(d->engine.get(), this);
    connect(d->documentSearch, &SearchScope::hitsFound, this,
            [this](const QList<SearchHit> &found) { d->onHitsFound(found); });
    connect(d->documentSearch, &SearchScope::finished, this, [this] { d->onSearchFinished(); });
    d->locator = new HitLocator(d->engine.get(), this);
    connect(d->locator, &HitLocator::located, this, [this] {
        const bool shown = d->currentHit >= 0 && d->currentHit < d->hits.size() &&
                           d->isShownDocument(d->hits[d->currentHit].location);
        if (shown)
            d->showCurrentHit();
        else
            d->applyHits();
    });
    d->resultsSplitter = new QSplitter(Qt::Vertical, this);
    d->resultsSplitter->setObjectName(u"ResultsSplitter"_s);
    d->resultsSplitter->setChildrenCollapsible(false);
    d->resultsSplitter->addWidget(d->splitter);
    auto *results = new SearchResultsPanel(d->resultsSplitter);
    d->resultsSplitter->addWidget(results);
    d->resultsSplitter->setStretchFactor(0, 3);
    d->resultsSplitter->setStretchFactor(1, 2);
    d->collectionFind = new CollectionFind(this, d->findBar, results);
    d->collectionFindAction = new QAction(this);
    d->collectionFindAction->setObjectName(u"FindInCollectionAction"_s);
    // From anywhere in the window: the contents tree included.
    d->collectionFindAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
    d->collectionFindAction->setShortcutContext(Qt::WindowShortcut);
    addAction(d->collectionFindAction);
    connect(d->collectionFindAction, &QAction::triggered, this, &ViewerPane::showCollectionFind);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(d->toolbar);
    layout->addWidget(d->resultsSplitter, 1);
    layout->addWidget(d->findBar);
    setFocusProxy(d->view);
    // Tab goes from the pages to the bookmarks, the page field and the find
    // bar, then on out of the pane.
    setTabOrder(d->view, d->outlineTree);
    setTabOrder(d->outlineTree, d->pageEdit);
    setTabOrder(d->pageEdit, d->findBar->edit());

    connect(d->engine.get(), &engine::DocumentEngine::opened, this,
            [this](const engine::OpenReply &reply) { d->onOpened(reply); });
    connect(d->view, &PageView::firstPagePainted, this, [this] { d->onFirstPagePainted(); });
    connect(d->view, &PageView::currentPageChanged, this, [this](int page) {
        d->updatePageField();
        d->updateAccessibleName();
        emit currentPageChanged(page);
    });
    connect(d->view, &PageView::zoomChanged, this, [this](double zoom) {
        d->updateZoomLabel();
        emit zoomChanged(zoom);
    });
    connect(d->pageEdit, &QLineEdit::returnPressed, this, [this] {
        bool ok = false;
        const int page = d->pageEdit->text().toInt(&ok);
        if (ok)
            goToPage(page - 1);
        d->view->setFocus();
    });
    connect(d->pageEdit, &QLineEdit::editingFinished, this, [this] { d->updatePageField(); });
    connect(d->zoomOutAction, &QAction::triggered, this, &ViewerPane::zoomOut);
    connect(d->zoomInAction, &QAction::triggered, this, &ViewerPane::zoomIn);
    connect(d->fitWidthAction, &QAction::triggered, this, &ViewerPane::fitWidth);
    connect(d->fitPageAction, &QAction::triggered, this, &ViewerPane::fitPage);

    // Ctrl+F finds in the document, Ctrl+Shift+F in the whole collection.
    connect(d->findAction, &QAction::triggered, this, [this] {
        setFindScope(FindScope::Document);
        showFindBar();
    });
    connect(d->findNextAction, &QAction::triggered, this, &ViewerPane::findNext);
    connect(d->findPreviousAction, &QAction::triggered, this, &ViewerPane::findPrevious);
    connect(d->closeFindAction, &QAction::triggered, this, &ViewerPane::closeFindBar);
    connect(d->findBar, &FindBar::textEdited, this, [this] { d->findTimer->start(); });
    connect(d->findTimer, &QTimer::timeout, this, [this] { d->startSearch(); });
    connect(d->findBar, &FindBar::nextRequested, this, &ViewerPane::findNext);
    connect(d->findBar, &FindBar::previousRequested, this, &ViewerPane::findPrevious);
    connect(d->findBar, &FindBar::closeRequested, this, &ViewerPane::closeFindBar);
    connect(d->printAction, &QAction::triggered, this, &ViewerPane::printWithDialog);
    connect(d->darkAction, &QAction::toggled, this, &ViewerPane::setDarkPages);
    connect(d->outlineAction, &QAction::toggled, this, &ViewerPane::setOutlineVisible);
    connect(d->engine.get(), &engine::DocumentEngine::outlineReady, this,
            [this](const engine::OutlineReply &reply) { d->onOutline(reply); });
    const auto followEntry = [this](QTreeWidgetItem *item) {
        const int page = item->data(0, Qt::UserRole).toInt();
        if (page >= 0)
            d->view->goToPoint(page, item->data(0, Qt::UserRole + 1).toPointF());
    };
    connect(d->outlineTree, &QTreeWidget::itemClicked, this, followEntry);
    connect(d->outlineTree, &QTreeWidget::itemActivated, this, followEntry);
    connect(d->view, &PageView::linkHovered, this,
            [this](const engine::Link &link) { d->onLinkHovered(link); });
    connect(d->view, &PageView::linkActivated, this,
            [this](const engine::Link &link) { d->onLinkActivated(link); });
    connect(d->view, &PageView::pageTextChanged, this, [this] { d->updateAccessibleName(); });
    connect(d->noteTimer, &QTimer::timeout, d->noteLabel, &QLabel::hide);

    d->setLoading(false);
    d->updateDocumentActions(false);
    d->updatePageField();
    d->updateZoomLabel();
    d->updateAccessibleName();
}

ViewerPane::~ViewerPane() {
    // Stop the workers while the page view that takes their replies exists,
    // then the children, whose last signals (a field losing focus) still
    // reach d.
    delete d->collectionFind;
    delete d->printJob;
    d->printJob = nullptr;
    d->engine.reset();
    delete d->toolbar;
    delete d->splitter;
    delete d->findBar;
}

void ViewerPane::Navigate(const QString &location) {
    d->location = location;
    if (d->pendingDocument)
        d->engine->close(d->pendingDocument);
    // The document on screen stays until the new one is ready, but its own
    // first paint no longer counts as this Navigate() being done.
    d->awaitingFirstPaint = false;
    d->pendingDocument = d->nextDocument++;
    d->pendingLocation = location;
    d->setLoading(true);
    engine::OpenRequest request;
    request.document = d->pendingDocument;
    request.path = localPath(location);
    // The engine draws the first page while its reply comes back; a reload
    // goes back to the reader's place instead.
    request.showFirstPage =
        !(d->shownDocument && d->message == MessageKind::None && d->shownLocation == location);
    request.firstPageWidth = request.showFirstPage ? d->view->openingPageWidth() : 0;
    d->engine->open(request);
}

void ViewerPane::Private::onOpened(const engine::OpenReply &reply) {
    if (reply.document != pendingDocument)
        return;
    pendingDocument = 0;
    const QString opened = pendingLocation;

    // The document printed goes away with the one on screen.
    if (printJob)
        printJob->abort();
    if (!reply.error.ok()) {
        if (shownDocument)
            engine->close(shownDocument);
        shownDocument = 0;
        documentSearch->setDocument(0);
        locator->setDocument(0);
        hasOutline = false;
        outlineTree->clear();
        updateOutlinePanel();
        shownLocation.clear();
        openFile.clear();
        title.clear();
        view->clear();
        message = messageKindFor(reply.error.kind);
        showMessage(message);
        setLoading(false);
        emit q->messageShown(opened, message);
        return;
    }

    const bool reload = shownDocument && message == MessageKind::None && shownLocation == opened;
    const PageView::ViewState state = view->state();
    if (shownDocument)
        engine->close(shownDocument);
    shownDocument = reply.document;
    shownLocation = opened;
    openFile = reply.path;
    title = reply.title;
    message = MessageKind::None;
    messageText.clear();
    stack->setCurrentWidget(view);
    view->showDocument(reply.document, reply.pageCount, reply.firstPageSize, reload);
    if (reload)
        view->restoreState(state);
    pageValidator->setRange(1, reply.pageCount);
    updateDocumentActions(true);
    hasOutline = false;
    outlineTree->clear();
    updateOutlinePanel();
    engine->requestOutline(reply.document);
    documentSearch->setDocument(reply.document);
    locator->setDocument(reply.document);
    if (!waitingHits.isEmpty() && isShownDocument(waitingHits.value(waitingCurrent).location)) {
        const QList<SearchHit> waiting = std::exchange(waitingHits, {});
        q->showHits(waiting, waitingCurrent);
    } else if (!customScope) {
        // The find bar goes on in the new document.
        hits.clear();
        currentHit = -1;
        applyHits();
        if (findBar->isVisible() && !findBar->text().trimmed().isEmpty())
            startSearch();
        else
            updateFindCount();
    } else {
        applyHits();
    }
    awaitingFirstPaint = true;
    updatePageField();
    updateZoomLabel();
    updateAccessibleName();
}

void ViewerPane::Private::onFirstPagePainted() {
    if (!awaitingFirstPaint)
        return;
    awaitingFirstPaint = false;
    if (!pendingDocument)
        setLoading(false);
    emit q->firstPagePainted();
    emit q->documentShown(shownLocation);
}

void ViewerPane::Private::showMessage(MessageKind kind) {
    messageLocation = pendingLocation;
    const MessageWords words = messageWords(kind, messageLocation);
    messageText = words.title + u'\n' + words.detail;
    messagePage->setMessage(kind, messageLocation);
    stack->setCurrentWidget(messagePage);
    updateDocumentActions(false);
    if (!customScope) {
        hits.clear();
        currentHit = -1;
        searching = false;
        updateFindCount();
    }
    awaitingFirstPaint = false;
    updatePageField();
    updateZoomLabel();
    updateAccessibleName();
}

void ViewerPane::Private::updatePageField() {
    const int count = view->pageCount();
    if (count == 0 || message != MessageKind::None) {
        pageEdit->clear();
        pageTotal->setText(u"/ –"_s);
        return;
    }
    // Not while the reader is typing a number into it.
    if (!pageEdit->hasFocus() || !pageEdit->isModified())
        pageEdit->setText(QString::number(view->currentPage() + 1));
    pageTotal->setText(u"/ %1"_s.arg(count));
}

void ViewerPane::Private::updateZoomLabel() {
    if (view->pageCount() == 0 || message != MessageKind::None) {
        zoomLabel->clear();
    } else {
        zoomLabel->setText(u"%1 %"_s.arg(std::lround(view->zoom() * 100)));
    }
    fitWidthAction->setChecked(view->zoomMode() == PageView::ZoomMode::FitWidth);
    fitPageAction->setChecked(view->zoomMode() == PageView::ZoomMode::FitPage);
}

void ViewerPane::Private::updateAccessibleName() {
    QString name;
    QString description;
    if (message != MessageKind::None) {
        const MessageWords words = messageWords(message, messageLocation);
        const QString file = QFileInfo(messageLocation).fileName();
        name = file.isEmpty() ? words.title : words.title + u": "_s + file;
        description = words.detail;
    } else if (shownDocument) {
        name = QFileInfo(openFile).fileName();
        if (!title.isEmpty())
            name += u" — "_s + title;
        description = u"Страница %1 из %2"_s.arg(view->currentPage() + 1).arg(view->pageCount());
        // A screen reader reads the page itself through the view's text
        // interface; the description names the page and begins its text.
        const QString text = view->pageText(view->currentPage()).simplified();
        if (!text.isEmpty())
            description += u". "_s + text.left(300);
    } else {
        name = u"Просмотр документа"_s;
    }
    q->setAccessibleName(name);
    q->setAccessibleDescription(description);
    view->setAccessibleName(name);
    view->setAccessibleDescription(description);
}

void ViewerPane::Private::setLoading(bool loading) {
    busyAction->setVisible(loading);
}

void ViewerPane::Private::updateDocumentActions(bool enabled) {
    for (QAction *action :
         {zoomOutAction, zoomInAction, fitWidthAction, fitPageAction, printAction, darkAction})
        action->setEnabled(enabled);
    pageEdit->setEnabled(enabled);
}

// --- Finding ----------------------------------------------------------------

bool ViewerPane::Private::isShownDocument(const QString &location) const {
    return location.isEmpty() || (shownDocument && location == shownLocation);
}

void ViewerPane::Private::startSearch() {
    findTimer->stop();
    scope()->stop();
    hits.clear();
    currentHit = -1;
    applyHits();
    const QString query = findBar->text();
    searching = !query.trimmed().isEmpty();
    searchFromPage = view->currentPage();
    updateFindCount();
    if (searching)
        scope()->start(query);
}

void ViewerPane::Private::onHitsFound(const QList<SearchHit> &found) {
    if (!searching)
        return;
    const int first = int(hits.size());
    hits += found;
    // The first hit from the reader's page on is the one to show; typing
    // opens no other document.
    if (currentHit < 0) {
        for (int i = first; i < hits.size(); ++i) {
            if (isShownDocument(hits[i].location) && hits[i].page >= searchFromPage) {
                currentHit = i;
                break;
            }
        }
    }
    if (currentHit >= first)
        showCurrentHit();
    else
        applyHits();
    updateFindCount();
}

void ViewerPane::Private::onSearchFinished() {
    if (!searching)
        return;
    searching = false;
    if (currentHit < 0) {
        // From the top again, in the document on screen.
        for (int i = 0; i < hits.size() && currentHit < 0; ++i) {
            if (isShownDocument(hits[i].location))
                currentHit = i;
        }
        showCurrentHit();
    }
    updateFindCount();
}

void ViewerPane::Private::stepHit(int direction) {
    if (findTimer->isActive())
        startSearch(); // typed but not yet searched: the first hit will show
    if (hits.isEmpty())
        return;
    const int count = int(hits.size());
    currentHit =
        currentHit < 0 ? (direction > 0 ? 0 : count - 1) : (currentHit + direction + count) % count;
    showCurrentHit();
    updateFindCount();
}

void ViewerPane::Private::showCurrentHit() {
    if (currentHit < 0 || currentHit >= hits.size())
        return;
    const SearchHit &hit = hits[currentHit];
    if (!isShownDocument(hit.location)) {
        waitingHits = hits;
        waitingCurrent = currentHit;
        const QString location = hit.location;
        if (location != pendingLocation || !pendingDocument) {
            emit q->hitDocumentRequested(location);
            if (location != pendingLocation || !pendingDocument)
                q->Navigate(location);
        }
        return;
    }
    placeHits();
    QRectF area;
    for (const QRectF &r : hits[currentHit].rects)
        area = area.isNull() ? r : area.united(r);
    if (area.isNull())
        view->goToPage(hits[currentHit].page);
    else
        view->revealArea(hits[currentHit].page, area);
    applyHits();
}

// Hits of the document on screen that came without rectangles get those of
// their matches once the locator has searched the document for the words.
void ViewerPane::Private::placeHits() {
    locator->place(&hits, [this](const QString &location) { return isShownDocument(location); });
    for (const SearchHit &hit : std::as_const(hits)) {
        if (hit.rects.isEmpty() && isShownDocument(hit.location)) {
            locator->locate(findBar->text());
            break;
        }
    }
}

void ViewerPane::Private::applyHits() {
    placeHits();
    QList<PageView::Highlight> marks;
    int current = -1;
    for (int i = 0; i < hits.size(); ++i) {
        if (!isShownDocument(hits[i].location))
            continue;
        if (i == currentHit)
            current = int(marks.size());
        marks.append({hits[i].page, hits[i].rects});
    }
    view->setHighlights(marks, current);
}

void ViewerPane::Private::updateFindCount() {
    findBar->setCount(currentHit, int(hits.size()), searching);
    emit q->findStateChanged();
}

// --- Bookmarks, links, notes ------------------------------------------------

void ViewerPane::Private::onOutline(const engine::OutlineReply &reply) {
    if (reply.document != shownDocument)
        return;
    outlineTree->clear();
    QList<QTreeWidgetItem *> parents; // by depth
    for (const engine::OutlineEntry &entry : reply.entries) {
        const int depth = std::min(entry.depth, int(parents.size()));
        auto *item =
            depth == 0 ? new QTreeWidgetItem(outlineTree) : new QTreeWidgetItem(parents[depth - 1]);
        item->setText(0, entry.title.isEmpty() ? u"—"_s : entry.title);
        item->setToolTip(0, entry.page >= 0
                                ? u"%1 (страница %2)"_s.arg(entry.title).arg(entry.page + 1)
                                : entry.title);
        item->setData(0, Qt::UserRole, entry.page);
        item->setData(0, Qt::UserRole + 1, entry.target);
        parents.resize(depth);
        parents.append(item);
    }
    outlineTree->expandToDepth(0);
    hasOutline = outlineTree->topLevelItemCount() > 0;
    updateOutlinePanel();
}

void ViewerPane::Private::updateOutlinePanel() {
    const bool shown = hasOutline && message == MessageKind::None;
    outlineAction->setVisible(shown);
    outlineTree->setVisible(shown && outlineAction->isChecked());
}

void ViewerPane::Private::onLinkHovered(const engine::Link &link) {
    if (link.rect.isEmpty()) {
        linkLabel->hide();
        QToolTip::hideText();
        return;
    }
    const QString target = linkTarget(link);
    linkLabel->setText(target);
    linkLabel->show();
    QToolTip::showText(QCursor::pos(), target, view);
}

void ViewerPane::Private::onLinkActivated(const engine::Link &link) {
    if (link.page >= 0) {
        view->goToPoint(link.page, link.target);
        return;
    }
    const QUrl url = openableUrl(link.uri);
    if (url.isValid())
        QDesktopServices::openUrl(url);
    else
        showNote(refusalNote(link.uri));
}

void ViewerPane::Private::showNote(const QString &text) {
    noteLabel->setText(text);
    noteLabel->show();
    noteTimer->start();
    emit q->noteShown(text);
}

void ViewerPane::Private::onPrintFinished(bool ok) {
    const int done = printJob ? printJob->pagesDone() : 0;
    if (printJob) {
        printJob->deleteLater();
        printJob = nullptr;
    }
    printAction->setEnabled(message == MessageKind::None && shownDocument);
    if (!ok)
        showNote(u"Документ напечатан не полностью: не все страницы удалось подготовить."_s);
    else
        showNote(u"Отправлено на печать страниц: %1."_s.arg(done));
    emit q->printFinished(ok);
}

QString ViewerPane::location() const {
    return d->location;
}

QString ViewerPane::openFile() const {
    return d->openFile;
}

bool ViewerPane::isLoading() const {
    return d->pendingDocument != 0 || d->awaitingFirstPaint;
}

MessageKind ViewerPane::message() const {
    return d->message;
}

QString ViewerPane::messageText() const {
    return d->messageText;
}

int ViewerPane::pageCount() const {
    return d->message == MessageKind::None ? d->view->pageCount() : 0;
}

int ViewerPane::currentPage() const {
    return d->view->currentPage();
}

QString ViewerPane::documentTitle() const {
    return d->title;
}

double ViewerPane::zoomFactor() const {
    return d->view->zoom();
}

bool ViewerPane::isFitWidth() const {
    return d->view->zoomMode() == PageView::ZoomMode::FitWidth;
}

bool ViewerPane::isFitPage() const {
    return d->view->zoomMode() == PageView::ZoomMode::FitPage;
}

void ViewerPane::goToPage(int page) {
    d->view->goToPage(page);
}

void ViewerPane::zoomIn() {
    d->view->zoomIn();
}

void ViewerPane::zoomOut() {
    d->view->zoomOut();
}

void ViewerPane::setZoomFactor(double zoom) {
    d->view->setZoom(zoom);
}

void ViewerPane::fitWidth() {
    d->view->fitWidth();
}

void ViewerPane::fitPage() {
    d->view->fitPage();
}

void ViewerPane::setSearchScope(SearchScope *scope) {
    if (scope == d->customScope)
        return;
    d->scope()->stop();
    if (d->customScope)
        disconnect(d->customScope, nullptr, this, nullptr);
    d->customScope = scope == d->documentSearch ? nullptr : scope;
    if (d->customScope) {
        connect(d->customScope, &SearchScope::hitsFound, this,
                [this](const QList<SearchHit> &found) { d->onHitsFound(found); });
        connect(d->customScope, &SearchScope::finished, this, [this] { d->onSearchFinished(); });
        connect(d->customScope, &QObject::destroyed, this, [this] {
            d->customScope = nullptr;
            d->searching = false;
        });
    }
    d->hits.clear();
    d->currentHit = -1;
    d->searching = false;
    d->applyHits();
    d->updateFindCount();
}

void ViewerPane::setSearchDocuments(const QList<SearchDocument> &documents) {
    d->collectionFind->setDocuments(documents);
}

ViewerPane::FindScope ViewerPane::findScope() const {
    return FindScope(int(d->collectionFind->scope()));
}

void ViewerPane::setFindScope(FindScope scope) {
    d->collectionFind->setScope(CollectionFind::Scope(int(scope)));
}

void ViewerPane::showCollectionFind() {
    setFindScope(FindScope::All);
    showFindBar();
}

bool ViewerPane::isFindBarVisible() const {
    return d->findBar->isVisible();
}

QString ViewerPane::findText() const {
    return d->findBar->text();
}

int ViewerPane::findHitCount() const {
    return int(d->hits.size());
}

int ViewerPane::currentFindHit() const {
    return d->currentHit;
}

QString ViewerPane::findCountText() const {
    return d->findBar->countText();
}

void ViewerPane::showFindBar() {
    d->findBar->show();
    d->closeFindAction->setEnabled(true);
    d->findBar->focusField();
    // Marks come back for the words still in the field.
    if (d->hits.isEmpty() && !d->findBar->text().trimmed().isEmpty())
        d->startSearch();
}

void ViewerPane::closeFindBar() {
    const bool hadFocus = d->findBar->isAncestorOf(QApplication::focusWidget());
    d->findTimer->stop();
    d->scope()->stop();
    d->searching = false;
    d->hits.clear();
    d->currentHit = -1;
    d->waitingHits.clear();
    d->applyHits();
    d->updateFindCount();
    d->findBar->hide();
    d->closeFindAction->setEnabled(false);
    if (hadFocus)
        d->view->setFocus();
}

void ViewerPane::find(const QString &text) {
    if (!d->findBar->isVisible()) {
        d->findBar->show();
        d->closeFindAction->setEnabled(true);
    }
    d->findBar->setText(text);
    d->startSearch();
}

void ViewerPane::findNext() {
    d->stepHit(+1);
}

void ViewerPane::findPrevious() {
    d->stepHit(-1);
}

void ViewerPane::showHits(const QList<SearchHit> &hits, int current) {
    d->hits = hits;
    d->currentHit = hits.isEmpty() ? -1 : std::clamp(current, 0, int(hits.size()) - 1);
    d->searching = false;
    d->waitingHits.clear();
    if (d->currentHit >= 0)
        d->showCurrentHit();
    else
        d->applyHits();
    d->updateFindCount();
}

QString ViewerPane::selectedText() const {
    return d->view->selectedText();
}

void ViewerPane::copy() {
    d->view->copy();
}

void ViewerPane::selectAll() {
    d->view->selectAll();
}

bool ViewerPane::hasOutline() const {
    return d->hasOutline && d->message == MessageKind::None;
}

bool ViewerPane::isOutlineVisible() const {
    return d->outlineTree->isVisible();
}

void ViewerPane::setOutlineVisible(bool visible) {
    if (d->outlineAction->isChecked() != visible)
        d->outlineAction->setChecked(visible); // comes back here through toggled
    d->updateOutlinePanel();
}

bool ViewerPane::isDarkPages() const {
    return d->view->isDark();
}

void ViewerPane::setDarkPages(bool dark) {
    if (d->darkAction->isChecked() != dark)
        d->darkAction->setChecked(dark);
    d->view->setDark(dark);
}

QString ViewerPane::noteText() const {
    return d->noteLabel->isVisible() ? d->noteLabel->text() : QString();
}

bool ViewerPane::print(QPrinter *printer, int fromPage, int toPage) {
    if (!printer || d->printJob || !d->shownDocument || d->message != MessageKind::None)
        return false;
    const int count = d->view->pageCount();
    if (fromPage <= 0 && toPage <= 0) {
        fromPage = 1;
        toPage = count;
    }
    fromPage = std::max(1, fromPage);
    toPage = std::min(count, toPage <= 0 ? count : toPage);
    if (fromPage > toPage)
        return false;
    QList<int> pages;
    for (int page = fromPage; page <= toPage; ++page)
        pages.append(page - 1);
    // A printer that cannot make copies itself gets them one after another.
    const int copies = printer->supportsMultipleCopies() ? 1 : std::max(1, printer->copyCount());
    if (copies > 1) {
        QList<int> all;
        for (int copy = 0; copy < copies; ++copy) {
            if (printer->collateCopies()) {
                all += pages;
            } else if (copy == 0) {
                for (int page : pages) {
                    for (int i = 0; i < copies; ++i)
                        all.append(page);
                }
            }
        }
        pages = all;
    }
    d->printJob = new PrintJob(d->engine.get(), d->shownDocument, printer, pages, this);
    connect(d->printJob, &PrintJob::finished, this, [this](bool ok) { d->onPrintFinished(ok); });
    if (!d->printJob->start()) {
        delete d->printJob;
        d->printJob = nullptr;
        return false;
    }
    d->printAction->setEnabled(false);
    return true;
}

bool ViewerPane::isPrinting() const {
    return d->printJob != nullptr;
}

void ViewerPane::printWithDialog() {
    if (d->printJob || !d->shownDocument || d->message != MessageKind::None)
        return;
    d->dialogPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
    QPrinter *printer = d->dialogPrinter.get();
    const QString name = QFileInfo(d->openFile).completeBaseName();
    printer->setDocName(d->title.isEmpty() ? name : d->title);
    printer->setFromTo(1, d->view->pageCount());
    QPrintDialog dialog(printer, this);
    dialog.setWindowTitle(u"Печать документа"_s);
    dialog.setMinMax(1, d->view->pageCount());
    dialog.setOptions(QAbstractPrintDialog::PrintPageRange | QAbstractPrintDialog::PrintToFile |
                      QAbstractPrintDialog::PrintCollateCopies |
                      QAbstractPrintDialog::PrintCurrentPage |
                      QAbstractPrintDialog::PrintShowPageSize);
    if (dialog.exec() != QDialog::Accepted)
        return;
    int from = 0;
    int to = 0;
    switch (printer->printRange()) {
    case QPrinter::PageRange:
        from = printer->fromPage();
        to = printer->toPage();
        break;
    case QPrinter::CurrentPage:
        from = to = d->view->currentPage() + 1;
        break;
    default:
        break;
    }
    if (!print(printer, from, to))
        d->showNote(u"Не удалось начать печать."_s);
}

} // namespace viewer
