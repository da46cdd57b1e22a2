#include "viewer/viewer_pane.h"

#include "viewer/engine/document_engine.h"
#include "viewer/find/find_bar.h"
#include "viewer/find/find_session.h"
#include "viewer/find/search_results_panel.h"
#include "viewer/focus_frame.h"
#include "viewer/link_policy.h"
#include "viewer/message_page.h"
#include "viewer/outline_panel.h"
#include "viewer/page/page_view.h"
#include "viewer/page/thumbnail_strip.h"
#include "viewer/pane_description.h"
#include "viewer/pane_overlays.h"
#include "viewer/pane_toolbar.h"
#include "viewer/print_job.h"
#include "viewer/print_pages.h"
#include "viewer/print_progress.h"
#include "viewer/reader_words.h"
#include "viewer/reading_history.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPrintDialog>
#include <QPrinter>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <functional>
#include <optional>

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

} // namespace

struct ViewerPane::Private {
    Private(ViewerPane *pane, std::unique_ptr<engine::DocumentEngine> engine);

    // Who asked for a document: the reader (through Navigate()), the find
    // session for a hit, or a step back or forward.
    enum class Origin { Reader, Hit, History };

    void build();
    void buildFind();
    void connectParts();
    void connectFind();
    void buildPagePictures();
    void updateThumbnails();

    void onPasswordEntered(const QString &password);
    void onOpened(const engine::OpenReply &reply);
    void onFirstPagePainted();
    void showMessage(MessageKind kind);
    void updatePageField();
    void updateZoomLabel();
    void updateAccessibleName();
    void setLoading(bool loading);
    void updateDocumentActions(bool enabled);

    void startSearch();
    void stepHit(int direction);
    void applyFind();
    void updateScopes();
    void updateResultsPanel();

    // The password, when given, goes with this one request only.
    void open(const QString &location, Origin origin, const QString &password = {});

    ReadingPlace here() const;
    void goToPlace(const ReadingPlace &place);
    // Makes a move of the reader's and, when it went somewhere, keeps the
    // place left for the way back; consecutive hits of a search are one step.
    void recordMove(const std::function<void()> &move, bool hit = false);
    void onReveal(int page, const QRectF &area);
    void stepHistory(int direction);
    void updateHistoryActions();

    void setFullScreen(bool on);
    void showFloatingToolbar(bool shown);
    void placeFloatingParts();
    void updateEscape();
    void escape();

    void onOutline(const engine::OutlineReply &reply);
    void decideOutline();
    void updateOutlinePanel();
    void onLinkHovered(const engine::Link &link);
    void onLinkActivated(const engine::Link &link);
    void showNote(const QString &text);
    void onPrintFinished(bool ok);

    ViewerPane *const q;
    // Declared first, so that it is destroyed last: its workers are stopped
    // before the widgets that receive its replies go away.
    std::unique_ptr<engine::DocumentEngine> engine;

    PaneToolBar *toolbar = nullptr;
    QSplitter *splitter = nullptr; // the bookmarks beside the pages
    OutlinePanel *outline = nullptr;
    QStackedWidget *stack = nullptr; // the pages or the message page
    FocusFrame *pageFrame = nullptr; // around the stack, marking the pages' focus
    PageView *view = nullptr;
    MessagePage *messagePage = nullptr;
    PaneOverlays *overlays = nullptr;
    FindBar *findBar = nullptr;
    QAction *closeFindAction = nullptr; // the toolbar's, enabled with the find bar
    QTimer *findTimer = nullptr;

    FindSession *find = nullptr;
    QSplitter *resultsSplitter = nullptr;
    // The hits of a search beyond the document, under the pages.
    SearchResultsPanel *results = nullptr;
    bool resultsBegun = false;

    std::unique_ptr<QPrinter> dialogPrinter;
    PrintJob *printJob = nullptr;
    PrintProgress *printProgress = nullptr;

    QString location;        // last Navigate()
    QString pendingLocation; // being opened
    QString shownLocation;   // of the document on screen
    QString openFile;
    QString title;
    MessageKind message = MessageKind::None;
    QString messageText;
    QString messageLocation; // the location the message names
    engine::DocumentId pendingDocument = 0;
    bool pendingWithPassword = false; // the open under way tries a password
    engine::DocumentId shownDocument = 0;
    bool awaitingFirstPaint = false;

