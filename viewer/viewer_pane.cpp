/*
 * Joins the engine, the page view, the toolbar, the find parts, the outline and the page pictures
 * into one widget, and carries a document from request to screen. open() gives each request an id
 * of its own and onOpened() accepts only the reply with the pending id, then shows either the
 * pages or a message; onFirstPagePainted() ends the loading. PaneState holds what is asked for,
 * shown and failed, and the toolbar, labels and accessible texts are refreshed from it after each
 * change. Most public methods pass straight on to the part concerned.
 */
#include "viewer/viewer_pane.h"

#include "viewer/engine/document_engine.h"
#include "viewer/find/find_bar.h"
#include "viewer/find/find_session.h"
#include "viewer/focus_frame.h"
#include "viewer/link_policy.h"
#include "viewer/message_page.h"
#include "viewer/outline_panel.h"
#include "viewer/page/page_view.h"
#include "viewer/page/thumbnail_strip.h"
#include "viewer/pane_description.h"
#include "viewer/pane_find.h"
#include "viewer/pane_full_screen.h"
#include "viewer/pane_overlays.h"
#include "viewer/pane_pictures.h"
#include "viewer/pane_printing.h"
#include "viewer/pane_state.h"
#include "viewer/pane_toolbar.h"
#include "viewer/reader_words.h"
#include "viewer/reading_places.h"

#include <QAction>
#include <QDesktopServices>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSplitter>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>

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

// The widgets and helpers below are plain pointers owned through their Qt parents, except where
// ~ViewerPane() deletes them earlier. They are null until build() has run, so nothing may use them
// before that.
struct ViewerPane::Private {
    Private(ViewerPane *pane, std::unique_ptr<engine::DocumentEngine> engine);

    // Who asked for a document: the reader (through Navigate()), the find
    // session for a hit, or a step back or forward.
    enum class Origin { Reader, Hit, History };

    void build();
    void connectParts();
    void connectFind();
    void buildPagePictures();
    void updateThumbnails();

    // The password, when given, goes with this one request only.
    void open(const QString &location, Origin origin, const QString &password = {});
    void onPasswordEntered(const QString &password);
    void onOpened(const engine::OpenReply &reply);
    void onFirstPagePainted();
    // Expects state.message to be set already and pendingLocation to be still that of the failed
    // request.
    void showMessage(MessageKind kind);
    void updatePageField();
    void updateZoomLabel();
    void updateAccessibleName();
    // The panel learns whether pages or a message are in front, so this has to run after a change
    // of state.message or of the entries.
    void updateOutline() { outline->update(state.message == MessageKind::None); }

    void setFullScreen(bool on);
    void updateEscape();
    void escape();

    void onLinkHovered(const engine::Link &link);
    void onLinkActivated(const engine::Link &link);
    void showNote(const QString &text);

    ViewerPane *const q;
    // Declared first, so that it is destroyed last: its workers are stopped
    // before the widgets that receive its replies go away.
    std::unique_ptr<engine::DocumentEngine> engine;
    // PanePrinting and ReadingPlaces are given its address in build() and so read the same state
    // as the pane.
    PaneState state;

    PaneToolBar *toolbar = nullptr;
    QSplitter *splitter = nullptr; // the bookmarks beside the pages
    OutlinePanel *outline = nullptr;
    QStackedWidget *stack = nullptr; // the pages or the message page
    FocusFrame *pageFrame = nullptr; // around the stack, marking the pages' focus
    PageView *view = nullptr;
    MessagePage *messagePage = nullptr;
    PaneOverlays *overlays = nullptr;
    PanePictures *pictures = nullptr; // beside the pages, when the reader wants them

    PaneFind *find = nullptr;
    PanePrinting *printing = nullptr;
    ReadingPlaces *places = nullptr;
    PaneFullScreen *fullScreen = nullptr;
};

ViewerPane::Private::Private(ViewerPane *pane, std::unique_ptr<engine::DocumentEngine> engine)
    : q(pane)
    , engine(std::move(engine)) {}

ViewerPane::ViewerPane(QWidget *parent)
    : ViewerPane(engine::createProcessEngine(), parent) {}

