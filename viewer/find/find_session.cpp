// SPDX-License-Identifier: AGPL-3.0-or-later
#include "viewer/find/find_session.h"

#include "viewer/find/collection_search.h"
#include "viewer/find/document_search.h"
#include "viewer/find/text_probe.h"

#include <QHash>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace viewer {

// The wording also has to read well after "Найти ", since FindBar::setScope() joins the two.
QString findScopeName(FindScope scope) {
    switch (scope) {
    case FindScope::Document:
        return u"в документе"_s;
    case FindScope::Section:
        return u"в разделе"_s;
    case FindScope::Collection:
        return u"во всём курсе"_s;
    }
    return {};
}

FindSession::FindSession(engine::DocumentEngine *engine, QObject *parent)
    : QObject(parent)
    , documentSearch_(new DocumentSearch(engine, this))
    , collectionSearch_(new CollectionSearch(engine, this))
    , textProbe_(new TextProbe(engine, this)) {
    // The one DocumentSearch has two jobs: finding hits in the document scope, and finding
    // rectangles for hits that came without them. locating_ tells its slots which job a reply
    // belongs to.
    connect(documentSearch_, &DocumentSearch::matchesFound, this, &FindSession::onMatches);
    connect(documentSearch_, &DocumentSearch::finished, this,
            &FindSession::onDocumentSearchFinished);
    connect(collectionSearch_, &CollectionSearch::updated, this, &FindSession::onCollectionUpdate);
    connect(textProbe_, &TextProbe::finished, this, &FindSession::onTextProbed);
}

FindSession::~FindSession() = default;

void FindSession::setDocuments(const QList<CollectionDocument> &documents) {
    collectionSearch_->setDocuments(documents);
    if (documents.isEmpty())
        setScope(FindScope::Document);
}

const QList<CollectionDocument> &FindSession::documents() const {
    return collectionSearch_->documents();
}

// Compares the path with both the location and the file of the document on screen, as either may
// be the name the collection uses. The pointer leads into the collection's own list, so it must
// not be kept across setDocuments().
const CollectionDocument *FindSession::shownCollectionDocument() const {
    if (!shownDocument_)
        return nullptr;
    for (const CollectionDocument &document : collectionSearch_->documents()) {
        if (document.path == shownLocation_ ||
            (!shownFile_.isEmpty() && document.path == shownFile_))
            return &document;
    }
    return nullptr;
}

void FindSession::setScope(FindScope scope) {
    // A scope that cannot be served falls back to the document. This comes before the comparison
    // below, so a refused choice made in the document scope changes nothing and emits nothing.
    if (scope == FindScope::Section && !shownCollectionDocument())
        scope = FindScope::Document;
    if (scope != FindScope::Document && collectionSearch_->documents().isEmpty())
        scope = FindScope::Document;
    if (scope == scope_)
        return;
    scope_ = scope;
    emit scopeChanged(scope);
    reset();
    emit collectionSearchCleared();
    if (!query_.isEmpty())
        startSearches();
    emit changed();
}

bool FindSession::isShown(const QString &location) const {
    // Hits of the document search carry no location and so count as being on screen.
    return location.isEmpty() || (shownDocument_ && location == shownLocation_);
}

// Forgets the hits and stops the searches; the query and scope stay.
void FindSession::reset() {
    // The searches are stopped before the state is cleared, so that no reply of theirs is taken
    // for one of the next search.
    documentSearch_->stop();
    collectionSearch_->stop();
    textProbe_->stop();
    noText_ = false;
    // Zero stands for no collection search; onCollectionUpdate() then drops updates still on their
    // way.
    collectionSearchRunning_ = 0;
    hits_.clear();
    current_ = -1;
    searching_ = false;
    awaitingDocument_ = false;
    locating_ = false;
    locatedDocument_ = 0;
    locatedQuery_.clear();
    located_.clear();
}

