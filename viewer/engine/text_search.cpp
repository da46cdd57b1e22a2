#include "viewer/engine/text_search.h"

#include <algorithm>
#include <array>
#include <vector>

using namespace Qt::StringLiterals;

namespace viewer::engine {

namespace {

// Latin letters folded to the Cyrillic ones they look like (after case
// folding, so each pair stands for its capitals too).
constexpr std::array<std::pair<char16_t, char16_t>, 12> kLookAlikes{{
    {u'a', u'а'},
    {u'b', u'в'},
    {u'c', u'с'},
    {u'e', u'е'},
    {u'h', u'н'},
    {u'k', u'к'},
    {u'm', u'м'},
    {u'o', u'о'},
    {u'p', u'р'},
    {u't', u'т'},
    {u'x', u'х'},
    {u'y', u'у'},
}};

// The names a student types for the Greek letters of the course.
struct GreekName {
    std::u16string_view name;
    char16_t letter;
};
constexpr GreekName kGreekNames[] = {
    {u"альфа", u'α'},   {u"alpha", u'α'},   {u"бета", u'β'},    {u"beta", u'β'},
    {u"гамма", u'γ'},   {u"gamma", u'γ'},   {u"дельта", u'δ'},  {u"delta", u'δ'},
    {u"эпсилон", u'ε'}, {u"epsilon", u'ε'}, {u"дзета", u'ζ'},   {u"zeta", u'ζ'},
    {u"эта", u'η'},     {u"eta", u'η'},     {u"тета", u'θ'},    {u"theta", u'θ'},
    {u"йота", u'ι'},    {u"iota", u'ι'},    {u"каппа", u'κ'},   {u"kappa", u'κ'},
    {u"лямбда", u'λ'},  {u"ламбда", u'λ'},  {u"lambda", u'λ'},  {u"мю", u'μ'},
    {u"mu", u'μ'},      {u"ню", u'ν'},      {u"nu", u'ν'},      {u"кси", u'ξ'},
    {u"xi", u'ξ'},      {u"пи", u'π'},      {u"pi", u'π'},      {u"ро", u'ρ'},
    {u"rho", u'ρ'},     {u"сигма", u'σ'},   {u"sigma", u'σ'},   {u"тау", u'τ'},
    {u"tau", u'τ'},     {u"ипсилон", u'υ'}, {u"upsilon", u'υ'}, {u"фи", u'φ'},
    {u"phi", u'φ'},     {u"хи", u'χ'},      {u"chi", u'χ'},     {u"пси", u'ψ'},
    {u"psi", u'ψ'},     {u"омега", u'ω'},   {u"omega", u'ω'},   {u"омикрон", u'ο'},
    {u"omicron", u'ο'},
};

bool isInvisible(char16_t c) {
    return c == 0x00AD || (c >= 0x200B && c <= 0x200D) || c == 0x2060 || c == 0xFEFF;
}

// One unit as compared; a null QChar for a unit that is not compared at all.
QChar folded(QChar c) {
    // Superscripts and subscripts (digits, signs, letters) as their base.
    const QChar::Decomposition tag = c.decompositionTag();
    if (tag == QChar::Super || tag == QChar::Sub) {
        const QString base = c.decomposition();
        if (base.size() == 1)
            c = base.at(0);
    }
    const char16_t u = c.toCaseFolded().unicode();
    switch (u) {
    case u'ё':
        return QChar(u'е');
    case u'^':
    case u'_':
        return {};
    case 0x2010: // hyphen
    case 0x2011: // non-breaking hyphen
    case 0x2012: // figure dash
    case 0x2212: // minus sign
        return QChar(u'-');
    case u'*':
    case 0x00D7: // ×
    case 0x2219: // ∙
    case 0x22C5: // ⋅
        return QChar(0x00B7);
    case 0x03C2: // final sigma
        return QChar(u'σ');
    default:
        break;
    }
    if (isInvisible(u))
        return {};
    for (const auto &[latin, cyrillic] : kLookAlikes) {
        if (u == latin)
            return QChar(cyrillic);
    }
    return QChar(u);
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
            const QChar f = folded(c);
            if (f.isNull())
                continue;
            result.text.append(f);
        }
        result.from.push_back(i);
    }
    return result;
}

// The query's runs of letters that name a Greek letter, as [start, end) and
// the letter.
struct NamedLetter {
    qsizetype start;
    qsizetype end;
    QChar letter;
};

std::vector<NamedLetter> greekNamesIn(QStringView query) {
    std::vector<NamedLetter> names;
    qsizetype i = 0;
    while (i < query.size()) {
        if (!query.at(i).isLetter()) {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < query.size() && query.at(end).isLetter())
            ++end;
        const QString word = query.mid(i, end - i).toString().toCaseFolded();
        for (const GreekName &g : kGreekNames) {
            if (word == QStringView(g.name)) {
                names.push_back({i, end, QChar(g.letter)});
                break;
            }
        }
        i = end;
    }
    return names;
}

} // namespace

QStringList searchNeedles(QStringView query) {
    const QStringView trimmed = query.trimmed();
    QStringList needles;
    if (trimmed.isEmpty())
        return needles;
    const std::vector<NamedLetter> names = greekNamesIn(trimmed);
    // Each name read either way; a query rarely names more than a few
    // letters, and past that all of them are read as letters.
    const std::size_t ways = names.size() <= 4 ? std::size_t(1) << names.size() : 2;
    for (std::size_t way = 0; way < ways; ++way) {
        QString typed;
        qsizetype at = 0;
        for (std::size_t n = 0; n < names.size(); ++n) {
            const bool asLetter = names.size() <= 4 ? (way >> n) & 1 : way == 1;
            if (!asLetter)
                continue;
            typed += trimmed.mid(at, names[n].start - at);
            typed += names[n].letter;
            at = names[n].end;
        }
        typed += trimmed.mid(at);
        const QString needle = fold(typed).text.trimmed();
        if (!needle.isEmpty() && !needles.contains(needle))
            needles.append(needle);
    }
    return needles;
}

QList<QPair<qsizetype, qsizetype>> findInText(QStringView text, QStringView query) {
    QList<QPair<qsizetype, qsizetype>> matches;
    const QStringList needles = searchNeedles(query);
    if (needles.isEmpty())
        return matches;
    const Folded haystack = fold(text);
    // Every needle's occurrences, then the earliest (the longest at one
    // place) kept where they overlap.
    std::vector<std::pair<qsizetype, qsizetype>> found;
    for (const QString &needle : needles) {
        qsizetype at = 0;
        while ((at = haystack.text.indexOf(needle, at)) >= 0) {
            found.emplace_back(at, at + needle.size());
            at += needle.size();
        }
    }
    std::sort(found.begin(), found.end(), [](const auto &a, const auto &b) {
        return a.first != b.first ? a.first < b.first : a.second > b.second;
    });
    qsizetype reached = 0;
    for (const auto &[at, end] : found) {
        if (at < reached)
            continue;
        reached = end;
        const qsizetype first = haystack.from[std::size_t(at)];
        // The source unit after the last one matched; a folded space stands
        // for its whole run.
        qsizetype last = haystack.from[std::size_t(end - 1)] + 1;
        if (haystack.text.at(end - 1) == u' ') {
            while (last < text.size() && text.at(last).isSpace())
                ++last;
        }
        matches.append({first, last});
    }
    return matches;
}

QString foldedForSearch(QStringView text) {
    return fold(text).text;
}

} // namespace viewer::engine