    ThumbnailStrip *thumbnails = nullptr; // beside the pages, when the reader wants it
    ReadingHistory history;
    ReadingPlace pendingPlace; // to go to once its document is shown
    bool placePending = false; // the current place's document is being opened
    bool hitRun = false;       // the current place is a search hit's
    // A document just opened from history, whose search going on would move
    // the reader off the place gone back to.
    bool keepPlaceFromSearch = false;

    int outlineWidth = OutlinePanel::defaultWidth;
    std::optional<bool> outlineChoice; // the reader's, for the run
    bool outlineDecisionPending = false;

    bool fullScreen = false;
    QWidget *toolbarZone = nullptr; // in full screen: the top edge calls the toolbar
};

ViewerPane::Private::Private(ViewerPane *pane, std::unique_ptr<engine::DocumentEngine> engine)
    : q(pane)
    , engine(std::move(engine)) {}

ViewerPane::ViewerPane(QWidget *parent)
    : ViewerPane(engine::createProcessEngine(), parent) {}

ViewerPane::ViewerPane(std::unique_ptr<engine::DocumentEngine> engine, QWidget *parent)
    : QWidget(parent)
    , d(std::make_unique<Private>(this, std::move(engine))) {
    d->build();
    d->connectParts();
    d->connectFind();
    d->setLoading(false);
    d->updateDocumentActions(false);
    d->updatePageField();
    d->updateZoomLabel();
    d->updateAccessibleName();
}

// The toolbar above; the bookmarks beside the pages or the message page,
// the overlays floating over them; the results of a wider find under them;
// the find bar at the bottom.
void ViewerPane::Private::build() {
    toolbar = new PaneToolBar(q);
    splitter = new QSplitter(Qt::Horizontal, q);
    splitter->setObjectName(u"ViewerSplitter"_s);
    splitter->setChildrenCollapsible(false);
    outline = new OutlinePanel(splitter);
    outline->hide();
    stack = new QStackedWidget(splitter);
    view = new PageView(engine.get(), stack);
    messagePage = new MessagePage(stack);
    stack->addWidget(view);
    stack->addWidget(messagePage);
    pageFrame = new FocusFrame(stack, view, splitter);
    splitter->addWidget(outline);
    splitter->addWidget(pageFrame);
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    overlays = new PaneOverlays(stack);
    printProgress = new PrintProgress(stack);
    buildFind();
    buildPagePictures(); // before the focus order: it moves the pages
    toolbarZone = new QWidget(q);
    toolbarZone->setObjectName(u"ToolbarZone"_s);
    toolbarZone->hide();

    auto *layout = new QVBoxLayout(q);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolbar);
    layout->addWidget(resultsSplitter, 1);
    layout->addWidget(findBar);
    q->setFocusProxy(view);
    // Tab goes from the pages to the bookmarks, the page field and the find
    // bar, then on out of the pane.
    QWidget::setTabOrder(view, outline);
    QWidget::setTabOrder(outline, toolbar->pageField());
    QWidget::setTabOrder(toolbar->pageField(), findBar->edit());

    // The mouse's back and forward buttons wherever the pointer is in the
    // pane; the toolbar's comings and goings in full screen.
    const QList<QWidget *> parts = q->findChildren<QWidget *>();
    for (QWidget *part : parts)
        part->installEventFilter(q);
}

void ViewerPane::Private::buildFind() {
    findBar = new FindBar(q);
    findBar->hide();
    closeFindAction = toolbar->closeFindAction();
    findTimer = new QTimer(q);
    findTimer->setSingleShot(true);
    findTimer->setInterval(150); // searches once the reader pauses typing
    find = new FindSession(engine.get(), q);
    resultsSplitter = new QSplitter(Qt::Vertical, q);
    resultsSplitter->setObjectName(u"ResultsSplitter"_s);
    resultsSplitter->setChildrenCollapsible(false);
    resultsSplitter->addWidget(splitter);
    results = new SearchResultsPanel(resultsSplitter);
    results->hide();
    resultsSplitter->addWidget(results);
    resultsSplitter->setStretchFactor(0, 3);
    resultsSplitter->setStretchFactor(1, 2);
}

