// SPDX-License-Identifier: AGPL-3.0-or-later
#include "checkcourse/text_fit.h"

#include "ui/face.h"
#include "ui/text_layout.h"

#include <QFontInfo>
#include <QRegularExpression>
#include <QTextLayout>

using namespace Qt::StringLiterals;

namespace checkcourse {

namespace {

// Measures course texts in the windows that show them and turns each misfit into a Russian
// message. MeasureCourseTexts walks the text boxes and hands the fields it accepts to faultsOf,
// which lays a text out once through linesOf and runs its checks on the resulting lines. Each line
// keeps its offset in the whole text, so the contact check can match parts of the text to lines.
// The advice below ends both messages about a pair split by a line break, since a no-break space
// holds such a pair together.
const QString kAdvice =
    u"поставьте между ними неразрывный пробел (U+00A0) вместо обычного или сократите строку"_s;

struct Line {
    QString text;
    qreal width = 0;
    qsizetype start = 0;
};

// The positions come from a layout of ShownText(text) but cut the raw text, so the two strings
// must agree index for index.
QList<Line> linesOf(const QString &text, const CourseTextBox &box) {
    const QFont font = Tahoma(box.fontHeight);
    QTextLayout layout(ShownText(text), font);
    LayOutText(layout, font, true, box.label.width());
    QList<Line> lines;
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        lines.append({text.mid(line.textStart(), line.textLength()), line.naturalTextWidth(),
                      line.textStart()});
    }
    return lines;
}

// Skipping empty parts ignores the spaces a line ends with. A no-break space does not split, so a
// joined pair counts as one word.
QString lastWord(const QString &line) {
    const QStringList words = line.split(u' ', Qt::SkipEmptyParts);
    return words.isEmpty() ? QString() : words.last();
}

QString firstWord(const QString &line) {
    const QStringList words = line.split(u' ', Qt::SkipEmptyParts);
    return words.isEmpty() ? QString() : words.first();
}

QString quoted(const QString &text) {
    return u"«%1»"_s.arg(text.simplified());
}

// What is wrong with one text in its box; empty when it shows as meant.
QStringList faultsOf(const QString &field, const QString &text, const CourseTextBox &box) {
    const QList<Line> lines = linesOf(text, box);
    const int lineHeight = WindowsLineMetrics(Tahoma(box.fontHeight)).height();
    // Integer division drops a line that is only partly in view: 90 pixels at a line height of 13
    // give 6 visible lines, not 7.
    const int visible = qMax(0, (box.bottom - box.label.top()) / lineHeight);
    const QString window = u"окне «%1» (%2 × %3)"_s.arg(QString::fromUtf16(box.caption))
                               .arg(box.client.width())
                               .arg(box.client.height());
    QStringList faults;

    if (lines.size() > visible) {
        QStringList hidden;
        for (qsizetype i = visible; i < lines.size(); ++i)
            hidden << lines.at(i).text.simplified();
        // A box that ends above the window's lower edge has another label under it, so its extra
        // lines overlap that label instead of being cut off.
        const QString where = box.bottom < box.client.height()
                                  ? u"строки ниже %1 заходят на соседнюю надпись"_s.arg(visible)
                                  : u"видно строк: %1 из %2"_s.arg(visible).arg(lines.size());
        faults << u"не помещается в %1: %2, не видно %3; сократите текст"_s.arg(
            window, where, quoted(hidden.join(u' ')));
    }
    for (const Line &line : lines) {
        // Widths are fractional, so half a pixel is tolerated: in a 200-pixel label 200.4 passes,
        // while 200.6 is reported as 201.
        if (line.width > box.label.width() + 0.5)
            faults << u"строка %1 шире окна (%2 пикселей при ширине %3): в ней нет места для "
                      u"переноса, сократите её"_s.arg(quoted(line.text))
                          .arg(qCeil(line.width))
                          .arg(box.label.width());
    }

    // Matches a word made up entirely of initials, one or several, such as «И.» or «И.О.»; the
    // next line must then open with a capital to count as the name.
    static const QRegularExpression initial(u"^(\\p{Lu}\\.)+$"_s);
    static const QRegularExpression startsName(u"^\\p{Lu}"_s);
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        const QString before = lastWord(lines.at(i).text);
        const QString after = firstWord(lines.at(i + 1).text);
        if (before.compare(u"тел."_s, Qt::CaseInsensitive) == 0 ||
            before.endsWith(u"тел."_s, Qt::CaseInsensitive))
            faults << u"«тел.» в конце строки %1, а номер %2 на следующей: %3"_s.arg(i + 1).arg(
                quoted(after), kAdvice);
        else if (initial.match(before).hasMatch() && startsName.match(after).hasMatch())
            faults << u"инициал %1 в конце строки %2, а %3 на следующей: %4"_s.arg(quoted(before))
                          .arg(i + 1)
                          .arg(quoted(after), kAdvice);
    }

