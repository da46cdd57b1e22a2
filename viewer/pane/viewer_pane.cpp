// SPDX-License-Identifier: AGPL-3.0-or-later
#include "viewer/viewer_pane.h"
#include "viewer/pane/viewer_pane_private.h"

#include "viewer/document/pane_document.h"
#include "viewer/engine/document_engine.h"
#include "viewer/find/find_bar.h"
#include "viewer/find/find_session.h"
#include "viewer/find/pane_find.h"
#include "viewer/find/search_results_panel.h"
#include "viewer/navigation/link_policy.h"
#include "viewer/navigation/outline_panel.h"
#include "viewer/page/page_view.h"
#include "viewer/pane/focus_frame.h"
#include "viewer/pane/message_page.h"
#include "viewer/pane/pane_description.h"
#include "viewer/pane/pane_full_screen.h"
#include "viewer/pane/pane_overlays.h"
#include "viewer/pane/pane_toolbar.h"
#include "viewer/print/pane_combined.h"
#include "viewer/print/pane_printing.h"
#include "viewer/thumbnails/pane_thumbnails.h"
#include "viewer/words/reader_words.h"

#include <QAction>
#include <QDesktopServices>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWindow>

#include <functional>

using namespace Qt::StringLiterals;

namespace viewer {

namespace {

// Runs once, when the window is first exposed, before it paints.
class FirstExpose : public QObject {
public:
    FirstExpose(QWindow *window, std::function<void()> run)
        : QObject(window)
        , run_(std::move(run)) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Expose && static_cast<QWindow *>(watched)->isExposed()) {
            watched->removeEventFilter(this);
            deleteLater();
            run_();
        }
        return false;
    }

private:
    const std::function<void()> run_;
};

} // namespace

ViewerPane::Private::Private(ViewerPane *pane, std::shared_ptr<engine::DocumentEngine> engine)
    : q(pane)
    , engine(std::move(engine))
    , document(new PaneDocument(this->engine.get(), pane))
    , state(document->state())
    , model(new DocumentModel(&state, pane)) {}

ViewerPane::ViewerPane(QWidget *parent)
    : ViewerPane(engine::createProcessEngine(), parent) {}

ViewerPane::ViewerPane(std::unique_ptr<engine::DocumentEngine> engine, QWidget *parent)
    : ViewerPane(std::shared_ptr<engine::DocumentEngine>(std::move(engine)), parent) {}

ViewerPane::ViewerPane(const ViewerPane *engineOf, QWidget *parent)
    : ViewerPane(engineOf->d->engine, parent) {}

ViewerPane::ViewerPane(std::shared_ptr<engine::DocumentEngine> engine, QWidget *parent)
    : QWidget(parent)
    , d(std::make_unique<Private>(this, std::move(engine))) {
    d->build();
    d->connectParts();
    d->connectDocument();
    d->connectFind();
    d->toolbar->setLoading(false);
    d->toolbar->setDocumentActionsEnabled(false);
    d->updatePageField();
    d->updateZoomLabel();
    d->updateAccessibleName();
}

double ViewerPane::firstPageWidthFor(int paneWidth, qreal pixelRatio) {
    // Beside a hidden outline, inside the focus frame.
    return PageView::openingPageWidthFor(paneWidth - 2 * FocusFrame::width, pixelRatio);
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
    view->setModel(model);
    messagePage = new MessagePage(stack);
    stack->addWidget(view);
    stack->addWidget(messagePage);
    pageFrame = new FocusFrame(stack, view, splitter);
    splitter->addWidget(outline);
    splitter->addWidget(pageFrame);
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    overlays = new PaneOverlays(stack);
    printing = new PanePrinting(engine.get(), &state, stack, q);
    combined = new PaneCombined(engine.get(), stack, q);
    find = new PaneFind(engine.get(), splitter, q);
    buildThumbnails(); // before the focus order: it moves the pages
    fullScreen = new PaneFullScreen(q, toolbar, view);

    auto *layout = new QVBoxLayout(q);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolbar);
    layout->addWidget(find->area(), 1);
    q->setFocusProxy(view);
    // Tab goes from the pages to the bookmarks, the page field and the find
    // bar (takeFindBar()), then on out of the pane.
    QWidget::setTabOrder(view, outline);
    QWidget::setTabOrder(outline, toolbar->pageField());

    // The mouse's back and forward buttons wherever the pointer is in the
    // pane; the toolbar's comings and goings in full screen. The find bar and
    // the results list are watched as they are made.
    watch(q->findChildren<QWidget *>());
    connect(find, &PaneFind::barMade, q, [this](FindBar *bar) { takeFindBar(bar); });
    connect(find, &PaneFind::resultsMade, q, [this](SearchResultsPanel *results) {
        QSplitter *area = find->area();
        placeInFocusChain(results, area);
        watch(QList<QWidget *>{results, area->handle(area->indexOf(results))} +
              results->findChildren<QWidget *>());
    });
}

