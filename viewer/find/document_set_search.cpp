#include "viewer/find/document_set_search.h"

#include "viewer/words/reader_words.h"

#include "viewer/engine/document_engine.h"
#include "viewer/engine/text_search.h"

#include <QHash>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <deque>
#include <functional>
#include <unordered_map>
#include <vector>

using namespace Qt::StringLiterals;

namespace viewer {

namespace {

// Text kept for searching again, original and folded copies together: about
// 64 MB, some ten thousand pages of a course like ours.
constexpr qint64 kKeptTextUnits = qint64(32) << 20;
// Words of context either side of a match, in UTF-16 units.
constexpr qsizetype kContextBefore = 40;
constexpr qsizetype kContextAfter = 60;

// Each run of white space as one space, the ends kept as they are.
QString singleSpaced(QStringView text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c.isSpace()) {
            if (!out.endsWith(u' '))
                out.append(u' ');
        } else {
            out.append(c);
        }
    }
    return out;
}

SetHit contextOf(qint64 document, int page, int match, const QString &text, qsizetype from,
                 qsizetype to) {
    SetHit hit{document, page, match, {}, {}, {}};
    // Cut between words where there is a space near the limit.
    qsizetype start = std::max<qsizetype>(0, from - kContextBefore);
    if (start > 0) {
        qsizetype space = start;
        while (space < from && !text.at(space).isSpace())
            ++space;
        if (space < from)
            start = space + 1;
    }
    qsizetype end = std::min(text.size(), to + kContextAfter);
    if (end < text.size()) {
        qsizetype space = end;
        while (space > to && !text.at(space - 1).isSpace())
            --space;
        if (space > to)
            end = space - 1;
    }
    // The spaces next to the match stay; the outer ends lose theirs.
    hit.before = singleSpaced(QStringView(text).mid(start, from - start));
    hit.matched = singleSpaced(QStringView(text).mid(from, to - from)).trimmed();
    hit.after = singleSpaced(QStringView(text).mid(to, end - to));
    while (hit.before.startsWith(u' '))
        hit.before.remove(0, 1);
    while (hit.after.endsWith(u' '))
        hit.after.chop(1);
    if (start > 0)
        hit.before.prepend(u'…');
    if (end < text.size())
        hit.after.append(u'…');
    return hit;
}

struct Counters {
    std::atomic<int> opened{0};
    std::atomic<qint64> kept{0};
};

// Lives on the search thread: reading and matching happen there. The engine
// is the pane's, on the thread that owns it: requests go there, and its
// replies come back here.
class Worker : public QObject {
public:
    using Deliver = std::function<void(const SetSearchUpdate &)>;

    Worker(engine::DocumentEngine *engine, std::shared_ptr<Counters> counters, Deliver deliver)
        : counters_(std::move(counters))
        , deliver_(std::move(deliver))
        , engine_(engine) {}

    // On the search thread, last: the documents being read are closed with
    // their handles, which stops the engine's workers.
    void shutdown() { reading_.clear(); }

    void setDocuments(const QList<SearchDocument> &documents) {
        reading_.clear();
        queue_.clear();
        docs_.clear();
        index_.clear();
        keptUnits_ = 0;
        counters_->kept = 0;
        for (const SearchDocument &document : documents) {
            if (index_.contains(document.id))
                continue;
            index_.insert(document.id, int(docs_.size()));
            Doc doc;
            doc.id = document.id;
            doc.path = document.path;
            docs_.push_back(std::move(doc));
        }
        stop();
    }

