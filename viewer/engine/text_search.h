#pragma once

// Finding words in a page's text: plain string work, no engine calls, so it
// runs wherever the text is.

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace viewer::engine {

// The spans [first, second) of text where query occurs. Letter case is
// ignored, "ё" and "е" are the same letter, and a run of white space (a line
// end, a thin or no-break space included) matches any run of white space.
// Matches do not overlap. The query may be typed as a student types a
// physics course's notation:
//  - a Greek letter by its Russian or Latin name ("лямбда", "lambda" → λ),
//    the name itself still found where it is written out;
//  - superscripts and subscripts as plain characters, "^" and "_" optional
//    ("10-19", "10^-19" → 10⁻¹⁹; "U0", "U_0" → U₀);
//  - Latin and Cyrillic letters that look alike as one ("мкФ" with a Latin
//    "к" or "C" for "С"), the minus sign and hyphens as "-", and "*", "×",
//    "·" as one multiplication sign.
QList<QPair<qsizetype, qsizetype>> findInText(QStringView text, QStringView query);

// The form findInText compares: the folding above applied unit by unit.
// findInText(text, query) finds something exactly when foldedForSearch(text)
// contains one of searchNeedles(query), so a text searched many times can be
// folded once and passed over quickly.
QString foldedForSearch(QStringView text);

// The folded forms of the query that are looked for: the query as typed and
// with the names of Greek letters read as letters; empty for a query of white
// space.
QStringList searchNeedles(QStringView query);

} // namespace viewer::engine