// The order matters: build() makes the parts, and the two connect steps dereference them. The
// calls after that bring the toolbar and the accessible texts to the state of an empty pane.
ViewerPane::ViewerPane(std::unique_ptr<engine::DocumentEngine> engine, QWidget *parent)
    : QWidget(parent)
    , d(std::make_unique<Private>(this, std::move(engine))) {
    d->build();
    d->connectParts();
    d->connectFind();
    d->toolbar->setLoading(false);
    d->toolbar->setDocumentActionsEnabled(false);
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
    // Dragging the handle cannot squeeze the bookmarks or the pages down to nothing.
    splitter->setChildrenCollapsible(false);
    outline = new OutlinePanel(splitter);
    // Stays hidden until a document's outline has come and the panel has decided about it.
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
    // When the pane grows, the extra width goes to the pages and the bookmarks keep theirs.
    splitter->setStretchFactor(1, 1);
    overlays = new PaneOverlays(stack);
    printing = new PanePrinting(engine.get(), &state, stack, q);
    find = new PaneFind(engine.get(), view, splitter, q);
    buildPagePictures(); // before the focus order: it moves the pages
    places = new ReadingPlaces(&state, view, q);
    fullScreen = new PaneFullScreen(q, toolbar, view);

    auto *layout = new QVBoxLayout(q);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolbar);
    // The find part was given the splitter, and its area is what goes into the layout, so that the
    // results can stand with the pages. It takes the spare height; the toolbar and the find bar
    // keep their own.
    layout->addWidget(find->area(), 1);
    layout->addWidget(find->bar());
    // Focus given to the pane lands on the pages, so their keys work at once and a host need not
    // know the inner widgets.
    q->setFocusProxy(view);
    // Tab goes from the pages to the bookmarks, the page field and the find
    // bar, then on out of the pane.
    QWidget::setTabOrder(view, outline);
    QWidget::setTabOrder(outline, toolbar->pageField());
    QWidget::setTabOrder(toolbar->pageField(), find->bar()->edit());

    // The mouse's back and forward buttons wherever the pointer is in the
    // pane; the toolbar's comings and goings in full screen.
    const QList<QWidget *> parts = q->findChildren<QWidget *>();
    for (QWidget *part : parts) {
        part->installEventFilter(q);
        fullScreen->watch(part);
    }
}

