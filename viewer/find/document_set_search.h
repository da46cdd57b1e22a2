#pragma once

#include "viewer/find/search_document.h"

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <memory>

namespace viewer {

namespace engine {
class DocumentEngine;
}

// One place a search over several documents found.
struct SetHit {
    qint64 document = 0; // SearchDocument::id
    int page = 0;        // 0-based
    int match = 0;       // its place among the matches on its page, from 0
    // A line of context, white space made single spaces: the words matched
    // and a few either side ("…" where the text was cut).
    QString before;
    QString matched;
    QString after;
    QString pageLabel{}; // printed on the page; empty when the document has none
};

struct UnreadableDocument {
    qint64 document = 0;
    QString reason; // in Russian, such as "файл не найден"
};

// Sent as a search goes, at least once; each document's hits come together.
struct SetSearchUpdate {
    quint64 search = 0;
    QList<SetHit> hits;                   // new since the previous update
    QList<UnreadableDocument> unreadable; // new since the previous update
    int documentsSearched = 0;            // so far, of documentsTotal
    int documentsTotal = 0;
    int hitsFound = 0;     // so far; past kMaxHits the hits are counted, not sent
    bool finished = false; // the last update of its search
};

// Searches a set of documents for words, in the background. The text of a
// document is read through the engine the first time a search needs it, below
// the pages on screen, and matched on a thread of its own, and kept in memory (up to a budget; a
// document past it is read again when searched), so that a later search answers at once. Matching
// is findInText's (letter case, "ё", notation as typed), the words in order on a page, across
// line ends.
// A document that cannot be read is reported and skipped.
class DocumentSetSearch : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxHits = 2000;

    // Reads through engine, which must outlive this object.
    explicit DocumentSetSearch(engine::DocumentEngine *engine, QObject *parent = nullptr);
    ~DocumentSetSearch() override;
    Q_DISABLE_COPY_MOVE(DocumentSetSearch)

    // The collection; text kept for the previous one is forgotten.
    void setDocuments(const QList<SearchDocument> &documents);
    const QList<SearchDocument> &documents() const;
    const SearchDocument *document(qint64 id) const;

    // Searches the documents with these ids, in this order, for query; the
    // search under way stops. Returns the number its updates carry.
    quint64 search(const QString &query, const QList<qint64> &documents);
    void stop();
    quint64 currentSearch() const;

    // How many times a document has been opened for reading, and how much
    // text is kept (UTF-16 units, folded copies included).
    int documentsOpened() const;
    qint64 textKept() const;

signals:
    void updated(const viewer::SetSearchUpdate &update);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace viewer

Q_DECLARE_METATYPE(viewer::SetSearchUpdate)