void FindSession::search(const QString &query) {
    reset();
    // A query of white space alone becomes null, which the other methods read as nothing to
    // search. Otherwise the spaces around the words are kept as typed.
    query_ = query.trimmed().isEmpty() ? QString() : query;
    emit collectionSearchCleared();
    if (!query_.isEmpty())
        startSearches();
    emit changed();
}

void FindSession::stop() {
    reset();
    query_.clear();
    emit collectionSearchCleared();
    emit changed();
}

void FindSession::startSearches() {
    // The page is fixed here, so that scrolling during the search does not change which hit is
    // chosen first. searching_ must be set before the start below, which may finish within the
    // call.
    fromPage_ = readerPage_;
    searching_ = true;
    if (scope_ == FindScope::Document) {
        // Finishes at once when no document is shown.
        documentSearch_->start(shownDocument_, query_);
        return;
    }
    QString caption;
    const QList<CollectionDocument> documents = documentsInScope(&caption);
    QList<qint64> ids;
    ids.reserve(documents.size());
    for (const CollectionDocument &document : documents)
        ids.append(document.id);
    // Listeners learn which documents are covered, and in what order, before the search is
    // started.
    emit collectionSearchBegun(documents, caption);
    collectionSearchRunning_ = collectionSearch_->search(query_, ids);
}

QList<CollectionDocument> FindSession::documentsInScope(QString *caption) const {
    if (scope_ == FindScope::Collection) {
        *caption = findScopeName(FindScope::Collection);
        return collectionSearch_->documents();
    }
    QList<CollectionDocument> inSection;
    const CollectionDocument *shown = shownCollectionDocument();
    // With no section to search the list is empty, and the caption is the general name of the
    // scope.
    if (!shown || shown->sectionDocuments.isEmpty()) {
        *caption = findScopeName(FindScope::Section);
        return inSection;
    }
    *caption = u"в разделе «%1»"_s.arg(shown->sectionCaption);
    for (qint64 id : shown->sectionDocuments) {
        // Ids the collection does not know are skipped; the order of the section is kept.
        if (const CollectionDocument *document = collectionSearch_->document(id))
            inSection.append(*document);
    }
    return inSection;
}

void FindSession::onMatches(const QList<engine::TextMatch> &matches) {
    // While locating, the matches only supply rectangles: the hits are already in hits_, and
    // adding these would count them twice.
    if (locating_) {
        located_ += matches;
        return;
    }
    if (!searching_ || scope_ != FindScope::Document)
        return;
    QList<SearchHit> found;
    found.reserve(matches.size());
    for (const engine::TextMatch &match : matches)
        found.append({QString(), match.page, match.rects});
    addHits(found);
}

void FindSession::onDocumentSearchFinished() {
    if (locating_) {
        locating_ = false;
        placeShownHits();
        // The page may have been revealed before with a null area; now that its rectangles are
        // known, the hit is revealed again with its place on the page.
        if (current_ >= 0 && isShown(hits_[current_].location))
            showCurrent();
        emit changed();
        return;
    }
    if (scope_ != FindScope::Document)
        return;
    // Nothing found in a whole document: has it any text at all?
    if (hits_.isEmpty() && searching_ && documentSearch_->searchedAll() &&
        documentSearch_->pagesSearched() > 0) {
        // searching_ stays true during the probe, so "not found" is not reported until it is known
        // whether there is text to find.
        textProbe_->start(shownDocument_, documentSearch_->pagesSearched());
        return;
    }
    finishSearching();
}

void FindSession::onTextProbed(bool anyText, bool complete) {
    if (!searching_ || scope_ != FindScope::Document)
        return;
    // A probe that did not complete proves nothing, so the missing text is reported only after a
    // complete one.
    noText_ = !anyText && complete;
    finishSearching();
}