void ViewerPane::Private::connectParts() {
    connect(engine.get(), &engine::DocumentEngine::opened, q,
            [this](const engine::OpenReply &reply) { onOpened(reply); });
    connect(engine.get(), &engine::DocumentEngine::outlineReady, q,
            [this](const engine::OutlineReply &reply) {
                // The outline is asked for separately from the opening, so its reply may come when
                // another document is already on screen.
                if (reply.document != state.shownDocument)
                    return;
                outline->setEntries(reply.entries);
                // In a pane that is not visible yet the decision can remain pending; showEvent()
                // then makes it.
                outline->decide(q->isVisible());
                updateOutline();
            });

    connect(view, &PageView::firstPagePainted, q, [this] { onFirstPagePainted(); });
    connect(view, &PageView::currentPageChanged, q, [this](int page) {
        // The find session follows the reader's page, and the accessible text names it, so both
        // are told before the signal goes out to the host.
        find->session()->setReaderPage(page);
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
    // The accessible description includes the text of the current page, which may arrive after the
    // page itself is shown.
    connect(view, &PageView::pageTextChanged, q, [this] { updateAccessibleName(); });

    connect(toolbar, &PaneToolBar::pageEntered, q, [this](int page) {
        // The jump is made inside places->move(), as are those from bookmarks and links, so that
        // the reading places know of it. The public goToPage() moves the view without that.
        places->move([&] { view->goToPage(page); });
        // The focus was in the page field; this gives the keys back to the pages.
        view->setFocus();
    });
    connect(toolbar->backAction(), &QAction::triggered, q, &ViewerPane::goBack);
    connect(toolbar->forwardAction(), &QAction::triggered, q, &ViewerPane::goForward);
    // Toggled from the actual state, not from the action's check mark, which setFullScreen() sets
    // in its turn.
    connect(toolbar->fullScreenAction(), &QAction::triggered, q,
            [this] { setFullScreen(!fullScreen->isOn()); });
    connect(toolbar->zoomOutAction(), &QAction::triggered, q, &ViewerPane::zoomOut);
    connect(toolbar->zoomInAction(), &QAction::triggered, q, &ViewerPane::zoomIn);
    connect(toolbar->fitWidthAction(), &QAction::triggered, q, &ViewerPane::fitWidth);
    connect(toolbar->fitPageAction(), &QAction::triggered, q, &ViewerPane::fitPage);
    connect(toolbar->printAction(), &QAction::triggered, q, &ViewerPane::printWithDialog);
    connect(toolbar->darkAction(), &QAction::toggled, q, &ViewerPane::setDarkPages);
    connect(toolbar->outlineAction(), &QAction::toggled, q, &ViewerPane::setOutlineVisible);

    connect(outline, &OutlinePanel::placeChosen, q, [this](int page, QPointF target) {
        places->move([&] { view->goToPoint(page, target); });
    });
    // The panel decides whether there is a button to offer and whether it is down; the toolbar
    // only shows it.
    connect(outline, &OutlinePanel::buttonChanged, q, [this](bool available, bool checked) {
        toolbar->setOutlineAvailable(available);
        toolbar->setOutlineShown(checked);
    });
    connect(splitter, &QSplitter::splitterMoved, outline, &OutlinePanel::rememberWidth);
    // The program failed, not the file: the reader may try it again.
    connect(messagePage, &MessagePage::retryRequested, q,
            [this] { q->Navigate(state.messageLocation); });
    connect(messagePage, &MessagePage::passwordEntered, q,
            [this](const QString &password) { onPasswordEntered(password); });

    // A step to a place in another document comes back here as a request. Origin::History keeps
    // open() from reporting it to the places as a new arrival.
    connect(places, &ReadingPlaces::openRequested, q,
            [this](const QString &location) { open(location, Origin::History); });
    connect(places, &ReadingPlaces::historyChanged, toolbar, &PaneToolBar::setHistory);
    connect(fullScreen, &PaneFullScreen::changed, q, [this](bool on) {
        updateEscape();
        emit q->fullScreenChanged(on);
    });
    // One print job at a time from the toolbar: the action is off from the start of a job to its
    // end.
    connect(printing, &PanePrinting::started, q,
            [this] { toolbar->printAction()->setEnabled(false); });
    connect(printing, &PanePrinting::finished, q, [this](bool ok, const QString &note) {
        // The document may have given way to a message during the job, so the action does not
        // simply come back on.
        toolbar->printAction()->setEnabled(state.showsDocument());
        showNote(note);
        emit q->printFinished(ok);
    });
    connect(printing, &PanePrinting::refused, q, [this](const QString &note) { showNote(note); });
}

void ViewerPane::Private::connectFind() {
    // Ctrl+F finds in the document, Ctrl+Shift+F in the whole collection.
    connect(toolbar->findAction(), &QAction::triggered, q, [this] {
        // The scope is set before the bar is shown, so the bar opens with the right one even if
        // the last search went through the collection.
        q->setFindScope(FindScope::Document);
        q->showFindBar();
    });
    connect(toolbar->collectionFindAction(), &QAction::triggered, q,
            &ViewerPane::showCollectionFind);
    connect(toolbar->findNextAction(), &QAction::triggered, q, &ViewerPane::findNext);
    connect(toolbar->findPreviousAction(), &QAction::triggered, q, &ViewerPane::findPrevious);
    // The same path as Escape: with the bar already closed this leaves full screen.
    connect(toolbar->closeFindAction(), &QAction::triggered, q, [this] { escape(); });

    connect(find, &PaneFind::changed, q, &ViewerPane::findStateChanged);
    connect(find, &PaneFind::readerSearched, places, &ReadingPlaces::releaseFromSearch);
    connect(find, &PaneFind::barShownChanged, q, [this](bool shown) {
        updateEscape();
        // Closing the bar ends the run of hits in the reading places, while opening it leaves them
        // alone.
        if (!shown)
            places->endHitRun();
    });
    FindSession *session = find->session();
    connect(session, &FindSession::revealRequested, places, &ReadingPlaces::reveal);
    connect(session, &FindSession::documentRequested, q, [this](const QString &location) {
        // Stepping through several hits of one document that is still opening must not start it
        // anew each time. The location alone does not tell, because pendingLocation keeps its
        // value after the reply; a nonzero pendingDocument shows that the request is still out.
        if (location != state.pendingLocation || !state.pendingDocument)
            open(location, Origin::Hit);
    });
}

// The strip of page pictures beside the pages and the keys that turn them.
void ViewerPane::Private::buildPagePictures() {
    // It takes both the frame around the pages and the splitter, because it puts the strip beside
    // the pages, within the place they had.
    pictures =
        new PanePictures(engine.get(), view, pageFrame, splitter, toolbar->thumbnailsAction());
    connect(toolbar->thumbnailsAction(), &QAction::toggled, q, [this] { updateThumbnails(); });
    connect(q, &ViewerPane::messageShown, q, [this] { updateThumbnails(); });
    // After the first page is on screen: the pictures wait for it.
    connect(view, &PageView::firstPagePainted, q, [this] { updateThumbnails(); });
    // Goes by the public goToPage(), so choosing a picture is not put through places->move().
    connect(pictures, &PanePictures::pageChosen, q, &ViewerPane::goToPage);
    connect(toolbar->rotateLeftAction(), &QAction::triggered, q, &ViewerPane::rotateLeft);
    connect(toolbar->rotateRightAction(), &QAction::triggered, q, &ViewerPane::rotateRight);
}

void ViewerPane::Private::updateThumbnails() {
    pictures->update(state.showsDocument(), state.awaitingFirstPaint);
}

// The order of these steps is essential. Members are destroyed before the QWidget base deletes its
// children, so children left to the base would send their last signals to a d that is gone. The
// find session and the printing were given the engine and go before it; the widgets follow. A
// deleted child leaves its parent's list, so nothing is deleted twice.
ViewerPane::~ViewerPane() {
    // Stop the workers while the page view that takes their replies exists,
    // then the children, whose last signals (a field losing focus) still
    // reach d.
    delete d->find->session();
    delete d->printing;
    d->printing = nullptr;
    d->engine.reset();
    delete d->toolbar;
    delete d->splitter;
    delete d->find->bar();
}

void ViewerPane::Navigate(const QString &location) {
    d->open(location, Private::Origin::Reader);
}

void ViewerPane::Private::open(const QString &location, Origin origin, const QString &password) {
    // A history step comes from the places themselves. Other requests are reported to them, with a
    // hit marked as such so that it can be told from the reader's own choice.
    if (origin != Origin::History)
        places->arrive(location, origin == Origin::Hit);
    // Changes at once, so location() tells what was last asked for, while shownLocation still
    // names the document on screen.
    state.location = location;
    // An unanswered request is given up. Should its reply come all the same, its id no longer
    // matches and onOpened() drops it.
    if (state.pendingDocument)
        engine->close(state.pendingDocument);
    // The document on screen stays until the new one is ready, but its own
    // first paint no longer counts as this Navigate() being done.
    state.awaitingFirstPaint = false;
    state.pendingDocument = engine->newDocumentId();
    state.pendingLocation = location;
    // Just the fact is remembered, not the password: onOpened() needs it to tell a wrong password
    // from a missing one.
    state.pendingWithPassword = !password.isEmpty();
    toolbar->setLoading(true);
    engine::OpenRequest request;
    request.document = state.pendingDocument;
    request.path = localPath(location);
    request.password = password;
    // The engine draws the first page while its reply comes back; a reload
    // goes back to the reader's place instead.
    request.showFirstPage = !(state.showsDocument() && state.shownLocation == location);
    request.firstPageWidth = request.showFirstPage ? view->openingPageWidth() : 0;
    engine->open(request);
}

// The password goes with one open request and is kept nowhere here.
void ViewerPane::Private::onPasswordEntered(const QString &password) {
    // A password for the message on screen is still accepted while the same location is pending:
    // open() then closes that request and sends one with the new password.
    if (state.message != MessageKind::Password ||
        (state.pendingDocument && state.pendingLocation != state.messageLocation))
        return; // the reader has moved on to another document meanwhile
    open(state.messageLocation, Origin::Reader, password);
}

void ViewerPane::Private::onOpened(const engine::OpenReply &reply) {
    // The reply to a request that has since been replaced; acting on it would put the wrong
    // document on screen.
    if (reply.document != state.pendingDocument)
        return;
    // From here on the request counts as answered. pendingLocation and pendingWithPassword keep
    // their values, since showMessage() and the password branches below still read them.
    state.pendingDocument = 0;
    const QString opened = state.pendingLocation;

    // The document printed goes away with the one on screen.
    printing->abort();
    // Done for success and failure alike, while the view still holds the old document and its
    // position.
    places->settle();
    if (!reply.error.ok()) {
        places->dropPending();
        // A failed opening also ends the document on screen: the message takes its place, and the
        // state is emptied so that nothing still speaks of the old file.
        if (state.shownDocument)
            engine->close(state.shownDocument);
        state.shownDocument = 0;
        find->session()->documentFailed(opened);
        outline->clear();
        updateOutline();
        state.shownLocation.clear();
        state.openFile.clear();
        state.title.clear();
        view->clear();
        // Set before showMessage(), whose updates of the page field, the zoom and the accessible
        // name read it.
        state.message = messageKindFor(reply.error.kind);
        showMessage(state.message);
        // Asking for a password after one was sent means it was wrong. The plain message set by
        // showMessage() is then replaced by words that say so; a first request without a password
        // keeps the plain one.
        if (state.message == MessageKind::Password && state.pendingWithPassword) {
            const MessageWords words = wrongPasswordWords(state.messageLocation);
            state.messageText = words.title + u'\n' + words.detail;
            messagePage->showWrongPassword(state.messageLocation);
        }
        // No first paint will follow a message, so the loading ends here.
        toolbar->setLoading(false);
        // Sent last, when the state, the message page and the toolbar agree, as a listener may
        // query the pane or navigate again.
        emit q->messageShown(opened, state.message);
        return;
    }

    // Both values must be taken before the lines below: shownLocation is about to be overwritten,
    // and showDocument() replaces the position held by the view.
    const bool reload = state.showsDocument() && state.shownLocation == opened;
    const PageView::ViewState viewState = view->state();
    if (state.shownDocument)
        engine->close(state.shownDocument);
    // The new id is in place before the outline is requested, since the outline reply is compared
    // with it.
    state.shownDocument = reply.document;
    state.shownLocation = opened;
    state.openFile = reply.path;
    state.title = reply.title;
    state.message = MessageKind::None;
    state.messageText.clear();
    stack->setCurrentWidget(view);
    if (state.pendingWithPassword)
        view->setFocus(); // from the password field, gone with the message page
    view->showDocument(reply.document, reply.pageCount, reply.firstPageSize, reload);
    // Only after showDocument(), as the position refers to pages that the view must already have.
    if (reload)
        view->restoreState(viewState);
    places->documentShown(opened);
    toolbar->setDocumentActionsEnabled(true);
    // The old bookmarks go at once. The new ones come with outlineReady, so in between the panel
    // has none.
    outline->clear();
    updateOutline();
    engine->requestOutline(reply.document);
    // The session knows the page the reader starts from before it hears of the document, so a
    // search begun by documentShown() can start there.
    find->session()->setReaderPage(view->currentPage());
    find->session()->documentShown(opened, reply.path, reply.document);
    find->updateScopes();
    // Ready, but not painted yet: isLoading() stays true and the toolbar keeps its loading state
    // until onFirstPagePainted().
    state.awaitingFirstPaint = true;
    updatePageField();
    updateZoomLabel();
    updateAccessibleName();
}

void ViewerPane::Private::onFirstPagePainted() {
    // Lets through one paint for each opened document. A late paint of the old document is stopped
    // too, because open() has cleared the flag.
    if (!state.awaitingFirstPaint)
        return;
    state.awaitingFirstPaint = false;
    // While a further document is on its way, the toolbar goes on showing the loading.
    if (!state.pendingDocument)
        toolbar->setLoading(false);
    // The flag is already down here, so with nothing else pending a listener sees isLoading() as
    // false.
    emit q->firstPagePainted();
    emit q->documentShown(state.shownLocation);
}

void ViewerPane::Private::showMessage(MessageKind kind) {
    // Kept apart from pendingLocation, because retrying and entering a password refer to the
    // message on screen even after another document has been asked for.
    state.messageLocation = state.pendingLocation;
    const MessageWords words = messageWords(kind, state.messageLocation);
    state.messageText = words.title + u'\n' + words.detail;
    messagePage->setMessage(kind, state.messageLocation);
    stack->setCurrentWidget(messagePage);
    toolbar->setDocumentActionsEnabled(false);
    find->updateScopes();
    // The document whose paint was awaited is no longer to be seen, and isLoading() must not hang
    // on it.
    state.awaitingFirstPaint = false;
    updatePageField();
    updateZoomLabel();
    updateAccessibleName();
}

void ViewerPane::Private::updatePageField() {
    // Behind a message the count is given as 0, in line with pageCount(), so the field offers no
    // pages to go to.
    toolbar->setPageState(view->currentPage(),
                          state.message == MessageKind::None ? view->pageCount() : 0);
}

void ViewerPane::Private::updateZoomLabel() {
    const bool shown = view->pageCount() > 0 && state.message == MessageKind::None;
    // A zoom of 0 stands for nothing shown. The fit modes are passed on in any case, since they
    // hold for the next document too.
    toolbar->setZoom(shown ? view->zoom() : 0, view->zoomMode() == PageView::ZoomMode::FitWidth,
                     view->zoomMode() == PageView::ZoomMode::FitPage);
}

void ViewerPane::Private::updateAccessibleName() {
    // A message wins over a document, and a pane with neither describes itself as empty.
    const PaneDescription text =
        state.message != MessageKind::None ? describeMessage(state.message, state.messageLocation)
        : state.shownDocument
            ? describeDocument(state.openFile, state.title, view->currentPage(), view->pageCount(),
                               view->pageText(view->currentPage()))
            : describeEmptyPane();
    q->setAccessibleName(text.name);
    q->setAccessibleDescription(text.description);
    // The view gets the same texts as the pane: it is the focus proxy, so it is the widget a
    // screen reader meets.
    view->setAccessibleName(text.name);
    view->setAccessibleDescription(text.description);
}

void ViewerPane::Private::setFullScreen(bool on) {
    // The toolbar is set here for the button, F-key and Escape paths alike; the changed signal
    // from fullScreen then updates the Escape action and tells the host.
    toolbar->setFullScreenShown(on);
    fullScreen->set(on);
}

void ViewerPane::Private::updateEscape() {
    // Enabled just while there is something to close. A disabled action's shortcut does not fire,
    // which leaves the key to others the rest of the time.
    toolbar->closeFindAction()->setEnabled(find->isBarOpen() || fullScreen->isOn());
}

// Escape closes the find bar first, then leaves full screen.
void ViewerPane::Private::escape() {
    if (find->isBarOpen())
        q->closeFindBar();
    else if (fullScreen->isOn())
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
    // The decision is made in one place and merely carried out here: a jump within the document, a
    // URL handed to the system, or a note telling why the link is not followed.
    const LinkDecision decision = decideLink(link);
    switch (decision.action) {
    case LinkDecision::Action::GoTo:
        places->move([&] { view->goToPoint(decision.page, decision.target); });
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
    // The overlay shows the note to the reader; the signal gives the host the same text, for
    // refused links and for printing.
    overlays->showNote(text);
    emit q->noteShown(text);
}

QString ViewerPane::location() const {
    return d->state.location;
}

QString ViewerPane::openFile() const {
    return d->state.openFile;
}

bool ViewerPane::isLoading() const {
    // Loading has two stages: waiting for the engine's reply, then for the first paint. Between
    // them the pending id is already 0, so both must be looked at.
    return d->state.pendingDocument != 0 || d->state.awaitingFirstPaint;
}

MessageKind ViewerPane::message() const {
    return d->state.message;
}

QString ViewerPane::messageText() const {
    return d->state.messageText;
}

int ViewerPane::pageCount() const {
    // The count of what the reader can see: 0 whenever a message is in front, whatever the view
    // holds.
    return d->state.message == MessageKind::None ? d->view->pageCount() : 0;
}

int ViewerPane::currentPage() const {
    return d->view->currentPage();
}

QString ViewerPane::documentTitle() const {
    return d->state.title;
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
    // Moves the view directly, outside places->move(), unlike a page typed into the toolbar's
    // field.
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
}

ViewerPane::FindScope ViewerPane::findScope() const {
    return d->find->session()->scope();
}

void ViewerPane::setFindScope(FindScope scope) {
    d->find->setScope(scope);
}

void ViewerPane::showCollectionFind() {
    // The scope first, then the bar, as with the find action for a single document.
    setFindScope(FindScope::All);
    showFindBar();
}

bool ViewerPane::isFindBarVisible() const {
    return d->find->bar()->isVisible();
}

QString ViewerPane::findText() const {
    return d->find->bar()->text();
}

int ViewerPane::findHitCount() const {
    return int(d->find->session()->hits().size());
}

int ViewerPane::currentFindHit() const {
    return d->find->session()->current();
}

QString ViewerPane::findCountText() const {
    return d->find->bar()->countText();
}

void ViewerPane::showFindBar() {
    d->find->showBar();
}

void ViewerPane::closeFindBar() {
    d->find->closeBar();
}

void ViewerPane::find(const QString &text) {
    d->find->find(text);
}

void ViewerPane::findNext() {
    d->find->step(+1);
}

void ViewerPane::findPrevious() {
    d->find->step(-1);
}

void ViewerPane::showHits(const QList<SearchHit> &hits, int current) {
    d->find->showHits(hits, current);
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
    // Entries do not count while a message covers the pages they lead to.
    return d->outline->hasEntries() && d->state.message == MessageKind::None;
}

bool ViewerPane::isOutlineVisible() const {
    // Real visibility: false as long as the pane itself is hidden, even if the reader has chosen
    // to have the bookmarks.
    return d->outline->isVisible();
}

void ViewerPane::setOutlineVisible(bool visible) {
    // The choice is recorded in the panel first; updateOutline() then applies it together with
    // whether pages are in front.
    d->outline->choose(visible);
    d->updateOutline();
}

int ViewerPane::outlineWidth() const {
    return d->outline->rememberedWidth();
}

bool ViewerPane::canGoBack() const {
    return d->places->canGoBack();
}

bool ViewerPane::canGoForward() const {
    return d->places->canGoForward();
}

void ViewerPane::goBack() {
    // The step may lead to another document. It then returns through openRequested as a
    // Private::open(), so the new place is not reached by the time this method ends.
    d->places->step(-1);
}

void ViewerPane::goForward() {
    d->places->step(+1);
}

bool ViewerPane::isFullScreen() const {
    return d->fullScreen->isOn();
}

void ViewerPane::setFullScreen(bool on) {
    d->setFullScreen(on);
}

bool ViewerPane::eventFilter(QObject *watched, QEvent *event) {
    // The mouse's back and forward buttons wherever the pointer is.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::BackButton || mouse->button() == Qt::ForwardButton) {
            d->places->step(mouse->button() == Qt::BackButton ? -1 : +1);
            // Swallowed here, so the widget under the pointer does not take the button for a click
            // of its own.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ViewerPane::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // After the base class, when the pane has its new size, so the parts placed by hand in full
    // screen follow it.
    d->fullScreen->place();
}

void ViewerPane::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // The outline may have come while the pane was hidden. The decision is made now, once; later
    // shows find none pending and leave the reader's choice alone.
    if (d->outline->isDecisionPending()) {
        d->outline->decide(isVisible());
        d->updateOutline();
    }
}

bool ViewerPane::isDarkPages() const {
    return d->view->isDark();
}

void ViewerPane::setDarkPages(bool dark) {
    QAction *toggle = d->toolbar->darkAction();
    // Keeps the button in step when the call comes from the host. setChecked() emits toggled,
    // which calls this method again; by then the check mark agrees and it goes no further.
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
    return d->pictures->strip()->isVisible();
}

void ViewerPane::setThumbnailsVisible(bool visible) {
    // The action holds the wish, and its toggled signal runs updateThumbnails(). A value it
    // already has sends no signal, so nothing happens.
    d->toolbar->thumbnailsAction()->setChecked(visible); // comes back through toggled
}

QString ViewerPane::noteText() const {
    return d->overlays->noteText();
}

bool ViewerPane::print(QPrinter *printer, int fromPage, int toPage) {
    // The page count comes from the view, so the range is judged against the document on screen.
    return d->printing->print(printer, d->view->pageCount(), fromPage, toPage);
}

bool ViewerPane::isPrinting() const {
    return d->printing->isPrinting();
}

void ViewerPane::printWithDialog() {
    d->printing->printWithDialog(d->view->pageCount(), d->view->currentPage());
}

} // namespace viewer
