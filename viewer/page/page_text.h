#pragma once

#include "viewer/engine/engine_types.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <utility>

namespace viewer {

// The engine's text of a page in reading order: within each of its columns,
// pieces of one printed line that the engine gave apart (a list's number
// drawn after its item) joined left to right with a space, and a line the
// engine gave after one below it moved above it. The columns keep the
// engine's order, and nothing is joined across them. Boxes move with their
// units.
engine::PageText inReadingOrder(const engine::PageText &text);

// The text and links of one page as the view points into them: the page's
// text in reading order with the box of each line, in page points.
struct PageInfo {
    struct Line {
        qsizetype from = 0;
        qsizetype to = 0; // the line end
        QRectF rect;
    };
    engine::PageText text;
    QList<engine::Link> links;
    QList<engine::Annotation> annotations;
    QList<Line> lines;

    static PageInfo fromReply(const engine::PageInfoReply &reply);

    // The link under the point; null when none.
    const engine::Link *linkAt(QPointF point) const;
    // The notes with something to say (a sticky note, a comment on a marked
    // passage), in the page's order, as indices into annotations.
    QList<int> notes() const;
    // The note under the point, a sticky note before a marked passage under
    // it; -1 when none.
    int noteAt(QPointF point) const;
    // The place between two units of text nearest to the point: index of the
    // unit after it.
    qsizetype caretAt(QPointF point) const;
    // The word under the point, or the one just left of it, as [from, to);
    // empty when there is none.
    std::pair<qsizetype, qsizetype> wordAt(QPointF point) const;
    // The text of units [from, to) without the line ends it closes with.
    QString textBetween(qsizetype from, qsizetype to) const;
};

} // namespace viewer