void FindSession::onCollectionUpdate(const CollectionSearchUpdate &update) {
    // Updates of a search that was stopped or replaced carry another number and are dropped.
    if (scope_ == FindScope::Document || !collectionSearchRunning_ ||
        update.search != collectionSearchRunning_)
        return;
    emit collectionSearchUpdated(update);
    QList<SearchHit> found;
    found.reserve(update.hits.size());
    for (const CollectionHit &hit : update.hits) {
        const CollectionDocument *document = collectionSearch_->document(hit.document);
        // Collection hits come without rectangles; locateShownHits() gets them for the document on
        // screen.
        found.append({document ? document->path : QString(), hit.page, {}});
    }
    if (!found.isEmpty())
        addHits(found);
    // The last update may bring hits too, so they are added before the search is closed.
    if (update.finished) {
        collectionSearchRunning_ = 0;
        finishSearching();
    }
}

void FindSession::addHits(const QList<SearchHit> &found) {
    if (!searching_)
        return;
    const int first = int(hits_.size());
    hits_ += found;
    locateShownHits();
    // The first hit from the reader's page on is the one to show; typing
    // opens no other document.
    if (current_ < 0) {
        // Only the new hits are looked at, as the earlier ones were already passed over. With
        // fromPage_ 5 and hits on pages 1, 3 and 7 of the shown document, the third becomes
        // current.
        for (int i = first; i < hits_.size(); ++i) {
            if (isShown(hits_[i].location) && hits_[i].page >= fromPage_) {
                current_ = i;
                break;
            }
        }
        if (current_ >= first)
            showCurrent();
    }
    emit changed();
}

void FindSession::finishSearching() {
    if (!searching_)
        return;
    searching_ = false;
    // Reached when each hit on screen lies before the reader's page: with fromPage_ 5 and hits on
    // pages 1 and 3, the first is taken. If the hits are all in other documents, current_ stays -1
    // and no document is opened.
    if (current_ < 0) {
        // From the top again, in the document on screen.
        for (int i = 0; i < hits_.size() && current_ < 0; ++i) {
            if (isShown(hits_[i].location))
                current_ = i;
        }
        if (current_ >= 0)
            showCurrent();
    }
    emit changed();
}

void FindSession::setHits(const QList<SearchHit> &hits, int current) {
    reset();
    hits_ = hits;
    // An index out of range is brought to the nearest hit: 7 with three hits gives 2.
    current_ = hits.isEmpty() ? -1 : std::clamp(current, 0, int(hits.size()) - 1);
    locateShownHits();
    if (current_ >= 0)
        showCurrent();
    emit changed();
}

void FindSession::step(int direction) {
    if (hits_.isEmpty())
        return;
    const int count = int(hits_.size());
    // Wraps at both ends. With five hits, forward from 4 gives (4 + 1 + 5) % 5 = 0, and back from
    // 0 gives (0 - 1 + 5) % 5 = 4; adding count keeps the remainder from being negative. With no
    // current hit, forward starts at the first and back at the last.
    current_ = current_ < 0 ? (direction > 0 ? 0 : count - 1)
                            : (current_ + (direction > 0 ? 1 : -1) + count) % count;
    showCurrent();
    emit changed();
}

void FindSession::select(int hit) {
    if (hit < 0 || hit >= hits_.size())
        return;
    current_ = hit;
    showCurrent();
    emit changed();
}

void FindSession::showCurrent() {
    if (current_ < 0 || current_ >= hits_.size())
        return;
    const SearchHit &hit = hits_[current_];
    if (!isShown(hit.location)) {
        // Set before the signal, because documentShown() may be called from within it and needs
        // the flag to keep the hits.
        awaitingDocument_ = true;
        emit documentRequested(hit.location);
        return;
    }
    awaitingDocument_ = false;
    // One rectangle around all parts of the match, such as those on two lines. It stays null while
    // the hit has no rectangles, and then only the page is known.
    QRectF area;
    for (const QRectF &r : hit.rects)
        area = area.isNull() ? r : area.united(r);
    emit revealRequested(hit.page, area);
}