void ViewerPane::Private::connectParts() {
    connect(engine.get(), &engine::DocumentEngine::opened, q,
            [this](const engine::OpenReply &reply) { onOpened(reply); });
    connect(engine.get(), &engine::DocumentEngine::outlineReady, q,
            [this](const engine::OutlineReply &reply) { onOutline(reply); });

    connect(view, &PageView::firstPagePainted, q, [this] { onFirstPagePainted(); });
    connect(view, &PageView::currentPageChanged, q, [this](int page) {
        find->setReaderPage(page);
        updatePageField();
        updateAccessibleName();
        emit q->currentPageChanged(page);
    });
    connect(view, &PageView::zoomChanged, q, [this](double zoom) {
        updateZoomLabel();
        emit q->zoomChanged(zoom);
    });
    connect(view, &PageView::linkHovered, q,
            [this](const engine::Link &link) { onLinkHovered(link); });
    connect(view, &PageView::linkActivated, q,
            [this](const engine::Link &link) { onLinkActivated(link); });
    connect(view, &PageView::pageTextChanged, q, [this] { updateAccessibleName(); });

    connect(toolbar, &PaneToolBar::pageEntered, q, [this](int page) {
        recordMove([&] { view->goToPage(page); });
        view->setFocus();
    });
    connect(toolbar->backAction(), &QAction::triggered, q, &ViewerPane::goBack);
    connect(toolbar->forwardAction(), &QAction::triggered, q, &ViewerPane::goForward);
    connect(toolbar->fullScreenAction(), &QAction::triggered, q,
            [this] { setFullScreen(!fullScreen); });
    connect(toolbar->zoomOutAction(), &QAction::triggered, q, &ViewerPane::zoomOut);
    connect(toolbar->zoomInAction(), &QAction::triggered, q, &ViewerPane::zoomIn);
    connect(toolbar->fitWidthAction(), &QAction::triggered, q, &ViewerPane::fitWidth);
    connect(toolbar->fitPageAction(), &QAction::triggered, q, &ViewerPane::fitPage);
    connect(toolbar->printAction(), &QAction::triggered, q, &ViewerPane::printWithDialog);
    connect(toolbar->darkAction(), &QAction::toggled, q, &ViewerPane::setDarkPages);
    connect(toolbar->outlineAction(), &QAction::toggled, q, &ViewerPane::setOutlineVisible);
    connect(outline, &OutlinePanel::placeChosen, q, [this](int page, QPointF target) {
        recordMove([&] { view->goToPoint(page, target); });
    });
    connect(splitter, &QSplitter::splitterMoved, q, [this] {
        if (outline->isVisible())
            outlineWidth = splitter->sizes().value(0, outlineWidth);
    });
    // The program failed, not the file: the reader may try it again.
    connect(messagePage, &MessagePage::retryRequested, q, [this] { q->Navigate(messageLocation); });
    connect(messagePage, &MessagePage::passwordEntered, q,
            [this](const QString &password) { onPasswordEntered(password); });
    connect(printProgress, &PrintProgress::cancelRequested, q, [this] {
        if (printJob)
            printJob->abort();
    });
}

void ViewerPane::Private::connectFind() {
    // Ctrl+F finds in the document, Ctrl+Shift+F in the whole collection.
    connect(toolbar->findAction(), &QAction::triggered, q, [this] {
        q->setFindScope(FindScope::Document);
        q->showFindBar();
    });
    connect(toolbar->collectionFindAction(), &QAction::triggered, q,
            &ViewerPane::showCollectionFind);
    connect(toolbar->findNextAction(), &QAction::triggered, q, &ViewerPane::findNext);
    connect(toolbar->findPreviousAction(), &QAction::triggered, q, &ViewerPane::findPrevious);
    connect(closeFindAction, &QAction::triggered, q, [this] { escape(); });
    connect(findBar, &FindBar::textEdited, q, [this] { findTimer->start(); });
    connect(findTimer, &QTimer::timeout, q, [this] { startSearch(); });
    connect(findBar, &FindBar::nextRequested, q, &ViewerPane::findNext);
    connect(findBar, &FindBar::previousRequested, q, &ViewerPane::findPrevious);
    connect(findBar, &FindBar::closeRequested, q, &ViewerPane::closeFindBar);
    connect(findBar, &FindBar::scopeChosen, q, &ViewerPane::setFindScope);

    // The bar, the marks and the list show what the session says.
    connect(find, &FindSession::changed, q, [this] { applyFind(); });
    connect(find, &FindSession::scopeChanged, q, [this] { updateScopes(); });
    connect(find, &FindSession::revealRequested, q,
            [this](int page, const QRectF &area) { onReveal(page, area); });
    connect(find, &FindSession::documentRequested, q, [this](const QString &location) {
        if (location != pendingLocation || !pendingDocument)
            open(location, Origin::Hit);
    });
    connect(find, &FindSession::collectionSearchBegun, q,
            [this](const QList<SearchDocument> &documents, const QString &caption) {
                results->begin(documents, caption);
                resultsBegun = true;
                updateResultsPanel();
            });
    connect(find, &FindSession::collectionSearchUpdated, results, &SearchResultsPanel::add);
    connect(find, &FindSession::collectionSearchCleared, q, [this] {
        results->clear();
        resultsBegun = false;
        updateResultsPanel();
    });
    connect(results, &SearchResultsPanel::hitActivated, q, [this](int hit) {
        keepPlaceFromSearch = false;
        find->select(hit);
    });
}

