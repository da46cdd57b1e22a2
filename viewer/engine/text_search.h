// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// Finding words in a page's text: plain string work, no engine calls, so it
// runs wherever the text is.

#include <QList>
#include <QPair>
#include <QString>
#include <QStringView>

namespace viewer::engine {

// The spans [first, second) of text where query occurs. Letter case is
// ignored, "ё" and "е" are the same letter, and a run of white space (a line
// end included) matches any run of white space. Matches do not overlap.
QList<QPair<qsizetype, qsizetype>> findInText(QStringView text, QStringView query);

// The form findInText compares: letters case-folded, "ё" as "е", each run of
// white space one space. findInText(text, query) finds something exactly when
// foldedForSearch(text) contains foldedForSearch(query.trimmed()), so a text
// searched many times can be folded once and passed over quickly.
QString foldedForSearch(QStringView text);

} // namespace viewer::engine
