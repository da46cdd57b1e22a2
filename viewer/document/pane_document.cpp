#include "viewer/document/pane_document.h"

#include "viewer/engine/document_engine.h"
#include "viewer/words/reader_words.h"

#include <QUrl>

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

// Overwrites a password before letting it go, so that no copy is left in
// freed memory; copies the toolkit shares are detached first.
void forget(QString *password) {
    password->detach();
    password->fill(u'\0');
    password->clear();
}

} // namespace

PaneDocument::~PaneDocument() {
    forget(&pendingPassword_);
    for (QString &password : passwords_)
        forget(&password);
}

PaneDocument::PaneDocument(engine::DocumentEngine *engine, QObject *parent)
    : QObject(parent)
    , engine_(engine) {}

void PaneDocument::open(const QString &location, const QString &password, double firstPageWidth,
                        const engine::RenderRequest &firstPage) {
    state_.location = location;
    if (state_.pendingDocument)
        engine_->close(state_.pendingDocument);
    // The document on screen stays until the new one is ready, but its own
    // first paint no longer counts as this open being done.
    state_.awaitingFirstPaint = false;
    state_.pendingDocument = engine_->newDocumentId();
    state_.pendingLocation = location;
    state_.pendingWithPassword = !password.isEmpty();
    engine::OpenRequest request;
    request.document = state_.pendingDocument;
    request.path = localPath(location);
    request.password = password.isEmpty() ? passwords_.value(location) : password;
    forget(&pendingPassword_);
    pendingPassword_ = request.password;
    // The engine draws the first page in the open job; a reload goes back
    // to the reader's place instead.
    request.showFirstPage = !(state_.showsDocument() && state_.shownLocation == location);
    request.firstPageWidth = request.showFirstPage ? firstPageWidth : 0;
    if (request.firstPageWidth > 0) {
        request.firstPage = firstPage;
        request.firstPage.request = engine_->newRequestId();
    }
    engine_->open(request);
    // After the request is on its way: the engine starts the sooner.
    emit loading();
}

// The whole state first, then one notice: what the receivers do may read
// it, and may even start another open.
void PaneDocument::take(const engine::OpenReply &reply) {
    if (reply.document != state_.pendingDocument)
        return;
    Answer answer;
    answer.ok = reply.error.ok();
    answer.location = state_.pendingLocation;
    answer.reply = reply;
    answer.left = state_.shownDocument;
    answer.reload = answer.ok && state_.showsDocument() && state_.shownLocation == answer.location;
    state_.pendingDocument = 0;
    if (!pendingPassword_.isEmpty()) {
        if (answer.ok) {
            passwords_.insert(answer.location, pendingPassword_);
        } else if (reply.error.kind == engine::ErrorKind::Password) {
            const auto kept = passwords_.find(answer.location);
            if (kept != passwords_.end()) {
                forget(&kept.value());
                passwords_.erase(kept);
            }
        }
        forget(&pendingPassword_);
    }
    if (answer.ok) {
        state_.shownDocument = reply.document;
        state_.shownLocation = answer.location;
        state_.openFile = reply.path;
        state_.title = reply.title;
        state_.message = MessageKind::None;
        state_.messageText.clear();
        state_.awaitingFirstPaint = true;
    } else {
        state_.shownDocument = 0;
        state_.shownLocation.clear();
        state_.openFile.clear();
        state_.title.clear();
        state_.message = messageKindFor(reply.error.kind);
        state_.messageLocation = answer.location;
        const MessageWords words =
            state_.message == MessageKind::Password && state_.pendingWithPassword
                ? wrongPasswordWords(state_.messageLocation)
                : messageWords(state_.message, state_.messageLocation);
        state_.messageText = words.title + u'\n' + words.detail;
        answer.passwordRefused =
            state_.message == MessageKind::Password && state_.pendingWithPassword;
        state_.awaitingFirstPaint = false;
    }
    if (answer.left)
        engine_->close(answer.left);
    emit taken(answer);
}

bool PaneDocument::firstPagePainted() {
    if (!state_.awaitingFirstPaint)
        return false;
    state_.awaitingFirstPaint = false;
    return true;
}

} // namespace viewer