// The strip of page pictures beside the pages, in the place the pages had,
// and the keys that turn them.
void ViewerPane::Private::buildPagePictures() {
    auto *pages = new QSplitter(Qt::Horizontal);
    pages->setObjectName(u"PagesSplitter"_s);
    pages->setChildrenCollapsible(false);
    // The pictures go beside the framed pages, inside the bookmarks' splitter.
    splitter->replaceWidget(splitter->indexOf(pageFrame), pages);
    thumbnails = new ThumbnailStrip(engine.get(), pages);
    thumbnails->hide();
    pages->addWidget(thumbnails);
    pages->addWidget(pageFrame);
    pageFrame->show();
    pages->setStretchFactor(0, 0);
    pages->setStretchFactor(1, 1);

    connect(toolbar->thumbnailsAction(), &QAction::toggled, q, [this] { updateThumbnails(); });
    connect(q, &ViewerPane::messageShown, q, [this] { updateThumbnails(); });
    // After the first page is on screen: the pictures wait for it.
    connect(view, &PageView::firstPagePainted, q, [this] { updateThumbnails(); });
    connect(view, &PageView::currentPageChanged, thumbnails, &ThumbnailStrip::setCurrentPage);
    connect(view, &PageView::rotationChanged, thumbnails,
            [this](int degrees) { thumbnails->setQuarterTurns(degrees / 90); });
    connect(thumbnails, &ThumbnailStrip::pageChosen, q, &ViewerPane::goToPage);
    connect(toolbar->rotateLeftAction(), &QAction::triggered, q, &ViewerPane::rotateLeft);
    connect(toolbar->rotateRightAction(), &QAction::triggered, q, &ViewerPane::rotateRight);
}

void ViewerPane::Private::updateThumbnails() {
    const bool shown = shownDocument && message == MessageKind::None;
    if (!shown) {
        thumbnails->clear();
    } else if (thumbnails->document() != view->document() && !awaitingFirstPaint) {
        thumbnails->showDocument(view->document(), view->pageCount(), view->pagePoints(0));
        thumbnails->setQuarterTurns(view->rotation() / 90);
        thumbnails->setCurrentPage(view->currentPage());
    }
    thumbnails->setVisible(shown && toolbar->thumbnailsAction()->isChecked());
}

ViewerPane::~ViewerPane() {
    // Stop the workers while the page view that takes their replies exists,
    // then the children, whose last signals (a field losing focus) still
    // reach d.
    delete d->find;
    delete d->printJob;
    d->printJob = nullptr;
    d->engine.reset();
    delete d->toolbar;
    delete d->splitter;
    delete d->findBar;
}

void ViewerPane::Navigate(const QString &location) {
    d->open(location, Private::Origin::Reader);
}

void ViewerPane::Private::open(const QString &location, Origin origin, const QString &password) {
    if (origin != Origin::History) {
        pendingPlace = {};
        keepPlaceFromSearch = false;
        const int current = history.current();
        // Loading the document of the current place again is no step.
        if (current < 0 || history.places()[current].location != location) {
            const ReadingPlace arriving{location, 0, 0};
            if (placePending)
                history.replaceCurrent(arriving); // the one before never came
            else
                history.jump(here(), arriving);
            placePending = true;
        }
        hitRun = origin == Origin::Hit;
        updateHistoryActions();
    }
    this->location = location;
    if (pendingDocument)
        engine->close(pendingDocument);
    // The document on screen stays until the new one is ready, but its own
    // first paint no longer counts as this Navigate() being done.
    awaitingFirstPaint = false;
    pendingDocument = engine->newDocumentId();
    pendingLocation = location;
    pendingWithPassword = !password.isEmpty();
    setLoading(true);
    engine::OpenRequest request;
    request.document = pendingDocument;
    request.path = localPath(location);
    request.password = password;
    // The engine draws the first page while its reply comes back; a reload
    // goes back to the reader's place instead.
    request.showFirstPage =
        !(shownDocument && message == MessageKind::None && shownLocation == location);
    request.firstPageWidth = request.showFirstPage ? view->openingPageWidth() : 0;
    engine->open(request);
}