void ViewerPane::Private::watch(const QList<QWidget *> &parts) {
    for (QWidget *part : parts) {
        part->installEventFilter(q);
        fullScreen->watch(part);
    }
}

// The find bar, made when first opened, at the bottom, and in the focus
// order where it would have been made with the rest of the pane.
void ViewerPane::Private::takeFindBar(FindBar *bar) {
    static_cast<QVBoxLayout *>(q->layout())->addWidget(bar);
    placeInFocusChain(bar, find->area());
    QWidget::setTabOrder(toolbar->pageField(), bar->edit());
    watch(QList<QWidget *>{bar} + bar->findChildren<QWidget *>());
}

// A part made after the pane goes to the end of the window's focus chain;
// the widgets of it that take the focus are put back, in their order, just
// before next. QWidget::setTabOrder() moves only widgets that take the focus:
// the widget before next, if it does not (a splitter's handle here, with no
// focus proxy to pass the policy on to), takes it for the moment.
void ViewerPane::Private::placeInFocusChain(QWidget *part, QWidget *next) {
    QList<QWidget *> stops;
    for (QWidget *w = part->nextInFocusChain(); w != part; w = w->nextInFocusChain()) {
        if (part->isAncestorOf(w) && w->focusPolicy() != Qt::NoFocus)
            stops.append(w);
    }
    QWidget *const first = next->previousInFocusChain();
    const Qt::FocusPolicy policy = first->focusPolicy();
    if (policy == Qt::NoFocus)
        first->setFocusPolicy(Qt::TabFocus);
    QWidget *before = first;
    for (QWidget *stop : std::as_const(stops)) {
        QWidget::setTabOrder(before, stop);
        before = stop;
    }
    first->setFocusPolicy(policy);
}

void ViewerPane::Private::connectParts() {
    connect(engine.get(), &engine::DocumentEngine::opened, document, &PaneDocument::take);
    connect(engine.get(), &engine::DocumentEngine::outlineReady, q,
            [this](const engine::OutlineReply &reply) {
                if (reply.document != state.shownDocument)
                    return;
                outline->setEntries(reply.entries, reply.cut, toolbar->pageLabels());
                outline->decide(q->isVisible());
                updateOutline();
                if (reply.cut)
                    showNote(outlineCutNote());
            });

    connect(view, &PageView::firstPagePainted, q, [this] { onFirstPagePainted(); });
    // The page field, the find's start, the thumbnails, the history buttons
    // and the description follow the model.
    connect(model, &DocumentModel::changed, q,
            [this](DocumentModel::Changes what) { onModelChanged(what); });
    connect(model, &DocumentModel::openRequested, q,
            [this](const QString &location) { open(location, Origin::History); });
    connect(view, &PageView::linkHovered, q,
            [this](const engine::Link &link) { onLinkHovered(link); });
    connect(view, &PageView::linkActivated, q,
            [this](const engine::Link &link) { onLinkActivated(link); });

    connect(toolbar, &PaneToolBar::pageEntered, q, [this](int page) {
        model->move([&] { model->goToPage(page); });
        view->setFocus();
    });
    connect(toolbar->backAction(), &QAction::triggered, q, &ViewerPane::goBack);
    connect(toolbar->forwardAction(), &QAction::triggered, q, &ViewerPane::goForward);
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
        model->move([&] { model->goToPoint(page, target); });
    });
    // Decided as a link on a page is.
    connect(outline, &OutlinePanel::addressChosen, q, [this](const QString &uri) {
        engine::Link link;
        link.uri = uri;
        onLinkActivated(link);
    });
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

    connect(fullScreen, &PaneFullScreen::changed, q, [this](bool on) {
        updateEscape();
        emit q->fullScreenChanged(on);
    });
    connect(printing, &PanePrinting::started, q,
            [this] { toolbar->printAction()->setEnabled(false); });
    connect(printing, &PanePrinting::finished, q, [this](bool ok, const QString &note) {
        toolbar->printAction()->setEnabled(state.showsDocument());
        showNote(note);
        emit q->printFinished(ok);
    });
    connect(printing, &PanePrinting::refused, q, [this](const QString &note) { showNote(note); });
    connect(combined, &PaneCombined::finished, q, [this](bool ok, const QString &note) {
        showNote(note);
        emit q->combinedFinished(ok);
    });
}