    void search(quint64 search, const QString &query, const QList<qint64> &ids) {
        search_ = search;
        query_ = query;
        needles_ = engine::searchNeedles(query);
        waiting_.clear();
        searched_ = 0;
        hitsFound_ = 0;
        hitsSent_ = 0;
        SetSearchUpdate update;
        update.search = search;
        std::vector<int> scope;
        for (qint64 id : ids) {
            const auto it = index_.constFind(id);
            if (it != index_.constEnd() &&
                std::find(scope.begin(), scope.end(), *it) == scope.end())
                scope.push_back(*it);
        }
        total_ = int(scope.size());
        if (needles_.isEmpty()) {
            searched_ = total_;
            send(update);
            return;
        }
        // Every document waits its turn, so that hits come in the order
        // asked; those read before are ready at once.
        std::vector<int> toRead;
        for (int doc : scope) {
            Doc &d = docs_[std::size_t(doc)];
            waiting_.push_back(doc);
            switch (d.state) {
            case Doc::State::Kept:
            case Doc::State::Failed:
            case Doc::State::Reading:
                break;
            case Doc::State::Unread:
            case Doc::State::Dropped:
                d.state = Doc::State::Queued;
                toRead.push_back(doc);
                break;
            case Doc::State::Queued:
                toRead.push_back(doc);
                break;
            }
        }
        // This search's documents first, in its order; what an earlier one
        // asked for is read after them.
        std::deque<int> queue(toRead.begin(), toRead.end());
        for (int doc : queue_) {
            if (std::find(toRead.begin(), toRead.end(), doc) == toRead.end())
                queue.push_back(doc);
        }
        queue_ = std::move(queue);
        release(&update);
        send(update);
        pump();
    }

    // The search's updates end; reading what was asked for goes on, so that
    // the next search finds the text ready.
    void stop() {
        search_ = 0;
        waiting_.clear();
    }

private:
    struct Doc {
        enum class State { Unread, Queued, Reading, Kept, Dropped, Failed };
        qint64 id = 0;
        QString path;
        State state = State::Unread;
        QString reason;
        QStringList pages;  // the engine's text of each page
        QStringList folded; // the same as compared
        engine::PageLabels labels;
        bool held = false; // text past the budget, kept until searched
    };
    // A document being read; it is closed, and its pages' requests
    // cancelled, with the handles.
    struct Reading {
        int doc = 0;
        int pageCount = 0;
        int received = 0;
        QStringList pages;
        std::unique_ptr<engine::ReplyHandle> document;
        std::vector<std::unique_ptr<engine::ReplyHandle>> texts;
    };

    void pump() {
        while (int(reading_.size()) < inFlightLimit_ && !queue_.empty()) {
            const int doc = queue_.front();
            queue_.pop_front();
            Doc &d = docs_[std::size_t(doc)];
            if (d.state != Doc::State::Queued)
                continue;
            d.state = Doc::State::Reading;
            engine::OpenRequest request;
            request.path = d.path;
            auto handle = engine_->ask(request);
            connect(handle.get(), &engine::ReplyHandle::opened, this,
                    [this](const engine::OpenReply &reply) { onOpened(reply); });
            Reading &reading = reading_[handle->document()];
            reading.doc = doc;
            reading.document = std::move(handle);
            ++counters_->opened;
        }
    }

    void onOpened(const engine::OpenReply &reply) {
        const auto it = reading_.find(reply.document);
        if (it == reading_.end())
            return;
        Reading &reading = it->second;
        if (!reply.error.ok()) {
            Doc &d = docs_[std::size_t(reading.doc)];
            d.state = Doc::State::Failed;
            d.reason = unreadableReason(reply.error.kind);
            const int doc = reading.doc;
            reading_.erase(it);
            done(doc);
            pump();
            return;
        }
        reading.pageCount = reply.pageCount;
        reading.pages.resize(reply.pageCount);
        docs_[std::size_t(reading.doc)].labels = reply.pageLabels;
        if (reply.pageCount == 0) {
            finishReading(it);
            return;
        }
        // Below the pages on screen: the reader is not kept waiting.
        reading.texts.reserve(std::size_t(reply.pageCount));
        for (int page = 0; page < reply.pageCount; ++page) {
            auto handle = engine_->ask(engine::PageTextRequest{reply.document, 0, page,
                                                               engine::schedule::kCollectionText});
            connect(handle.get(), &engine::ReplyHandle::pageTextReady, this,
                    [this](const engine::PageTextReply &reply) { onPageText(reply); });
            reading.texts.push_back(std::move(handle));
        }
    }