// The password goes with one open request and is kept nowhere here.
void ViewerPane::Private::onPasswordEntered(const QString &password) {
    if (message != MessageKind::Password || (pendingDocument && pendingLocation != messageLocation))
        return; // the reader has moved on to another document meanwhile
    open(messageLocation, Origin::Reader, password);
}

void ViewerPane::Private::onOpened(const engine::OpenReply &reply) {
    if (reply.document != pendingDocument)
        return;
    pendingDocument = 0;
    const QString opened = pendingLocation;

    // The document printed goes away with the one on screen.
    if (printJob)
        printJob->abort();
    placePending = false;
    if (!reply.error.ok()) {
        pendingPlace = {};
        if (shownDocument)
            engine->close(shownDocument);
        shownDocument = 0;
        find->documentFailed(opened);
        outline->clear();
        updateOutlinePanel();
        shownLocation.clear();
        openFile.clear();
        title.clear();
        view->clear();
        message = messageKindFor(reply.error.kind);
        showMessage(message);
        if (message == MessageKind::Password && pendingWithPassword) {
            const MessageWords words = wrongPasswordWords(messageLocation);
            messageText = words.title + u'\n' + words.detail;
            messagePage->showWrongPassword(messageLocation);
        }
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
    if (pendingWithPassword)
        view->setFocus(); // from the password field, gone with the message page
    view->showDocument(reply.document, reply.pageCount, reply.firstPageSize, reload);
    if (reload)
        view->restoreState(state);
    keepPlaceFromSearch = false;
    if (pendingPlace.isValid() && pendingPlace.location == opened) {
        goToPlace(pendingPlace);
        keepPlaceFromSearch = true;
    }
    pendingPlace = {};
    updateDocumentActions(true);
    outline->clear();
    updateOutlinePanel();
    engine->requestOutline(reply.document);
    find->setReaderPage(view->currentPage());
    find->documentShown(opened, reply.path, reply.document);
    updateScopes();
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
    updateScopes();
    awaitingFirstPaint = false;
    updatePageField();
    updateZoomLabel();
    updateAccessibleName();
}

void ViewerPane::Private::updatePageField() {
    toolbar->setPageState(view->currentPage(),
                          message == MessageKind::None ? view->pageCount() : 0);
}

void ViewerPane::Private::updateZoomLabel() {
    const bool shown = view->pageCount() > 0 && message == MessageKind::None;
    toolbar->setZoom(shown ? view->zoom() : 0, view->zoomMode() == PageView::ZoomMode::FitWidth,
                     view->zoomMode() == PageView::ZoomMode::FitPage);
}

void ViewerPane::Private::updateAccessibleName() {
    const PaneDescription text =
        message != MessageKind::None ? describeMessage(message, messageLocation)
        : shownDocument ? describeDocument(openFile, title, view->currentPage(), view->pageCount(),
                                           view->pageText(view->currentPage()))
                        : describeEmptyPane();
    q->setAccessibleName(text.name);
    q->setAccessibleDescription(text.description);
    view->setAccessibleName(text.name);
    view->setAccessibleDescription(text.description);
}

void ViewerPane::Private::setLoading(bool loading) {
    toolbar->setLoading(loading);
}

void ViewerPane::Private::updateDocumentActions(bool enabled) {
    toolbar->setDocumentActionsEnabled(enabled);
}

// --- Finding ----------------------------------------------------------------

void ViewerPane::Private::startSearch() {
    findTimer->stop();
    keepPlaceFromSearch = false;
    find->search(findBar->text());
}

void ViewerPane::Private::stepHit(int direction) {
    keepPlaceFromSearch = false;
    if (findTimer->isActive())
        startSearch(); // typed but not yet searched: the first hit will show
    find->step(direction);
}

// The find bar, the marks on the pages and the results list show the
// session's hits.
void ViewerPane::Private::applyFind() {
    int current = -1;
    const QList<SearchHit> shown = find->shownHits(&current);
    QList<PageView::Highlight> marks;
    marks.reserve(shown.size());
    for (const SearchHit &hit : shown)
        marks.append({hit.page, hit.rects});
    view->setHighlights(marks, current);
    findBar->setCount(find->current(), int(find->hits().size()), find->isSearching(),
                      find->foundNoText());
    if (find->scope() != FindScope::Document)
        results->setCurrentHit(find->current());
    emit q->findStateChanged();
}

void ViewerPane::Private::updateScopes() {
    const SearchDocument *shown = find->shownCollectionDocument();
    findBar->setScopes(!find->documents().isEmpty(), shown ? shown->sectionCaption : QString());
    findBar->setScope(find->scope());
    updateResultsPanel();
}

void ViewerPane::Private::updateResultsPanel() {
    results->setVisible(find->scope() != FindScope::Document && resultsBegun &&
                        !findBar->isHidden());
}

void ViewerPane::Private::onOutline(const engine::OutlineReply &reply) {
    if (reply.document != shownDocument)
        return;
    outline->setEntries(reply.entries);
    decideOutline();
}

void ViewerPane::Private::decideOutline() {
    if (outline->hasEntries() && !outlineChoice) {
        if (!q->isVisible()) {
            // Measured once the pane has its width.
            outlineDecisionPending = true;
            toolbar->setOutlineShown(false);
        } else {
            outlineDecisionPending = false;
            // The engine does not report the document's page mode yet; a
            // document asking for its outline would pass true here.
            const bool documentAsks = false;
            toolbar->setOutlineShown(
                opensOutlineByItself(splitter->width(), outlineWidth, documentAsks));
        }
    }
    updateOutlinePanel();
}

void ViewerPane::Private::updateOutlinePanel() {
    const bool available = outline->hasEntries() && message == MessageKind::None;
    toolbar->setOutlineAvailable(available);
    if (outlineChoice)
        toolbar->setOutlineShown(*outlineChoice);
    const bool shown = available && toolbar->outlineAction()->isChecked();
    if (shown == !outline->isHidden())
        return;
    outline->setVisible(shown);
    if (shown) {
        const int rest = splitter->width() - splitter->handleWidth() - outlineWidth;
        splitter->setSizes({outlineWidth, std::max(1, rest)});
    }
}

// --- Back and forward -------------------------------------------------------

ReadingPlace ViewerPane::Private::here() const {
    // While the current place's document opens, the reader is there already.
    if (placePending && history.current() >= 0)
        return history.places()[history.current()];
    if (message != MessageKind::None)
        return {messageLocation, 0, 0};
    if (!shownDocument)
        return {};
    // Measured on screen: a page the view was just sent to counts from its
    // top in the view's state, which would lose the point a link leads to.
    const int page = view->state().page;
    const QRectF rect = view->pageRectOnScreen(page);
    const double offset = rect.height() > 0 && rect.top() < 0 ? -rect.top() / rect.height() : 0;
    return {shownLocation, page, offset};
}

void ViewerPane::Private::goToPlace(const ReadingPlace &place) {
    if (shownDocument && message == MessageKind::None && !pendingDocument &&
        place.location == shownLocation) {
        // The reader's zoom stays; only the place changes.
        PageView::ViewState state = view->state();
        state.page = place.page;
        state.pageOffset = place.offset;
        view->restoreState(state);
        return;
    }
    pendingPlace = place;
    placePending = true;
    open(place.location, Origin::History);
}

void ViewerPane::Private::recordMove(const std::function<void()> &move, bool hit) {
    const ReadingPlace before = here();
    move();
    const ReadingPlace after = here();
    if (!after.isValid() || after == before)
        return;
    if (hit && hitRun)
        history.replaceCurrent(after);
    else
        history.jump(before, after);
    hitRun = hit;
    keepPlaceFromSearch = false;
    updateHistoryActions();
}

void ViewerPane::Private::onReveal(int page, const QRectF &area) {
    if (keepPlaceFromSearch) {
        // The search going on in a document gone back to: its marks show,
        // the reader stays where they were.
        keepPlaceFromSearch = false;
        return;
    }
    recordMove(
        [&] {
            if (area.isNull())
                view->goToPage(page);
            else
                view->revealArea(page, area);
        },
        true);
}

void ViewerPane::Private::stepHistory(int direction) {
    hitRun = false;
    keepPlaceFromSearch = false;
    const ReadingPlace from = here();
    const ReadingPlace to = direction < 0 ? history.back(from) : history.forward(from);
    if (to.isValid())
        goToPlace(to);
    updateHistoryActions();
}

void ViewerPane::Private::updateHistoryActions() {
    toolbar->setHistory(history.canGoBack(), history.canGoForward());
}

// --- Full screen ------------------------------------------------------------

void ViewerPane::Private::setFullScreen(bool on) {
    toolbar->setFullScreenShown(on);
    if (on == fullScreen)
        return;
    fullScreen = on;
    auto *layout = static_cast<QVBoxLayout *>(q->layout());
    if (on) {
        // The toolbar floats over the pages when called, so that they keep
        // their room.
        layout->removeWidget(toolbar);
        toolbar->hide();
        toolbarZone->show();
        placeFloatingParts();
    } else {
        toolbarZone->hide();
        layout->insertWidget(0, toolbar);
        toolbar->show();
    }
    updateEscape();
    emit q->fullScreenChanged(on);
    if (q->isWindow()) {
        if (on)
            q->showFullScreen();
        else
            q->showNormal();
    }
    if (on && !q->isAncestorOf(QApplication::focusWidget()))
        view->setFocus();
}

void ViewerPane::Private::showFloatingToolbar(bool shown) {
    if (!fullScreen || shown == toolbar->isVisible())
        return;
    if (shown) {
        placeFloatingParts();
        toolbar->show();
        toolbar->raise();
    } else {
        toolbar->hide();
    }
}

void ViewerPane::Private::placeFloatingParts() {
    if (!fullScreen)
        return;
    toolbarZone->setGeometry(0, 0, q->width(), 3);
    toolbarZone->raise();
    toolbar->setGeometry(0, 0, q->width(), toolbar->sizeHint().height());
}

void ViewerPane::Private::updateEscape() {
    closeFindAction->setEnabled(!findBar->isHidden() || fullScreen);
}

// Escape closes the find bar first, then leaves full screen.
void ViewerPane::Private::escape() {
    if (!findBar->isHidden())
        q->closeFindBar();
    else if (fullScreen)
        setFullScreen(false);
}

void ViewerPane::Private::onLinkHovered(const engine::Link &link) {
    // Said once, in the line at the bottom; a tooltip would say it again.
    if (link.rect.isEmpty())
        overlays->hideLinkTarget();
    else
        overlays->showLinkTarget(linkDescription(link));
}

void ViewerPane::Private::onLinkActivated(const engine::Link &link) {
    const LinkDecision decision = decideLink(link);
    switch (decision.action) {
    case LinkDecision::Action::GoTo:
        recordMove([&] { view->goToPoint(decision.page, decision.target); });
        break;
    case LinkDecision::Action::Open:
        QDesktopServices::openUrl(decision.url);
        break;
    case LinkDecision::Action::Refuse:
        showNote(decision.note);
        break;
    }
}

void ViewerPane::Private::showNote(const QString &text) {
    overlays->showNote(text);
    emit q->noteShown(text);
}

void ViewerPane::Private::onPrintFinished(bool ok) {
    const int done = printJob ? printJob->pagesDone() : 0;
    const bool cancelled = printJob && printJob->isAborted();
    if (printJob) {
        printJob->deleteLater();
        printJob = nullptr;
    }
    printProgress->end();
    toolbar->printAction()->setEnabled(message == MessageKind::None && shownDocument);
    showNote(cancelled ? printCancelledNote() : printedNote(ok, done));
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

void ViewerPane::setSearchDocuments(const QList<SearchDocument> &documents) {
    d->find->setDocuments(documents);
    d->updateScopes();
}

ViewerPane::FindScope ViewerPane::findScope() const {
    return d->find->scope();
}

void ViewerPane::setFindScope(FindScope scope) {
    d->find->setScope(scope);
    d->updateScopes();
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
    return int(d->find->hits().size());
}

int ViewerPane::currentFindHit() const {
    return d->find->current();
}

QString ViewerPane::findCountText() const {
    return d->findBar->countText();
}

void ViewerPane::showFindBar() {
    d->findBar->show();
    d->updateEscape();
    d->findBar->focusField();
    // Marks come back for the words still in the field.
    if (d->find->query() != d->findBar->text())
        d->startSearch();
    d->updateResultsPanel();
}

void ViewerPane::closeFindBar() {
    const bool hadFocus = d->findBar->isAncestorOf(QApplication::focusWidget());
    d->findTimer->stop();
    d->find->stop();
    d->findBar->hide();
    d->updateEscape();
    d->hitRun = false; // the next search's hits are a step of their own
    d->updateResultsPanel();
    if (hadFocus)
        d->view->setFocus();
}

void ViewerPane::find(const QString &text) {
    if (!d->findBar->isVisible()) {
        d->findBar->show();
        d->updateEscape();
    }
    d->findBar->setText(text);
    d->startSearch();
    d->updateResultsPanel();
}

void ViewerPane::findNext() {
    d->stepHit(+1);
}

void ViewerPane::findPrevious() {
    d->stepHit(-1);
}

void ViewerPane::showHits(const QList<SearchHit> &hits, int current) {
    d->keepPlaceFromSearch = false;
    d->find->setHits(hits, current);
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
    return d->outline->hasEntries() && d->message == MessageKind::None;
}

bool ViewerPane::isOutlineVisible() const {
    return d->outline->isVisible();
}

void ViewerPane::setOutlineVisible(bool visible) {
    d->outlineChoice = visible;
    d->outlineDecisionPending = false;
    d->updateOutlinePanel();
}

int ViewerPane::outlineWidth() const {
    return d->outlineWidth;
}

bool ViewerPane::canGoBack() const {
    return d->history.canGoBack();
}

bool ViewerPane::canGoForward() const {
    return d->history.canGoForward();
}

void ViewerPane::goBack() {
    d->stepHistory(-1);
}

void ViewerPane::goForward() {
    d->stepHistory(+1);
}

bool ViewerPane::isFullScreen() const {
    return d->fullScreen;
}

void ViewerPane::setFullScreen(bool on) {
    d->setFullScreen(on);
}

bool ViewerPane::eventFilter(QObject *watched, QEvent *event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::BackButton || mouse->button() == Qt::ForwardButton) {
            d->stepHistory(mouse->button() == Qt::BackButton ? -1 : +1);
            return true;
        }
        break;
    }
    case QEvent::Enter:
        if (watched == d->toolbarZone)
            d->showFloatingToolbar(true);
        break;
    case QEvent::Leave:
        if (watched == d->toolbar && !d->toolbar->isAncestorOf(QApplication::focusWidget()))
            d->showFloatingToolbar(false);
        break;
    case QEvent::MouseMove:
        // The pointer back on the pages below the floating toolbar.
        if (d->fullScreen && d->toolbar->isVisible() && watched->isWidgetType()) {
            auto *widget = static_cast<QWidget *>(watched);
            const QPoint at =
                widget->mapTo(this, static_cast<QMouseEvent *>(event)->position().toPoint());
            if (widget != d->toolbar && !d->toolbar->isAncestorOf(widget) &&
                at.y() > d->toolbar->height() &&
                !d->toolbar->isAncestorOf(QApplication::focusWidget()))
                d->showFloatingToolbar(false);
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void ViewerPane::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    d->placeFloatingParts();
}

void ViewerPane::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (d->outlineDecisionPending)
        d->decideOutline();
}