void ViewerPane::Private::connectFind() {
    // Ctrl+F finds in the document, Ctrl+Shift+F in the whole collection.
    connect(toolbar->findAction(), &QAction::triggered, find,
            [this] { find->open(FindScope::Document); });
    connect(toolbar->collectionFindAction(), &QAction::triggered, find,
            [this] { find->open(FindScope::Collection); });
    connect(toolbar->findNextAction(), &QAction::triggered, find, [this] { find->step(+1); });
    connect(toolbar->findPreviousAction(), &QAction::triggered, find, [this] { find->step(-1); });
    connect(toolbar->closeFindAction(), &QAction::triggered, q, [this] { escape(); });

    connect(find, &PaneFind::changed, q, &ViewerPane::findStateChanged);
    connect(find, &PaneFind::readerSearched, model, &DocumentModel::releaseFromSearch);
    connect(find, &PaneFind::barShownChanged, q, [this](bool shown) {
        updateEscape();
        if (!shown)
            model->endHitRun();
    });
    connect(find, &PaneFind::marksChanged, view, &PageView::setHighlights);
    connect(find, &PaneFind::pagesFocusRequested, view, [this] { view->setFocus(); });
    FindSession *session = find->session();
    connect(session, &FindSession::revealRequested, model, &DocumentModel::revealHit);
    connect(session, &FindSession::documentRequested, q, [this](const QString &location) {
        if (location != state.pendingLocation || !state.pendingDocument)
            open(location, Origin::Hit);
    });
}

// The thumbnails beside the pages and the keys that turn the pages.
void ViewerPane::Private::buildThumbnails() {
    thumbnails =
        new PaneThumbnails(engine.get(), model, pageFrame, splitter, toolbar->thumbnailsAction());
    connect(toolbar->thumbnailsAction(), &QAction::toggled, q, [this] { updateThumbnails(); });
    connect(q, &ViewerPane::messageShown, q, [this] { updateThumbnails(); });
    connect(thumbnails, &PaneThumbnails::pageChosen, q, &ViewerPane::goToPage);
    connect(toolbar->rotateLeftAction(), &QAction::triggered, q, &ViewerPane::rotateLeft);
    connect(toolbar->rotateRightAction(), &QAction::triggered, q, &ViewerPane::rotateRight);
}

void ViewerPane::Private::updateThumbnails() {
    thumbnails->update(state.showsDocument(), state.awaitingFirstPaint);
}

ViewerPane::~ViewerPane() {
    // Stop the workers while the page view that takes their replies exists,
    // then the children, whose last signals (a field losing focus) still
    // reach d.
    delete d->find->session();
    delete d->printing;
    d->printing = nullptr;
    delete d->combined;
    d->combined = nullptr;
    d->engine.reset();
    delete d->toolbar;
    delete d->splitter;
    delete d->find->bar();
}

void ViewerPane::Navigate(const QString &location) {
    d->open(location, Private::Origin::Reader);
}

void ViewerPane::Private::open(const QString &location, Origin origin, const QString &password) {
    if (origin != Origin::History)
        model->arrive(location, origin == Origin::Hit);
    document->open(location, password, view->openingPageWidth(), view->openingFirstPage());
}

// The password goes with one open request and is kept nowhere here.
void ViewerPane::Private::onPasswordEntered(const QString &password) {
    if (state.message != MessageKind::Password ||
        (state.pendingDocument && state.pendingLocation != state.messageLocation))
        return; // the reader has moved on to another document meanwhile
    open(state.messageLocation, Origin::Reader, password);
}

// The document's answer, the pane's state already complete: the parts are
// told in this order, the pane's own signals last (their receivers may start
// another open).
void ViewerPane::Private::connectDocument() {
    connect(document, &PaneDocument::loading, q, [this] { toolbar->setLoading(true); });
    connect(document, &PaneDocument::taken, q,
            [this](const PaneDocument::Answer &answer) { onTaken(answer); });
}

void ViewerPane::Private::onTaken(const PaneDocument::Answer &answer) {
    // The document printed goes away with the one on screen.
    printing->abort();
    model->settle();
    if (answer.ok) {
        reloadState = model->place();
        onOpened(answer.location, answer.reply, answer.reload);
        updatePageField();
        updateZoomLabel();
        updateAccessibleName();
        return;
    }
    model->dropPending();
    find->session()->documentFailed(answer.location);
    outline->clear();
    updateOutline();
    view->clear();
    model->clear();
    messagePage->setMessage(state.message, state.messageLocation);
    stack->setCurrentWidget(messagePage);
    toolbar->setDocumentActionsEnabled(false);
    find->updateScopes();
    updatePageField();
    updateZoomLabel();
    updateAccessibleName();
    if (answer.passwordRefused)
        messagePage->showWrongPassword(state.messageLocation);
    toolbar->setLoading(false);
    emit q->messageShown(answer.location, state.message);
}

