/*
 * Writes the engine's requests and replies to a QDataStream and reads them back, field by field.
 * The stream carries no field names, so each pair of operators must keep the same fields, order
 * and integer widths; a change to one side alone shifts everything after it. Plain ints travel as
 * qint32 and enums as quint8, read into a local and then assigned. The readers hand back the
 * stream without looking at its status, so the caller has to check it before relying on the value.
 * Error, OpenReply, PageText and Annotation also repair what they read, and replies that nest them
 * get those repairs too.
 */
#include "viewer/engine/engine_types.h"

#include <QDataStream>

#include <algorithm>

namespace viewer::engine {

QDataStream &operator<<(QDataStream &out, const Error &v) {
    return out << static_cast<quint8>(v.kind) << v.message;
}

// LinkLoop must stay the last enumerator for the range check to hold: it is 13, so 13 is accepted
// and 14 becomes Failed. A kind added after it has to replace it here, or it would arrive as
// Failed.
QDataStream &operator>>(QDataStream &in, Error &v) {
    quint8 kind = 0;
    in >> kind >> v.message;
    v.kind = kind <= static_cast<quint8>(ErrorKind::LinkLoop) ? static_cast<ErrorKind>(kind)
                                                              : ErrorKind::Failed;
    return in;
}

QDataStream &operator<<(QDataStream &out, const OpenRequest &v) {
    // v.file is left out because a descriptor number means nothing in another process. The
    // password does travel, so these bytes must be handled as confidential.
    return out << v.document << v.path << v.showFirstPage << v.firstPageWidth << v.firstPage
               << v.password;
}

// v.file is not touched and keeps whatever handle it held before the read.
QDataStream &operator>>(QDataStream &in, OpenRequest &v) {
    return in >> v.document >> v.path >> v.showFirstPage >> v.firstPageWidth >> v.firstPage >>
           v.password;
}

QDataStream &operator<<(QDataStream &out, const OpenReply &v) {
    return out << v.document << v.error << v.path << qint32(v.pageCount) << v.firstPageSize
               << v.title << v.firstPage << v.pageLabels;
}

QDataStream &operator>>(QDataStream &in, OpenReply &v) {
    qint32 pageCount = 0;
    in >> v.document >> v.error >> v.path >> pageCount >> v.firstPageSize >> v.title >>
        v.firstPage >> v.pageLabels;
    // The count has to be in place before the labels are normalized, since it is the bound they
    // are fitted to.
    v.pageCount = pageCount;
    // Ranges in order inside the document, whatever the other side sent.
    v.pageLabels = NormalizedPageLabels(v.pageLabels, v.pageCount);
    return in;
}

QDataStream &operator<<(QDataStream &out, const PageSizesRequest &v) {
    return out << v.document << qint32(v.first) << qint32(v.count);
}

QDataStream &operator>>(QDataStream &in, PageSizesRequest &v) {
    qint32 first = 0;
    qint32 count = 0;
    in >> v.document >> first >> count;
    // Neither number is checked here: a negative or overlong range arrives as sent, and whoever
    // serves the request has to fit it to the document.
    v.first = first;
    v.count = count;
    return in;
}

QDataStream &operator<<(QDataStream &out, const PageSizesReply &v) {
    // The list writes its own length ahead of its items, so the reply needs no separate count.
    return out << v.document << qint32(v.first) << v.sizes;
}

QDataStream &operator>>(QDataStream &in, PageSizesReply &v) {
    qint32 first = 0;
    in >> v.document >> first >> v.sizes;
    v.first = first;
    return in;
}

// OpenRequest and OpenReply both nest a RenderRequest through this operator, so a change to its
// layout changes theirs as well.
QDataStream &operator<<(QDataStream &out, const RenderRequest &v) {
    return out << v.document << v.request << qint32(v.page) << v.scale << v.tile
               << qint32(v.priority) << qint32(v.timeoutMs) << v.dark;
}

QDataStream &operator>>(QDataStream &in, RenderRequest &v) {
    qint32 page = 0;
    qint32 priority = 0;
    qint32 timeout = 0;
    in >> v.document >> v.request >> page >> v.scale >> v.tile >> priority >> timeout >> v.dark;
    v.page = page;
    v.priority = priority;
    v.timeoutMs = timeout;
    return in;
}

QDataStream &operator<<(QDataStream &out, const RenderReply &v) {
    // Qt streams a QImage as PNG, so each reply costs an encode here and a decode on the other
    // side.
    return out << v.document << v.request << qint32(v.page) << v.scale << v.tile << v.pageSize
               << v.image << v.error;
}

QDataStream &operator>>(QDataStream &in, RenderReply &v) {
    qint32 page = 0;
    in >> v.document >> v.request >> page >> v.scale >> v.tile >> v.pageSize >> v.image >> v.error;
    v.page = page;
    return in;
}

// Walks the units once, growing one rectangle per line and storing it at each line end. For the
// text "ab\ncd", rects(1, 4) gives two rectangles: the box of "b" and the box of "c".
QList<QRectF> PageText::rects(qsizetype from, qsizetype to) const {
    QList<QRectF> result;
    // from is clamped first because it is the lower bound for to: a reversed or outlying range
    // then becomes empty instead of breaking std::clamp, which needs its low bound no greater than
    // its high one.
    from = std::clamp<qsizetype>(from, 0, boxes.size());
    to = std::clamp<qsizetype>(to, from, boxes.size());
    QRectF line;
    for (qsizetype i = from; i < to; ++i) {
        // The range is bounded by boxes alone, so text must be at least as long as boxes; the
        // reader below ensures this for text that came through a stream.
        if (text.at(i) == u'\n') {
            if (!line.isEmpty())
                result.append(line);
            // Starting afresh keeps the next line from being joined to this one. Blank lines leave
            // the rectangle empty and add nothing.
            line = QRectF();
            continue;
        }
        // Units without an area are passed over, so that they neither start a line nor stretch it.
        if (!boxes.at(i).isEmpty())
            line = line.isEmpty() ? boxes.at(i) : line.united(boxes.at(i));
    }
    // The range may stop before a line end, in which case the last line is still pending.
    if (!line.isEmpty())
        result.append(line);
    return result;
}

QDataStream &operator<<(QDataStream &out, const PageText &v) {
    // qsizetype differs in width between platforms, so the indexes are written as qint64.
    QList<qint64> starts(v.columnStarts.cbegin(), v.columnStarts.cend());
    return out << v.text << v.boxes << starts;
}

// When fewer boxes than units arrive, the missing ones are added empty, and rects() skips them;
// surplus boxes are dropped.
QDataStream &operator>>(QDataStream &in, PageText &v) {
    QList<qint64> starts;
    in >> v.text >> v.boxes >> starts;
    // One box per unit of text, and columns that begin inside it in order,
    // whatever the other side sent.
    v.boxes.resize(v.text.size());
    v.columnStarts.clear();
    for (qint64 start : starts) {
        // An index is kept only if it is above the last one kept, or above 0 for the first, as the
        // first column's start is implied. With 10 units of text, 0, 4, 4, 12, 7 becomes 4, 7.
        if (start > (v.columnStarts.isEmpty() ? 0 : v.columnStarts.back()) && start < v.text.size())
            v.columnStarts.append(qsizetype(start));
    }
    return in;
}

QDataStream &operator<<(QDataStream &out, const Link &v) {
    return out << v.rect << v.uri << qint32(v.page) << v.target;
}

QDataStream &operator>>(QDataStream &in, Link &v) {
    qint32 page = -1;
    in >> v.rect >> v.uri >> page >> v.target;
    // The page count is not known here, so the number is taken as sent; check it against the
    // document before going there.
    v.page = page;
    return in;
}

QDataStream &operator<<(QDataStream &out, const PageInfoRequest &v) {
    return out << v.document << v.request << qint32(v.page);
}

QDataStream &operator>>(QDataStream &in, PageInfoRequest &v) {
    qint32 page = 0;
    in >> v.document >> v.request >> page;
    v.page = page;
    return in;
}

QDataStream &operator<<(QDataStream &out, const Annotation &v) {
    return out << quint8(v.kind) << v.rect << v.text << v.author;
}

QDataStream &operator>>(QDataStream &in, Annotation &v) {
    quint8 kind = 0;
    in >> kind >> v.rect >> v.text >> v.author;
    // FreeText is the last kind, 2, so a 3 is read as a Note; its rectangle, text and author are
    // kept. A new kind at the end has to take FreeText's place in this check.
    v.kind = kind <= quint8(Annotation::Kind::FreeText) ? Annotation::Kind(kind)
                                                        : Annotation::Kind::Note;
    return in;
}

QDataStream &operator<<(QDataStream &out, const PageInfoReply &v) {
    return out << v.document << v.request << qint32(v.page) << v.pageSize << v.text << v.links
               << v.annotations << v.error;
}

QDataStream &operator>>(QDataStream &in, PageInfoReply &v) {
    qint32 page = 0;
    in >> v.document >> v.request >> page >> v.pageSize >> v.text >> v.links >> v.annotations >>
        v.error;
    v.page = page;
    return in;
}

QDataStream &operator<<(QDataStream &out, const PageTextRequest &v) {
    return out << v.document << v.request << qint32(v.page) << qint32(v.priority);
}

QDataStream &operator>>(QDataStream &in, PageTextRequest &v) {
    qint32 page = 0;
    qint32 priority = 0;
    in >> v.document >> v.request >> page >> priority;
    v.page = page;
    v.priority = priority;
    return in;
}

QDataStream &operator<<(QDataStream &out, const PageTextReply &v) {
    return out << v.document << v.request << qint32(v.page) << v.text << v.error;
}

QDataStream &operator>>(QDataStream &in, PageTextReply &v) {
    qint32 page = 0;
    in >> v.document >> v.request >> page >> v.text >> v.error;
    v.page = page;
    return in;
}

QDataStream &operator<<(QDataStream &out, const OutlineEntry &v) {
    return out << v.title << qint32(v.depth) << qint32(v.page) << v.target << v.uri;
}

QDataStream &operator>>(QDataStream &in, OutlineEntry &v) {
    qint32 depth = 0;
    qint32 page = -1;
    in >> v.title >> depth >> page >> v.target >> v.uri;
    // Depth is taken as sent too, and is not held to maxOutlineDepth on reading.
    v.depth = depth;
    v.page = page;
    return in;
}

QDataStream &operator<<(QDataStream &out, const OutlineReply &v) {
    return out << v.document << v.entries << v.cut << v.error;
}

QDataStream &operator>>(QDataStream &in, OutlineReply &v) {
    return in >> v.document >> v.entries >> v.cut >> v.error;
}

QDataStream &operator<<(QDataStream &out, const SearchRequest &v) {
    return out << v.document << v.request << v.query;
}

QDataStream &operator>>(QDataStream &in, SearchRequest &v) {
    return in >> v.document >> v.request >> v.query;
}

QDataStream &operator<<(QDataStream &out, const TextMatch &v) {
    return out << qint32(v.page) << v.rects;
}

QDataStream &operator>>(QDataStream &in, TextMatch &v) {
    qint32 page = 0;
    in >> page >> v.rects;
    v.page = page;
    return in;
}

QDataStream &operator<<(QDataStream &out, const SearchReply &v) {
    return out << v.document << v.request << v.matches << qint32(v.pagesSearched) << v.finished
               << v.error;
}

QDataStream &operator>>(QDataStream &in, SearchReply &v) {
    qint32 pages = 0;
    in >> v.document >> v.request >> v.matches >> pages >> v.finished >> v.error;
    v.pagesSearched = pages;
    return in;
}

QDataStream &operator<<(QDataStream &out, const ExtractPagesRequest &v) {
    // Copied into a list of qint32 so that the width on the stream is fixed, whatever int is.
    // Order and repeated pages are kept, as both matter to the result. v.output is not written,
    // being a descriptor.
    QList<qint32> pages;
    pages.reserve(v.pages.size());
    for (int page : v.pages)
        pages.append(page);
    return out << v.document << v.request << pages << v.append << v.bookmark;
}

QDataStream &operator>>(QDataStream &in, ExtractPagesRequest &v) {
    QList<qint32> pages;
    in >> v.document >> v.request >> pages >> v.append >> v.bookmark;
    // v may be reused, and without this the new pages would follow the old ones.
    v.pages.clear();
    v.pages.reserve(pages.size());
    for (qint32 page : pages)
        v.pages.append(page);
    return in;
}

QDataStream &operator<<(QDataStream &out, const ExtractPagesReply &v) {
    return out << v.document << v.request << qint32(v.pagesDone) << v.bytes << v.finished
               << v.error;
}

QDataStream &operator>>(QDataStream &in, ExtractPagesReply &v) {
    qint32 done = 0;
    in >> v.document >> v.request >> done >> v.bytes >> v.finished >> v.error;
    v.pagesDone = done;
    return in;
}

} // namespace viewer::engine
