#include "viewer/page/page_text.h"

#include <algorithm>

namespace viewer {

namespace {

bool isWordUnit(QChar c) {
    return c.isLetterOrNumber() || c.isMark() || c == u'_' || c == QChar(0x00AD) || c.isSurrogate();
}

} // namespace

PageInfo PageInfo::fromReply(const engine::PageInfoReply &reply) {
    PageInfo info;
    info.text = reply.text;
    info.links = reply.links;
    qsizetype from = 0;
    for (qsizetype i = 0; i < info.text.text.size(); ++i) {
        if (info.text.text.at(i) != u'\n')
            continue;
        const QList<QRectF> rects = info.text.rects(from, i);
        if (!rects.isEmpty())
            info.lines.append({from, i, rects.first()});
        from = i + 1;
    }
    return info;
}

const engine::Link *PageInfo::linkAt(QPointF point) const {
    for (const engine::Link &link : links) {
        if (link.rect.contains(point))
            return &link;
    }
    return nullptr;
}

qsizetype PageInfo::caretAt(QPointF point) const {
    if (lines.isEmpty())
        return 0;
    // The line nearest the point, so that a pointer in the margin or past a
    // line's end picks the line beside it.
    const Line *best = nullptr;
    double bestScore = 0;
    for (const Line &line : lines) {
        const QRectF &r = line.rect;
        const double dy = std::max({r.top() - point.y(), point.y() - r.bottom(), 0.0});
        const double dx = std::max({r.left() - point.x(), point.x() - r.right(), 0.0});
        // Height first: only lines level with the pointer compete in width.
        const double score = dy * 1000 + dx;
        if (!best || score < bestScore) {
            best = &line;
            bestScore = score;
        }
    }
    for (qsizetype i = best->from; i < best->to; ++i) {
        const QRectF &box = text.boxes.at(i);
        if (!box.isEmpty() && point.x() < box.center().x())
            return i;
    }
    return best->to;
}

std::pair<qsizetype, qsizetype> PageInfo::wordAt(QPointF point) const {
    const QString &units = text.text;
    // The unit under the pointer, or the word's unit just left of the caret
    // when the pointer is on that unit's right half.
    qsizetype unit = caretAt(point);
    const bool onUnit =
        unit < units.size() && isWordUnit(units.at(unit)) && text.boxes.at(unit).contains(point);
    if (!onUnit && unit > 0 && isWordUnit(units.at(unit - 1)))
        --unit;
    qsizetype from = unit;
    qsizetype to = unit;
    while (from > 0 && isWordUnit(units.at(from - 1)))
        --from;
    while (to < units.size() && isWordUnit(units.at(to)))
        ++to;
    return {from, to};
}

QString PageInfo::textBetween(qsizetype from, qsizetype to) const {
    QString part = text.text.mid(from, to - from);
    while (part.endsWith(u'\n'))
        part.chop(1);
    return part;
}

} // namespace viewer