    void onPageText(const engine::PageTextReply &reply) {
        const auto it = reading_.find(reply.document);
        if (it == reading_.end())
            return;
        Reading &reading = it->second;
        // A page whose text cannot be read has none; the rest still counts.
        if (reply.error.ok() && reply.page >= 0 && reply.page < reading.pageCount)
            reading.pages[reply.page] = reply.text.text;
        if (++reading.received == reading.pageCount)
            finishReading(it);
    }

    void finishReading(std::unordered_map<engine::DocumentId, Reading>::iterator it) {
        const int doc = it->second.doc;
        Doc &d = docs_[std::size_t(doc)];
        d.pages = std::move(it->second.pages);
        reading_.erase(it);
        d.folded.clear();
        d.folded.reserve(d.pages.size());
        qint64 units = 0;
        for (const QString &page : std::as_const(d.pages)) {
            d.folded.append(engine::foldedForSearch(page));
            units += page.size() + d.folded.back().size();
        }
        if (keptUnits_ + units <= kKeptTextUnits) {
            d.state = Doc::State::Kept;
            keptUnits_ += units;
            counters_->kept = keptUnits_;
        } else {
            // Searched once it is its turn, then forgotten: a later search
            // reads it again.
            d.state = Doc::State::Dropped;
            d.held = true;
        }
        if (std::find(waiting_.begin(), waiting_.end(), doc) != waiting_.end())
            done(doc);
        else if (d.state == Doc::State::Dropped)
            forget(d);
        pump();
    }

    static void forget(Doc &d) {
        d.pages.clear();
        d.folded.clear();
        d.held = false;
    }

    // A document has been read, or has failed to be.
    void done(int doc) {
        if (std::find(waiting_.begin(), waiting_.end(), doc) == waiting_.end())
            return;
        SetSearchUpdate update;
        update.search = search_;
        const int before = searched_;
        release(&update);
        if (searched_ != before)
            send(update);
    }

    static bool isReady(const Doc &d) {
        return d.state == Doc::State::Kept || d.state == Doc::State::Failed ||
               (d.state == Doc::State::Dropped && d.held);
    }

    // Searches the waiting documents from the first on while they are ready.
    void release(SetSearchUpdate *update) {
        while (!waiting_.empty()) {
            const int doc = waiting_.front();
            Doc &d = docs_[std::size_t(doc)];
            if (!isReady(d))
                break;
            waiting_.pop_front();
            if (d.state == Doc::State::Failed)
                update->unreadable.append({d.id, d.reason});
            else
                match(doc, update);
            if (d.state == Doc::State::Dropped)
                forget(d);
            ++searched_;
        }
    }

    void match(int doc, SetSearchUpdate *update) {
        const Doc &d = docs_[std::size_t(doc)];
        for (int page = 0; page < d.pages.size(); ++page) {
            const QString &folded = d.folded[page];
            if (std::none_of(needles_.cbegin(), needles_.cend(),
                             [&folded](const QString &needle) { return folded.contains(needle); }))
                continue;
            const QString &text = d.pages[page];
            const auto spans = engine::findInText(text, query_);
            for (int i = 0; i < spans.size(); ++i) {
                ++hitsFound_;
                if (hitsSent_ >= DocumentSetSearch::kMaxHits)
                    continue;
                ++hitsSent_;
                SetHit hit = contextOf(d.id, page, i, text, spans[i].first, spans[i].second);
                hit.pageLabel = engine::PageLabel(d.labels, page);
                update->hits.append(hit);
            }
        }
    }

    void send(SetSearchUpdate &update) {
        if (!search_)
            return;
        update.documentsSearched = searched_;
        update.documentsTotal = total_;
        update.hitsFound = hitsFound_;
        update.finished = waiting_.empty();
        deliver_(update);
    }

    const std::shared_ptr<Counters> counters_;
    const Deliver deliver_;
    engine::DocumentEngine *const engine_;
    // Documents read at a time: enough to keep the engine's workers busy.
    const int inFlightLimit_ = 8;

