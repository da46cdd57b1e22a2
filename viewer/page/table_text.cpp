// SPDX-License-Identifier: AGPL-3.0-or-later
#include "viewer/page/table_text.h"

#include <QRegularExpression>

#include <algorithm>
#include <map>
#include <vector>

using namespace Qt::StringLiterals;

namespace viewer {

namespace {

struct Word {
    QString text;
    QRectF box;
    QList<QRectF> boxes; // of each unit of text
};

// A power of ten whose exponent is drawn raised and smaller rather than in
// superscript letters ("10" then a raised "−19"): the exponent written in
// superscript letters, as it reads.
void raiseExponents(Word *word) {
    static constexpr char16_t superscriptDigits[] = u"⁰¹²³⁴⁵⁶⁷⁸⁹";
    const QString &t = word->text;
    for (qsizetype ten = t.indexOf(u"10"_s); ten >= 0; ten = t.indexOf(u"10"_s, ten + 1)) {
        const QRectF base = word->boxes[ten].united(word->boxes[ten + 1]);
        qsizetype end = ten + 2;
        if (end < t.size() && (t.at(end) == u'-' || t.at(end) == u'−' || t.at(end) == u'+'))
            ++end;
        while (end < t.size() && t.at(end).isDigit())
            ++end;
        if (end == ten + 2 || !t.at(end - 1).isDigit() || base.isEmpty())
            continue;
        QRectF raised;
        for (qsizetype i = ten + 2; i < end; ++i)
            raised = raised.isNull() ? word->boxes[i] : raised.united(word->boxes[i]);
        if (raised.bottom() > base.bottom() - 0.25 * base.height() ||
            raised.height() > 0.9 * base.height())
            continue;
        QString exponent;
        for (qsizetype i = ten + 2; i < end; ++i) {
            const QChar c = t.at(i);
            exponent += c.isDigit() ? QChar(superscriptDigits[c.digitValue()])
                        : c == u'+' ? QChar(u'⁺')
                                    : QChar(u'⁻');
        }
        word->text.replace(ten + 2, end - ten - 2, exponent);
    }
}

struct Cell {
    QString text;
    QRectF box;
};

using Row = std::vector<Cell>;

// The words of one page's text: runs of units that are not white space.
std::vector<Word> wordsOf(const engine::PageText &page) {
    std::vector<Word> words;
    Word word;
    const auto flush = [&] {
        if (!word.text.isEmpty()) {
            raiseExponents(&word);
            words.push_back(word);
        }
        word = {};
    };
    for (qsizetype i = 0; i < page.text.size(); ++i) {
        const QChar c = page.text.at(i);
        if (c.isSpace()) {
            flush();
            continue;
        }
        word.text += c;
        const QRectF box = i < page.boxes.size() ? page.boxes[i] : QRectF();
        word.boxes.append(box);
        if (!box.isEmpty())
            word.box = word.box.isNull() ? box : word.box.united(box);
    }
    flush();
    return words;
}

double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

// One page's words in rows, top to bottom, and each row's words in cells:
// words closer than a gap that is wider than a space and narrower than the
// gap between columns.
std::vector<Row> rowsOf(std::vector<Word> words) {
    std::sort(words.begin(), words.end(),
              [](const Word &a, const Word &b) { return a.box.center().y() < b.box.center().y(); });
    std::vector<std::vector<Word>> lines;
    QRectF lineBox;
    for (const Word &word : words) {
        if (lines.empty() || word.box.center().y() > lineBox.bottom()) {
            lines.push_back({});
            lineBox = word.box;
        } else {
            lineBox = lineBox.united(word.box);
        }
        lines.back().push_back(word);
    }
    std::vector<double> heights;
    for (const Word &word : words)
        heights.push_back(word.box.height());
    const double gap = 0.6 * median(heights);

    std::vector<Row> rows;
    for (std::vector<Word> &line : lines) {
        std::sort(line.begin(), line.end(),
                  [](const Word &a, const Word &b) { return a.box.left() < b.box.left(); });
        Row row;
        for (const Word &word : line) {
            if (!row.empty() && word.box.left() - row.back().box.right() < gap) {
                row.back().text += u' ' + word.text;
                row.back().box = row.back().box.united(word.box);
            } else {
                row.push_back({word.text, word.box});
            }
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// The right edges of the columns but the last, from the table's rows: those
// with the number of cells most rows of more than one cell have (the more
// cells on a tie), so that a justified line of text above or below the table,
// its words far apart, does not set them.
std::vector<double> columnBoundaries(const std::vector<Row> &rows) {
    std::map<std::size_t, int> rowsOfSize;
    for (const Row &row : rows) {
        if (row.size() > 1)
            ++rowsOfSize[row.size()];
    }
    std::size_t columns = 1;
    int most = 0;
    for (const auto &[size, count] : rowsOfSize) {
        if (count >= most) {
            most = count;
            columns = size;
        }
    }
    if (columns == 1)
        return {};
    std::vector<double> left(columns, 1e12);
    std::vector<double> right(columns, -1e12);
    for (const Row &row : rows) {
        if (row.size() != columns)
            continue;
        for (std::size_t c = 0; c < columns; ++c) {
            left[c] = std::min(left[c], row[c].box.left());
            right[c] = std::max(right[c], row[c].box.right());
        }
    }
    std::vector<double> boundaries;
    for (std::size_t c = 0; c + 1 < columns; ++c)
        boundaries.push_back((right[c] + left[c + 1]) / 2);
    return boundaries;
}

// Superscript digits and signs as typed after "^", spaces of every width as
// one space and none at the ends; with the cell's unit each unit of it starts
// at, so that what follows a number is taken as it is written.
struct Notation {
    QString text;
    std::vector<qsizetype> from;
};

Notation plainNotation(const QString &cell) {
    static constexpr char16_t superscripts[] = u"⁰¹²³⁴⁵⁶⁷⁸⁹⁺⁻";
    static constexpr char16_t plain[] = u"0123456789+-";
    Notation result;
    const auto add = [&result](QChar c, qsizetype at) {
        result.text += c;
        result.from.push_back(at);
    };
    bool inSuperscript = false;
    for (qsizetype i = 0; i < cell.size(); ++i) {
        const QChar c = cell.at(i);
        const char16_t *at = std::char_traits<char16_t>::find(superscripts, 12, c.unicode());
        if (at) {
            if (!inSuperscript)
                add(u'^', i);
            inSuperscript = true;
            add(QChar(plain[at - superscripts]), i);
            continue;
        }
        inSuperscript = false;
        if (!c.isSpace())
            add(c, i);
        else if (!result.text.isEmpty() && result.text.back() != u' ')
            add(u' ', i);
    }
    if (result.text.endsWith(u' ')) {
        result.text.chop(1);
        result.from.pop_back();
    }
    return result;
}

QString plainSign(const QString &sign) {
    return sign == u"+"_s ? QString() : sign.isEmpty() ? QString() : u"-"_s;
}

} // namespace

CellNumber spreadsheetNumber(const QString &cell, const TableOptions &options) {
    static const QRegularExpression number(
        uR"(^([+\-−]?)(\d{1,3}(?: \d{3})+|\d+)(?:[,.](\d+(?: \d{1,3})*))?)"
        uR"((?: ?[·×⋅∙*] ?10 ?\^? ?([+\-−]?\d+)| ?[eE]([+\-−]?\d+))?(?: (.*)| *)$)"_s);
    static const QRegularExpression power(uR"(^([+\-−]?)10 ?\^ ?([+\-−]?\d+)(?: (.*)| *)$)"_s);
    static const QRegularExpression unit(uR"(^[\p{L}%°‰′″].*$)"_s);
    const Notation notation = plainNotation(cell);
    const QString &text = notation.text;
    CellNumber result;
    QString unitText;
    qsizetype unitStart = -1;
    QString exponent;
    if (const auto m = power.match(text); m.hasMatch()) {
        result.number = plainSign(m.captured(1)) + u'1';
        exponent = m.captured(2);
        unitText = m.captured(3);
        unitStart = m.capturedStart(3);
    } else if (const auto n = number.match(text); n.hasMatch()) {
        result.number = plainSign(n.captured(1)) + n.captured(2).remove(u' ');
        if (n.hasCaptured(3) && !n.captured(3).isEmpty())
            result.number += options.decimalSeparator + n.captured(3).remove(u' ');
        exponent = n.captured(4).isEmpty() ? n.captured(5) : n.captured(4);
        unitText = n.captured(6);
        unitStart = n.capturedStart(6);
    } else {
        return {};
    }
    if (!unitText.isEmpty() && !unit.match(unitText).hasMatch())
        return {};
    if (!exponent.isEmpty()) {
        const QChar sign = exponent.at(0);
        const QString digits = sign.isDigit() ? exponent : exponent.mid(1);
        result.number += u'E' + (sign == u'-' || sign == u'−' ? u"-"_s : QString()) + digits;
    }
    if (!unitText.isEmpty())
        result.unit = cell.mid(notation.from[std::size_t(unitStart)]).simplified();
    return result;
}

QString tableAsTsv(const QList<engine::PageText> &pages, const TableOptions &options) {
    std::vector<Row> rows;
    for (const engine::PageText &page : pages) {
        std::vector<Row> pageRows = rowsOf(wordsOf(page));
        rows.insert(rows.end(), pageRows.begin(), pageRows.end());
    }
    if (rows.empty())
        return {};
    const std::vector<double> boundaries = columnBoundaries(rows);
    const std::size_t columns = boundaries.size() + 1;

    // Each row's cells by column, those that fall in one column joined.
    std::vector<std::vector<QString>> table;
    for (const Row &row : rows) {
        std::vector<QString> cells(columns);
        for (const Cell &cell : row) {
            const double x = cell.box.center().x();
            const std::size_t column = std::size_t(
                std::upper_bound(boundaries.begin(), boundaries.end(), x) - boundaries.begin());
            QString &text = cells[column];
            text += (text.isEmpty() ? QString() : u" "_s) + cell.text;
        }
        table.push_back(std::move(cells));
    }

    // Numbers written out; a column with units after its numbers split in two.
    std::vector<std::vector<CellNumber>> numbers(table.size(), std::vector<CellNumber>(columns));
    std::vector<bool> hasUnits(columns, false);
    for (std::size_t r = 0; r < table.size(); ++r) {
        for (std::size_t c = 0; c < columns; ++c) {
            numbers[r][c] = spreadsheetNumber(table[r][c], options);
            hasUnits[c] = hasUnits[c] || !numbers[r][c].unit.isEmpty();
        }
    }
    QStringList lines;
    for (std::size_t r = 0; r < table.size(); ++r) {
        QStringList cells;
        for (std::size_t c = 0; c < columns; ++c) {
            const CellNumber &n = numbers[r][c];
            cells << (n.number.isEmpty() ? table[r][c] : n.number);
            if (hasUnits[c])
                cells << n.unit;
        }
        lines << cells.join(u'\t');
    }
    return lines.join(u'\n') + u'\n';
}

} // namespace viewer
