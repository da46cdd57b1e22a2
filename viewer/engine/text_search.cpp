// SPDX-License-Identifier: AGPL-3.0-or-later
#include "viewer/engine/text_search.h"

#include <vector>

namespace viewer::engine {

namespace {

QChar folded(QChar c) {
    const QChar lower = c.toCaseFolded();
    return lower == QChar(0x0451) ? QChar(0x0435) : lower; // ё → е
}

// The text as compared, and for each of its units the unit of the source it
// starts at.
struct Folded {
    QString text;
    std::vector<qsizetype> from;
};

Folded fold(QStringView source) {
    Folded result;
    result.text.reserve(source.size());
    result.from.reserve(std::size_t(source.size()));
    for (qsizetype i = 0; i < source.size(); ++i) {
        const QChar c = source.at(i);
        if (c.isSpace()) {
            if (!result.text.isEmpty() && result.text.back() == u' ')
                continue;
            result.text.append(u' ');
        } else {
            result.text.append(folded(c));
        }
        result.from.push_back(i);
    }
    return result;
}

} // namespace

QList<QPair<qsizetype, qsizetype>> findInText(QStringView text, QStringView query) {
    QList<QPair<qsizetype, qsizetype>> matches;
    const QString needle = fold(query.trimmed()).text;
    if (needle.isEmpty())
        return matches;
    const Folded haystack = fold(text);
    qsizetype at = 0;
    while ((at = haystack.text.indexOf(needle, at)) >= 0) {
        const qsizetype end = at + needle.size();
        const qsizetype first = haystack.from[std::size_t(at)];
        // The source unit after the last one matched; a folded space stands
        // for its whole run.
        qsizetype last = haystack.from[std::size_t(end - 1)] + 1;
        if (haystack.text.at(end - 1) == u' ') {
            while (last < text.size() && text.at(last).isSpace())
                ++last;
        }
        matches.append({first, last});
        at = end;
    }
    return matches;
}

QString foldedForSearch(QStringView text) {
    return fold(text).text;
}

} // namespace viewer::engine