    std::vector<Doc> docs_;
    QHash<qint64, int> index_;
    qint64 keptUnits_ = 0;
    std::deque<int> queue_;
    std::unordered_map<engine::DocumentId, Reading> reading_;

    quint64 search_ = 0;
    QString query_;
    QStringList needles_;
    std::deque<int> waiting_; // the search's documents not yet searched, in its order
    int searched_ = 0;
    int total_ = 0;
    int hitsFound_ = 0;
    int hitsSent_ = 0;
};

} // namespace

struct DocumentSetSearch::Private {
    engine::DocumentEngine *engine = nullptr;
    QThread thread;
    std::unique_ptr<Worker> worker;
    std::shared_ptr<Counters> counters = std::make_shared<Counters>();
    QList<SearchDocument> documents;
    QHash<qint64, qsizetype> index;
    quint64 nextSearch = 1;
    quint64 current = 0;
};

DocumentSetSearch::DocumentSetSearch(engine::DocumentEngine *engine, QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Private>()) {
    d->engine = engine;
    d->thread.setObjectName(u"lexaria-set-search"_s);
}

DocumentSetSearch::~DocumentSetSearch() {
    if (d->worker) {
        QMetaObject::invokeMethod(
            d->worker.get(), [worker = d->worker.get()] { worker->shutdown(); },
            Qt::BlockingQueuedConnection);
        d->thread.quit();
        d->thread.wait();
        // Its thread has ended: nothing can deliver to it any more.
        d->worker.reset();
    }
}

void DocumentSetSearch::setDocuments(const QList<SearchDocument> &documents) {
    d->documents = documents;
    d->index.clear();
    for (qsizetype i = 0; i < documents.size(); ++i)
        d->index.insert(documents[i].id, i);
    d->current = 0;
    if (d->worker) {
        QMetaObject::invokeMethod(
            d->worker.get(),
            [worker = d->worker.get(), documents] { worker->setDocuments(documents); },
            Qt::QueuedConnection);
    }
}

const QList<SearchDocument> &DocumentSetSearch::documents() const {
    return d->documents;
}

const SearchDocument *DocumentSetSearch::document(qint64 id) const {
    const auto it = d->index.constFind(id);
    return it == d->index.constEnd() ? nullptr : &d->documents[*it];
}

quint64 DocumentSetSearch::search(const QString &query, const QList<qint64> &documents) {
    if (!d->worker) {
        // The thread starts with the first search, not before.
        // The worker stops before this object goes, and what it posted
        // meanwhile goes with it.
        d->worker =
            std::make_unique<Worker>(d->engine, d->counters, [this](const SetSearchUpdate &update) {
                QMetaObject::invokeMethod(
                    this,
                    [this, update] {
                        if (update.search == d->current)
                            emit updated(update);
                    },
                    Qt::QueuedConnection);
            });
        d->worker->moveToThread(&d->thread);
        d->thread.start();
        QMetaObject::invokeMethod(
            d->worker.get(),
            [worker = d->worker.get(), all = d->documents] { worker->setDocuments(all); },
            Qt::QueuedConnection);
    }
    const quint64 search = d->nextSearch++;
    d->current = search;
    QMetaObject::invokeMethod(
        d->worker.get(),
        [worker = d->worker.get(), search, query, documents] {
            worker->search(search, query, documents);
        },
        Qt::QueuedConnection);
    return search;
}

void DocumentSetSearch::stop() {
    d->current = 0;
    if (d->worker) {
        QMetaObject::invokeMethod(
            d->worker.get(), [worker = d->worker.get()] { worker->stop(); }, Qt::QueuedConnection);
    }
}

quint64 DocumentSetSearch::currentSearch() const {
    return d->current;
}

int DocumentSetSearch::documentsOpened() const {
    return d->counters->opened;
}

qint64 DocumentSetSearch::textKept() const {
    return d->counters->kept;
}

} // namespace viewer
