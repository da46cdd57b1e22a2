#include "viewer/page/page_text.h"

#include <algorithm>
#include <functional>
#include <queue>
#include <vector>

namespace viewer {

namespace {

bool isWordUnit(QChar c) {
    return c.isLetterOrNumber() || c.isMark() || c == u'_' || c == QChar(0x00AD) || c.isSurrogate();
}

// One printed line: the engine's lines it is made of, left to right.
struct Row {
    struct Part {
        qsizetype from = 0;
        qsizetype to = 0; // without the line end
        QRectF rect;
    };
    QList<Part> parts;
    QRectF rect; // empty for a line without boxes
};

double verticalOverlap(const QRectF &a, const QRectF &b) {
    return std::min(a.bottom(), b.bottom()) - std::max(a.top(), b.top());
}

// Side by side on one baseline and near: pieces of one line. Further apart
// they may be two columns, which must not be read across.
bool sameLine(const QRectF &a, const QRectF &b) {
    const double height = std::min(a.height(), b.height());
    if (height <= 0 || verticalOverlap(a, b) < height / 2)
        return false;
    const double gap = std::max(b.left() - a.right(), a.left() - b.right());
    return gap >= -height / 4 && gap <= height;
}

// a is to be read before b in the same column: wholly above it and sharing
// some of its width.
bool above(const QRectF &a, const QRectF &b) {
    if (a.isEmpty() || b.isEmpty())
        return false;
    const double overlap = std::min(a.right(), b.right()) - std::max(a.left(), b.left());
    return overlap > 0 && a.center().y() < b.top() && a.bottom() < b.center().y();
}

constexpr qsizetype maxOrderedLines = 1500;

engine::PageText columnInReadingOrder(const engine::PageText &text) {
    const QString &units = text.text;
    // Ordering compares every line with every other: a page of thousands of
    // lines keeps the engine's order rather than take seconds. Text whose
    // boxes do not match it unit for unit is left as it came.
    if (text.boxes.size() != units.size() || units.count(u'\n') > maxOrderedLines)
        return text;
    std::vector<Row> rows;
    bool joined = false;
    qsizetype from = 0;
    for (qsizetype i = 0; i <= units.size(); ++i) {
        if (i < units.size() && units.at(i) != u'\n')
            continue;
        if (i > from || i < units.size()) {
            QRectF rect;
            for (qsizetype u = from; u < i; ++u) {
                if (!text.boxes.at(u).isEmpty())
                    rect = rect.isEmpty() ? text.boxes.at(u) : rect.united(text.boxes.at(u));
            }
            const Row::Part part{from, i, rect};
            const auto row = rect.isEmpty()
                                 ? rows.end()
                                 : std::find_if(rows.begin(), rows.end(), [&rect](const Row &r) {
                                       return !r.rect.isEmpty() && sameLine(r.rect, rect);
                                   });
            if (row == rows.end()) {
                rows.push_back({{part}, rect});
            } else {
                joined = true;
                const auto at =
                    std::find_if(row->parts.begin(), row->parts.end(), [&rect](const Row::Part &p) {
                        return p.rect.left() > rect.left();
                    });
                row->parts.insert(at, part);
                row->rect = row->rect.united(rect);
            }
        }
        from = i + 1;
    }

    // The engine's order, except where a row must come before one it gave
    // earlier: the earliest row whose rows above are all placed goes next.
    const std::size_t count = rows.size();
    std::vector<std::vector<std::size_t>> below(count);
    std::vector<int> waitingFor(count, 0);
    bool moved = false;
    for (std::size_t a = 0; a < count; ++a) {
        for (std::size_t b = 0; b < count; ++b) {
            if (a != b && above(rows[a].rect, rows[b].rect)) {
                below[a].push_back(b);
                ++waitingFor[b];
                moved = moved || a > b;
            }
        }
    }
    if (!joined && !moved)
        return text;
    std::priority_queue<std::size_t, std::vector<std::size_t>, std::greater<>> ready;
    for (std::size_t r = 0; r < count; ++r) {
        if (waitingFor[r] == 0)
            ready.push(r);
    }
    engine::PageText result;
    result.text.reserve(units.size() + qsizetype(count));
    result.boxes.reserve(units.size() + qsizetype(count));
    const bool closed = units.endsWith(u'\n');
    for (std::size_t placed = 1; !ready.empty(); ++placed) {
        const std::size_t r = ready.top();
        ready.pop();
        for (std::size_t b : below[r]) {
            if (--waitingFor[b] == 0)
                ready.push(b);
        }
        const QList<Row::Part> &parts = rows[r].parts;
        for (qsizetype p = 0; p < parts.size(); ++p) {
            const Row::Part &part = parts[p];
            // Pieces that touch (a superscript) join without a space.
            const bool noSpace =
                p == 0 || result.text.endsWith(u' ') ||
                (part.to > part.from && units.at(part.from).isSpace()) ||
                part.rect.left() - parts[p - 1].rect.right() < part.rect.height() / 8;
            if (!noSpace) {
                result.text.append(u' ');
                result.boxes.append(QRectF());
            }
            result.text.append(units.mid(part.from, part.to - part.from));
            result.boxes.append(text.boxes.mid(part.from, part.to - part.from));
        }
        // Each line ends as the engine's did, the last one too.
        if (placed < count || closed) {
            result.text.append(u'\n');
            result.boxes.append(QRectF());
        }
    }
    return result;
}

} // namespace

engine::PageText inReadingOrder(const engine::PageText &text) {
    if (text.columnStarts.isEmpty() || text.boxes.size() != text.text.size())
        return columnInReadingOrder(text);
    // Column by column: nothing is joined or moved across a gutter.
    engine::PageText result;
    for (qsizetype c = 0; c <= text.columnStarts.size(); ++c) {
        const qsizetype from = c == 0 ? 0 : text.columnStarts.at(c - 1);
        const qsizetype to =
            c < text.columnStarts.size() ? text.columnStarts.at(c) : text.text.size();
        engine::PageText column;
        column.text = text.text.mid(from, to - from);
        column.boxes = text.boxes.mid(from, to - from);
        column = columnInReadingOrder(column);
        if (c > 0)
            result.columnStarts.append(result.text.size());
        result.text.append(column.text);
        result.boxes.append(column.boxes);
    }
    return result;
}

PageInfo PageInfo::fromReply(const engine::PageInfoReply &reply) {
    PageInfo info;
    info.text = inReadingOrder(reply.text);
    info.links = reply.links;
    info.annotations = reply.annotations;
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

QList<int> PageInfo::notes() const {
    QList<int> result;
    for (int i = 0; i < int(annotations.size()); ++i) {
        const engine::Annotation &note = annotations[i];
        if (note.kind != engine::Annotation::Kind::FreeText && !note.text.isEmpty())
            result.append(i);
    }
    return result;
}

int PageInfo::noteAt(QPointF point) const {
    int found = -1;
    for (int i : notes()) {
        const engine::Annotation &note = annotations[i];
        if (!note.rect.contains(point))
            continue;
        if (found < 0 || (note.kind == engine::Annotation::Kind::Note &&
                          annotations[found].kind != engine::Annotation::Kind::Note))
            found = i;
    }
    return found;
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
