#pragma once

#include <QList>
#include <QObject>
#include <QRectF>
#include <QString>

namespace viewer {

// A place a search found: a page of a document and the match's rectangles
// on it.
struct SearchHit {
    QString location;    // as handed to ViewerPane::Navigate(); empty = the document shown
    int page = 0;        // 0-based
    QList<QRectF> rects; // in points from the page's top-left corner, one per line
};

// What the pane's find bar searches. By default it is the document on screen;
// a scope over more documents (the whole course) reports hits in the others
// by their location, and the pane opens them as the reader steps there.
class SearchScope : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Starts searching for query, dropping the search under way. Letter case
    // is ignored and "ё" matches "е".
    virtual void start(const QString &query) = 0;
    virtual void stop() = 0;

signals:
    // More hits, after those already reported, in reading order.
    void hitsFound(const QList<viewer::SearchHit> &hits);
    // The search for the last query has covered everything.
    void finished();
};

} // namespace viewer