void ViewerPane::Private::onOpened(const QString &location, const engine::OpenReply &reply,
                                   bool reload) {
    stack->setCurrentWidget(view);
    if (state.pendingWithPassword)
        view->setFocus(); // from the password field, gone with the message page
    toolbar->setPageLabels(reply.pageLabels);
    view->showDocument(reply.document, reply.pageCount, reply.firstPageSize, reload,
                       reply.firstPage);
    // A reload keeps the reader's place, zoom and turn; the history's place
    // in this document is gone to.
    model->showDocument(location, reply.document, reply.pageCount, reply.firstPageSize,
                        reload ? &reloadState : nullptr);
    toolbar->setDocumentActionsEnabled(true);
    outline->clear();
    updateOutline();
    engine->requestOutline(reply.document);
    find->session()->setReaderPage(model->currentPage());
    find->session()->documentShown(location, reply.path, reply.document);
    find->updateScopes();
}

void ViewerPane::Private::onFirstPagePainted() {
    if (!document->firstPagePainted())
        return;
    // The thumbnails waited for the first page on screen.
    updateThumbnails();
    if (!state.pendingDocument)
        toolbar->setLoading(false);
    emit q->firstPagePainted();
    emit q->documentShown(state.shownLocation);
}

void ViewerPane::Private::onModelChanged(DocumentModel::Changes what) {
    if (what & DocumentModel::Page) {
        find->session()->setReaderPage(model->currentPage());
        updatePageField();
        emit q->currentPageChanged(model->currentPage());
    }
    if (what & DocumentModel::Zoom) {
        updateZoomLabel();
        emit q->zoomChanged(model->shownZoom());
    }
    if (what & DocumentModel::History)
        toolbar->setHistory(model->canGoBack(), model->canGoForward());
    if (what & (DocumentModel::Page | DocumentModel::Text | DocumentModel::Document))
        updateAccessibleName();
}

void ViewerPane::Private::updatePageField() {
    toolbar->setPageState(model->currentPage(),
                          state.message == MessageKind::None ? view->pageCount() : 0);
}

void ViewerPane::Private::updateZoomLabel() {
    const bool shown = view->pageCount() > 0 && state.message == MessageKind::None;
    toolbar->setZoom(shown ? view->zoom() : 0, view->zoomMode() == PageView::ZoomMode::FitWidth,
                     view->zoomMode() == PageView::ZoomMode::FitPage);
}

void ViewerPane::Private::updateAccessibleName() {
    const PaneDescription text =
        state.message != MessageKind::None ? describeMessage(state.message, state.messageLocation)
        : state.shownDocument
            ? describeDocument(state.openFile, state.title, model->currentPage(),
                               model->pageCount(), model->pageText(model->currentPage()))
            : describeEmptyPane();
    q->setAccessibleName(text.name);
    q->setAccessibleDescription(text.description);
    view->setAccessibleName(text.name);
    view->setAccessibleDescription(text.description);
}

void ViewerPane::Private::setFullScreen(bool on) {
    toolbar->setFullScreenShown(on);
    fullScreen->set(on);
}

void ViewerPane::Private::updateEscape() {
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
    const LinkDecision decision = decideLink(link);
    const QUrl noted = std::exchange(lookAlikeShown, QUrl());
    switch (decision.action) {
    case LinkDecision::Action::GoTo:
        model->move([&] { model->goToPoint(decision.page, decision.target); });
        break;
    case LinkDecision::Action::Open:
        // The name it resolves as is read before the page opens.
        if (!decision.lookAlikeNote.isEmpty() && decision.url != noted) {
            lookAlikeShown = decision.url;
            showNote(decision.lookAlikeNote);
            break;
        }
        QDesktopServices::openUrl(decision.url);
        break;
    case LinkDecision::Action::Print:
        q->printWithDialog();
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

bool ViewerPane::eventFilter(QObject *watched, QEvent *event) {
    // The mouse's back and forward buttons wherever the pointer is.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::BackButton || mouse->button() == Qt::ForwardButton) {
            d->model->step(mouse->button() == Qt::BackButton ? -1 : +1);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ViewerPane::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    d->fullScreen->place();
}

void ViewerPane::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // The window's first paint shows the first page if it has come by then,
    // rather than the pane without it and then the page.
    if (!d->firstExposeWatched) {
        if (QWindow *shown = window()->windowHandle()) {
            d->firstExposeWatched = true;
            new FirstExpose(shown, [pane = QPointer<ViewerPane>(this)] {
                if (pane)
                    pane->d->engine->deliverArrived();
            });
        }
    }
    if (d->outline->isDecisionPending()) {
        d->outline->decide(isVisible());
        d->updateOutline();
    }
}

} // namespace viewer