bool ViewerPane::isDarkPages() const {
    return d->view->isDark();
}

void ViewerPane::setDarkPages(bool dark) {
    QAction *toggle = d->toolbar->darkAction();
    if (toggle->isChecked() != dark)
        toggle->setChecked(dark);
    d->view->setDark(dark);
}

int ViewerPane::rotation() const {
    return d->view->rotation();
}

void ViewerPane::rotateLeft() {
    d->view->rotate(-1);
}

void ViewerPane::rotateRight() {
    d->view->rotate(+1);
}

bool ViewerPane::isThumbnailsVisible() const {
    return d->thumbnails->isVisible();
}

void ViewerPane::setThumbnailsVisible(bool visible) {
    d->toolbar->thumbnailsAction()->setChecked(visible); // comes back through toggled
}

QString ViewerPane::noteText() const {
    return d->overlays->noteText();
}

bool ViewerPane::print(QPrinter *printer, int fromPage, int toPage) {
    if (!printer || d->printJob || !d->shownDocument || d->message != MessageKind::None)
        return false;
    // A printer that cannot make copies itself gets them one after another.
    const int copies = printer->supportsMultipleCopies() ? 1 : printer->copyCount();
    const QList<int> pages =
        printPages(d->view->pageCount(), fromPage, toPage, copies, printer->collateCopies());
    if (pages.isEmpty())
        return false;
    d->printJob = new PrintJob(d->engine.get(), d->shownDocument, printer, pages, this);
    connect(d->printJob, &PrintJob::finished, this, [this](bool ok) { d->onPrintFinished(ok); });
    if (!d->printJob->start()) {
        delete d->printJob;
        d->printJob = nullptr;
        return false;
    }
    d->toolbar->printAction()->setEnabled(false);
    d->printProgress->begin(int(pages.size()));
    connect(d->printJob, &PrintJob::progress, d->printProgress, &PrintProgress::setProgress);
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
        d->showNote(printNotStartedNote());
}

} // namespace viewer