    // The contact's two runs of spaces give the department and the number a line each.
    if (field == u"contact") {
        // Offsets are rebuilt from the part sizes, so the 11 here and the 11 added to end must
        // stay equal. A first part of 20 characters ends at 20 and the second starts at 31.
        const QStringList parts = text.split(QString(11, u' '));
        qsizetype at = 0;
        bool previousWrapped = false;
        for (const QString &part : parts) {
            const qsizetype start = at;
            const qsizetype end = start + part.size();
            at = end + 11;
            // The first line reaching beyond start holds the part's first character; the first
            // line reaching end holds its last. Different lines mean that the part wrapped.
            const auto first = std::find_if(lines.begin(), lines.end(), [&](const Line &line) {
                return line.start + line.text.size() > start;
            });
            const auto last = std::find_if(lines.begin(), lines.end(), [&](const Line &line) {
                return line.start + line.text.size() >= end;
            });
            // An empty part after a closing run of spaces starts at the end of the text, where no
            // line reaches beyond it.
            if (first == lines.end())
                continue;
            // Here previousWrapped still describes the part before this one, and it picks the
            // advice: shorten a part that wrapped, lengthen one that was too short to fill its
            // line. It must be updated only afterwards.
            if (first->start != start)
                faults << (previousWrapped ? u"%1 не начинает строку, а встаёт в конец предыдущей: "
                                             u"сократите предыдущую часть до одной строки"_s
                                           : u"%1 не начинает строку, а встаёт в конец предыдущей: "
                                             u"предыдущая часть слишком коротка, удлините её"_s)
                              .arg(quoted(part));
            const bool startsLine = first->start == start;
            previousWrapped = first != last;
            // A wrapped part that also starts in mid-line gets only the message above.
            if (previousWrapped && startsLine)
                faults << u"%1 не помещается в одну строку (%2 пикселей): сократите её, "
                          u"например сокращениями («каф.», «физфак»)"_s.arg(quoted(part))
                              .arg(box.label.width());
        }
    }
    return faults;
}

} // namespace

// An empty result means either that no fault was found or that the file's state ruled out
// measuring. With BadFields, the fields that have a recorded problem are skipped and the others
// are still measured.
QList<CourseTextsProblem> MeasureCourseTexts(const CourseTextsFile &file) {
    QList<CourseTextsProblem> problems;
    if (file.state != CourseTextsFile::State::Good &&
        file.state != CourseTextsFile::State::BadFields)
        return problems;
    EnsureLayoutFace();
    for (const CourseTextBox &box : CourseTextBoxes()) {
        const QString field = QString::fromUtf16(box.field);
        const bool fromFile =
            std::none_of(file.problems.begin(), file.problems.end(),
                         [&](const CourseTextsProblem &problem) { return problem.field == field; });
        if (!fromFile)
            continue;
        for (const QString &fault : faultsOf(field, CourseTextOf(file.texts, field), box))
            problems << CourseTextsProblem{field, fault};
    }
    return problems;
}

QString LayoutFaceFamily() {
    return EnsureLayoutFace();
}

} // namespace checkcourse