// current is translated to an index in the returned list: if hits 1, 3 and 4 are on screen and hit
// 3 is current, it becomes 1. It is -1 when the current hit lies in another document.
QList<SearchHit> FindSession::shownHits(int *current) const {
    QList<SearchHit> shown;
    *current = -1;
    for (int i = 0; i < hits_.size(); ++i) {
        if (!isShown(hits_[i].location))
            continue;
        if (i == current_)
            *current = int(shown.size());
        shown.append(hits_[i]);
    }
    return shown;
}

void FindSession::documentShown(const QString &location, const QString &file,
                                engine::DocumentId document) {
    shownLocation_ = location;
    shownFile_ = file;
    shownDocument_ = document;
    // This document was opened to show the current hit, so the hits are kept in any scope instead
    // of being searched for anew.
    if (awaitingDocument_ && current_ >= 0 && isShown(hits_[current_].location)) {
        locateShownHits();
        showCurrent();
        emit changed();
        return;
    }
    if (scope_ == FindScope::Document) {
        // The finding goes on in the new document.
        reset();
        if (!query_.isEmpty())
            startSearches();
    } else {
        // The reader went elsewhere: the hits of the wider scope remain valid, but the hit that
        // was waited for is no longer to be jumped to.
        awaitingDocument_ = false;
        locateShownHits();
    }
    emit changed();
}

void FindSession::documentFailed(const QString &location) {
    Q_UNUSED(location);
    shownLocation_.clear();
    shownFile_.clear();
    shownDocument_ = 0;
    // In the document scope the hits go with the document. In a wider scope they stay, and only
    // the locating is ended, as it has no document to place hits in.
    if (scope_ == FindScope::Document) {
        reset();
    } else {
        awaitingDocument_ = false;
        if (locating_)
            documentSearch_->stop();
        locating_ = false;
    }
    emit changed();
}

// Hits of the document on screen without rectangles get them once the
// document has been searched for the same words.
void FindSession::locateShownHits() {
    if (!shownDocument_ || query_.isEmpty())
        return;
    // The document and query together identify what located_ holds, so one search serves all later
    // batches of hits. While it still runs nothing is placed; onDocumentSearchFinished() does
    // that.
    if (locatedDocument_ == shownDocument_ && locatedQuery_ == query_) {
        if (!locating_)
            placeShownHits();
        return;
    }
    const bool needed = std::any_of(hits_.cbegin(), hits_.cend(), [this](const SearchHit &hit) {
        return hit.rects.isEmpty() && isShown(hit.location);
    });
    if (!needed)
        return;
    locatedDocument_ = shownDocument_;
    locatedQuery_ = query_;
    located_.clear();
    // Set before the start, so that the replies go to located_ and not to the hits.
    locating_ = true;
    documentSearch_->start(shownDocument_, query_);
}

void FindSession::placeShownHits() {
    // The reader may have moved on while the search ran; rectangles of another document or query
    // must not reach these hits.
    if (locatedDocument_ != shownDocument_ || locatedQuery_ != query_)
        return;
    QHash<int, QList<const engine::TextMatch *>> byPage;
    // The pointers lead into located_, which must not change until the loop below is done.
    for (const engine::TextMatch &match : std::as_const(located_))
        byPage[match.page].append(&match);
    QHash<int, int> seen; // hits so far on each page
    for (SearchHit &hit : hits_) {
        if (!isShown(hit.location))
            continue;
        // Pairs by order: the second hit on page 3 gets the second match found there, so both
        // lists must hold a page's matches in the same order. Hits that already have rectangles
        // are counted too, or those after them would get the wrong match when this runs again.
        const int n = seen[hit.page]++;
        const auto onPage = byPage.value(hit.page);
        if (hit.rects.isEmpty() && n < onPage.size())
            hit.rects = onPage[n]->rects;
    }
}

} // namespace viewer
