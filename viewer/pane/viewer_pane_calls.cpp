// ViewerPane's public calls, each handed to the part that answers it.

#include "viewer/find/find_session.h"
#include "viewer/find/pane_find.h"
#include "viewer/navigation/outline_panel.h"
#include "viewer/page/page_view.h"
#include "viewer/pane/pane_full_screen.h"
#include "viewer/pane/pane_overlays.h"
#include "viewer/pane/pane_toolbar.h"
#include "viewer/pane/viewer_pane_private.h"
#include "viewer/print/pane_combined.h"
#include "viewer/print/pane_printing.h"
#include "viewer/thumbnails/pane_pictures.h"
#include "viewer/thumbnails/thumbnail_strip.h"

#include <QAction>

namespace viewer {

// Answers and commands for the pane's host, where the work lies with the page view, the model, the
// find, the toolbar's actions or the state the pane takes from its document. Page moves, history
// steps and turns go through the model, while zoom and dark pages go to the view. Few calls update
// the toolbar themselves: the connections made in the constructor bring changes back to it and
// emit the pane's signals.
QString ViewerPane::location() const {
    return d->state.location;
}

QString ViewerPane::openFile() const {
    return d->state.openFile;
}

// Stays true after the document has been taken, until its first page is painted. It is true again
// as soon as another open is pending, even with a document still on screen.
bool ViewerPane::isLoading() const {
    return d->state.pendingDocument != 0 || d->state.awaitingFirstPaint;
}

MessageKind ViewerPane::message() const {
    return d->state.message;
}

QString ViewerPane::messageText() const {
    return d->state.messageText;
}

// A message gives 0 whatever the view holds, the same rule updatePageField() uses.
int ViewerPane::pageCount() const {
    return d->state.message == MessageKind::None ? d->view->pageCount() : 0;
}

int ViewerPane::currentPage() const {
    return d->model->currentPage();
}

QString ViewerPane::documentTitle() const {
    return d->state.title;
}

// The view's own value, even with no pages or behind a message, where updateZoomLabel() gives the
// toolbar 0.
double ViewerPane::zoomFactor() const {
    return d->view->zoom();
}

bool ViewerPane::isFitWidth() const {
    return d->view->zoomMode() == PageView::ZoomMode::FitWidth;
}

bool ViewerPane::isFitPage() const {
    return d->view->zoomMode() == PageView::ZoomMode::FitPage;
}

// Calls the model directly, whereas the toolbar's page field wraps the same call in model->move().
// A chosen thumbnail also arrives here.
void ViewerPane::goToPage(int page) {
    d->model->goToPage(page);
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
    setFindScope(FindScope::All);
    showFindBar();
}

bool ViewerPane::isFindBarVisible() const {
    return d->find->isBarVisible();
}

QString ViewerPane::findText() const {
    return d->find->text();
}

int ViewerPane::findHitCount() const {
    return int(d->find->session()->hits().size());
}

int ViewerPane::currentFindHit() const {
    return d->find->session()->current();
}

QString ViewerPane::findCountText() const {
    return d->find->countText();
}

void ViewerPane::showFindBar() {
    d->find->showBar();
}

// Escape comes here first while the bar is open. Once the bar reports itself hidden, the model's
// hit run ends and the Escape action is updated.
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

// With false, the keys work only while the focus is in the pane or one of its children. Only
// actions the pane has at the time of the call are changed.
void ViewerPane::setWindowKeys(bool windowWide) {
    // The pane's own actions are its keys (the toolbar's buttons carry the
    // same actions).
    for (QAction *action : actions())
        action->setShortcutContext(windowWide ? Qt::WindowShortcut
                                              : Qt::WidgetWithChildrenShortcut);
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

// The entries come in a separate engine reply after the document has opened, so this can turn true
// later than the pages appear.
bool ViewerPane::hasOutline() const {
    return d->outline->hasEntries() && d->state.message == MessageKind::None;
}

// Also false while the pane itself is hidden, whatever the reader chose.
bool ViewerPane::isOutlineVisible() const {
    return d->outline->isVisible();
}

void ViewerPane::setOutlineVisible(bool visible) {
    d->outline->choose(visible);
    d->updateOutline();
}

int ViewerPane::outlineWidth() const {
    return d->outline->rememberedWidth();
}

bool ViewerPane::canGoBack() const {
    return d->model->canGoBack();
}

bool ViewerPane::canGoForward() const {
    return d->model->canGoForward();
}

// A step that needs another document comes back as openRequested and is opened with
// Origin::History, which skips model->arrive().
void ViewerPane::goBack() {
    d->model->step(-1);
}

void ViewerPane::goForward() {
    d->model->step(+1);
}

bool ViewerPane::isFullScreen() const {
    return d->fullScreen->isOn();
}

void ViewerPane::setFullScreen(bool on) {
    d->setFullScreen(on);
}

bool ViewerPane::isDarkPages() const {
    return d->view->isDark();
}

void ViewerPane::setDarkPages(bool dark) {
    QAction *toggle = d->toolbar->darkAction();
    // setChecked() emits toggled, which calls this method again. With dark true and the toggle
    // off, the inner call finds them equal and goes straight to the view, so the recursion stops
    // after one level.
    if (toggle->isChecked() != dark)
        toggle->setChecked(dark);
    // Needed when the toggle already matches, as after a click on the button; after the nested
    // call it only repeats the same value.
    d->view->setDark(dark);
}

int ViewerPane::rotation() const {
    return d->view->rotation();
}

void ViewerPane::rotateLeft() {
    d->model->rotate(-1);
}

void ViewerPane::rotateRight() {
    d->model->rotate(+1);
}

bool ViewerPane::isThumbnailsVisible() const {
    return d->pictures->strip()->isVisible();
}

// If the action already has this state, no toggled follows and updateThumbnails() does not run.
void ViewerPane::setThumbnailsVisible(bool visible) {
    d->toolbar->thumbnailsAction()->setChecked(visible); // comes back through toggled
}

QString ViewerPane::noteText() const {
    return d->overlays->noteText();
}

// The job lasts no longer than the document on screen: onTaken() aborts it before handling the
// next answer, even a failed one.
bool ViewerPane::print(QPrinter *printer, int fromPage, int toPage) {
    return d->printing->print(printer, d->view->pageCount(), fromPage, toPage);
}

bool ViewerPane::isPrinting() const {
    return d->printing->isPrinting();
}

// Unlike print(), this is not aborted when the pane takes another document; the outcome is emitted
// as combinedFinished.
bool ViewerPane::printCombined(QPrinter *printer, const QList<CombinedPart> &parts) {
    return d->combined->print(printer, parts);
}

bool ViewerPane::saveCombined(const QList<CombinedPart> &parts, const QString &fileName) {
    return d->combined->save(parts, fileName);
}

void ViewerPane::printCombinedWithDialog(const QList<CombinedPart> &parts, const QString &title) {
    d->combined->printWithDialog(parts, title);
}

void ViewerPane::saveCombinedWithDialog(const QList<CombinedPart> &parts, const QString &title) {
    d->combined->saveWithDialog(parts, title);
}

bool ViewerPane::isCombining() const {
    return d->combined->isRunning();
}

void ViewerPane::cancelCombined() {
    d->combined->abort();
}

// Serves the toolbar's print action and also a link in the document that decideLink() resolves to
// Print.
void ViewerPane::printWithDialog() {
    d->printing->printWithDialog(d->view->pageCount(), d->model->currentPage());
}

} // namespace viewer
