#pragma once

#include "viewer/find/document_set_search.h"

#include <QWidget>

class QLabel;
class QProgressBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace viewer {

// The hits of a search over several documents, grouped by document in the
// order searched, and the documents by their sections when they come from
// more than one: each document by its caption and what it belongs to, each
// hit by its page and a line of context with the words in bold. Documents
// that could not be read are named where they would be. While documents are
// still being read a bar shows how far it has got.
class SearchResultsPanel : public QWidget {
    Q_OBJECT
public:
    explicit SearchResultsPanel(QWidget *parent = nullptr);

    // A new list for a search of these documents (in this order); what is
    // searched is named as scopeCaption, such as "во всём курсе".
    void begin(const QList<SearchDocument> &documents, const QString &scopeCaption);
    void add(const SetSearchUpdate &update);
    void clear();

    int hitCount() const { return int(hits_.size()); }
    const SetHit &hit(int index) const { return hits_[index]; }
    bool isReading() const;
    // The last update of the search has come.
    bool isFinished() const { return finished_; }
    QString summary() const;
    QTreeWidget *list() const { return list_; }
    // The row of a hit, and the hit of a row (-1 for a document's row or a
    // note).
    QTreeWidgetItem *itemOf(int hit) const;
    int hitOf(const QTreeWidgetItem *item) const;
    // Marks the hit shown in the pane.
    void setCurrentHit(int hit);

signals:
    // The reader clicked a hit, or pressed Enter on it.
    void hitActivated(int hit);

private:
    QTreeWidgetItem *groupFor(qint64 document);
    const SearchDocument *documentOf(qint64 id) const;
    // Where a document's row goes: under its section's, or at the top.
    QTreeWidgetItem *placeFor(const SearchDocument *document);
    void updateSummary();

    QLabel *const summary_;
    QProgressBar *const progress_;
    QTreeWidget *const list_;
    QList<SearchDocument> documents_;
    QString scopeCaption_;
    QList<SetHit> hits_;
    QList<QTreeWidgetItem *> hitItems_;
    QHash<qint64, QTreeWidgetItem *> groups_;
    QHash<QString, QTreeWidgetItem *> sections_; // by caption
    bool bySection_ = false;
    int unreadable_ = 0;
    int hitsFound_ = 0;
    bool reading_ = false;
    bool finished_ = false;
};

} // namespace viewer
