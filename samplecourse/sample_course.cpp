// SPDX-License-Identifier: AGPL-3.0-or-later
#include "samplecourse/sample_course.h"

#include "contents/document_table.h"
#include "samplecourse/course_text.h"
#include "samplecourse/page_writer.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QPdfWriter>

using namespace Qt::StringLiterals;

namespace samplecourse {
namespace {

// An entry of the contents with the entry it hangs under.
struct Located {
    // Null when the key was not found; this is the field that tells a hit from a miss.
    const contents::ContentsEntry *entry = nullptr;
    // Null for a top-level entry as well as for a miss, so entry has to be tested to tell the two
    // apart.
    const contents::ContentsEntry *parent = nullptr;
};

// Searches depth first and tests an entry before its children, so the first match in that order
// wins. The result points into entries, which must therefore outlive it.
Located Find(const std::vector<contents::ContentsEntry> &entries, std::int32_t key,
             const contents::ContentsEntry *parent = nullptr) {
    for (const auto &entry : entries) {
        if (entry.SelectedIndex == key)
            return {&entry, parent};
        // The current entry goes down as the parent, so a hit among the children reports the entry
        // directly above it, not the top of the branch.
        if (Located inner = Find(entry.children, key, &entry); inner.entry)
            return inner;
    }
    return {};
}

QString Text(const std::u16string &s) {
    return QString::fromStdU16String(s);
}

// The faces the documents are set in; loaded from the usual place when the
// font configuration does not know them.
void EnsureFonts() {
    // Called once for each document. After a successful load both families are known, so later
    // calls return without adding the fonts again.
    const QStringList families = QFontDatabase::families();
    if (families.contains(u"DejaVu Serif"_s) && families.contains(u"DejaVu Sans"_s))
        return;
    const QDir dir(u"/usr/share/fonts/truetype/dejavu"_s);
    for (const QString &file :
         {u"DejaVuSerif.ttf"_s, u"DejaVuSerif-Bold.ttf"_s, u"DejaVuSerif-Italic.ttf"_s,
          u"DejaVuSans.ttf"_s, u"DejaVuSans-Bold.ttf"_s, u"DejaVuSans-Oblique.ttf"_s})
        QFontDatabase::addApplicationFont(dir.filePath(file));
}

Block Of(Block::Kind kind, const QString &text = {}) {
    Block b;
    b.kind = kind;
    b.text = text;
    return b;
}

Block ListOf(Block::Kind kind, const std::vector<QStringView> &items) {
    Block b = Of(kind);
    for (QStringView item : items)
        b.items.append(item.toString());
    return b;
}

// The caption goes into the block's text and the height into its size; drawing and the work's
// number together say which picture is meant.
Block WorkFigure(Block::Drawing drawing, int work, qreal height, QStringView caption) {
    Block b = Of(Block::Kind::Figure, caption.toString());
    b.drawing = drawing;
    b.work = work;
    b.size = height;
    return b;
}

Block TableBlock(const Table &table) {
    Block b = Of(Block::Kind::Table);
    b.table = table;
    return b;
}

// Carries the measurements along with the columns to plot, so the graph comes from the same
// numbers that Procedure prints as a table.
Block GraphOf(const LabWork &w) {
    Block b = Of(Block::Kind::Figure, w.plotCaption.toString());
    b.drawing = Block::Drawing::Graph;
    b.table = w.measurements;
    b.columns = w.plotColumns;
    b.size = 68;
    return b;
}

// "3.11" from 311: the course numbers its works within part 3.
QString WorkNumber(int number) {
    const QString digits = QString::number(number);
    // The split falls after the first digit whatever the length: 32 would give "3.2". It holds
    // only while the part number has one digit.
    return digits.left(1) + u'.' + digits.mid(1);
}

// The first of a work's three documents: aim, equipment and theory, then the theory figure and the
// reference table after a page break.
std::vector<Block> Guidance(const LabWork &w) {
    std::vector<Block> blocks{
        Of(Block::Kind::Heading, u"Цель работы"_s),
        Of(Block::Kind::Paragraph, w.aim.toString()),
        Of(Block::Kind::Heading, u"Приборы и принадлежности"_s),
        Of(Block::Kind::Paragraph, w.equipment.toString()),
        Of(Block::Kind::Heading, u"Краткая теория"_s),
    };
    for (std::size_t i = 0; i < w.theory.size(); ++i) {
        blocks.push_back(Of(Block::Kind::Paragraph, w.theory[i].toString()));
        // The formulas go in together after the first theory paragraph. With no theory paragraphs
        // the loop does not run and the formulas are left out too.
        if (i == 0)
            for (QStringView f : w.formulas)
                blocks.push_back(Of(Block::Kind::Formula, f.toString()));
    }
    blocks.push_back(Of(Block::Kind::PageBreak));
    blocks.push_back(WorkFigure(Block::Drawing::WorkTheory, w.number, 72, w.theoryFigure));
    blocks.push_back(TableBlock(w.reference));
    return blocks;
}

// The second document of a work. The page break parts what is read before the experiment from the
// results, where the table and the graph both come from w.measurements.
std::vector<Block> Procedure(const LabWork &w) {
    return {
        Of(Block::Kind::Heading, u"Экспериментальная установка"_s),
        Of(Block::Kind::Paragraph, w.equipment.toString()),
        WorkFigure(Block::Drawing::WorkSetup, w.number, 62, w.setupFigure),
        Of(Block::Kind::Heading, u"Порядок выполнения работы"_s),
        ListOf(Block::Kind::Numbered, w.steps),
        Of(Block::Kind::PageBreak),
        Of(Block::Kind::Heading, u"Результаты измерений"_s),
        TableBlock(w.measurements),
        Of(Block::Kind::Heading, u"Обработка результатов"_s),
        Of(Block::Kind::Paragraph, w.processing.toString()),
        GraphOf(w),
    };
}

// The third document of a work. It repeats the reference table of Guidance and the graph of
// Procedure, so a change to either shows in both places.
std::vector<Block> Questions(const LabWork &w) {
    return {
        Of(Block::Kind::Paragraph,
           u"Готовясь к защите работы, ответьте на вопросы письменно в отчёте; при ответе "
           u"пользуйтесь методическими указаниями и рекомендованной литературой."_s),
        ListOf(Block::Kind::Numbered, w.questions),
        Of(Block::Kind::PageBreak),
        Of(Block::Kind::Heading, u"Справочные данные к вопросам"_s),
        TableBlock(w.reference),
        Of(Block::Kind::Heading, u"Ожидаемый вид результатов"_s),
        Of(Block::Kind::Paragraph,
           u"Сравните свой график с приведённым ниже; объясните возможные отличия."_s),
        GraphOf(w),
    };
}

// A document the course has no text for still opens and says what it is.
std::vector<Block> Placeholder(std::int32_t key, const QString &path) {
    Table about{u"Таблица 1. Сведения о документе"_s,
                {u"Ключ"_s, u"Файл"_s},
                {{QString::number(key), path}}};
    return {
        Of(Block::Kind::Paragraph, u"Текст этого раздела готовится."_s),
        [] {
            // The figure needs fields that Of does not set, so it is built in a lambda called on
            // the spot, inside the initializer list.
            Block b = Of(Block::Kind::Figure, u"Рис. 1. Поле двух электродов"_s);
            b.figure = Figure::TwoElectrodes;
            b.size = 70;
            return b;
        }(),
        TableBlock(about),
    };
}

} // namespace

QByteArray SampleDocument(std::int32_t key) {
    // A key without a document returns here, before any font is loaded or the tree is built.
    const std::optional<std::u16string> path = contents::FindDocument(key);
    if (!path)
        return {};
    EnsureFonts();

    // Kept in a named local because the search result below holds pointers into it until the end
    // of the function.
    const std::vector<contents::ContentsEntry> tree = contents::BuildContentsTree();
    const Located at = Find(tree, key);
    // A document in the table but not in the contents tree is still produced, with its key as the
    // title.
    const QString caption = at.entry ? Text(at.entry->Text) : QString::number(key);
    QString kicker = at.parent ? Text(at.parent->Text) : QString();
    QString running = u"Физический лабораторный практикум. Электричество и магнетизм"_s;

    std::vector<Block> blocks;
    // The last digit picks the document and the digits before it the work: 3112 looks up work 311
    // and then takes case 2, Procedure.
    const LabWork *work = key >= 100 ? FindLabWork(key / 10) : nullptr;
    // With any other last digit, as in 3110 or 3114, the key goes on to CourseDocument even if the
    // work exists.
    if (work && key % 10 >= 1 && key % 10 <= 3) {
        // Reads kicker while it still holds the parent's name; clearing it further down affects
        // the title block only.
        running = u"Лабораторная работа %1. %2"_s.arg(WorkNumber(work->number), kicker);
        switch (key % 10) {
        case 1:
            blocks = Guidance(*work);
            break;
        case 2:
            blocks = Procedure(*work);
            break;
        // Only 3 can arrive here, because the condition above lets through 1 to 3.
        default:
            blocks = Questions(*work);
            break;
        }
    } else if (auto doc = CourseDocument(key, tree)) {
        blocks = std::move(*doc);
    } else {
        blocks = Placeholder(key, QString::fromStdU16String(*path));
    }
    // The top-level practicum entry is a heading, not worth repeating above
    // every introduction page; the appendix name is.
    if (at.parent && at.parent->SelectedIndex == 3)
        kicker.clear();

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner scope ends the writer before the buffer is closed. pages is declared after
        // writer and so destroyed first, as its painter must not outlive the device it paints on.
        QPdfWriter writer(&buffer);
        writer.setTitle(caption);
        writer.setCreator(u"make-sample-course"_s);
        PageWriter pages(writer, running);
        pages.titleBlock(kicker, caption);
        for (const Block &b : blocks)
            pages.block(b);
        pages.finish();
    }
    buffer.close();
    return bytes;
}

bool RemoveSampleCourse(const QString &folder, QString *error) {
    QStringList tops;
    for (const contents::DocumentRow &row : contents::DocumentTable()) {
        const QString relative = QString::fromUtf16(row.path.data(), qsizetype(row.path.size()));
        const QString top = relative.section(u'/', 0, 0);
        // Only paths with a folder count: "Lab/x.pdf" gives "Lab" once, while a file directly
        // under the root is not collected and so not removed.
        if (relative.contains(u'/') && !tops.contains(top))
            tops.append(top);
    }
    const QDir root(folder);
    for (const QString &top : std::as_const(tops)) {
        const QString path = root.filePath(top);
        const QFileInfo info(path);
        bool removed = true;
        // The link test comes first because exists and isDir follow links: a link to a folder
        // would otherwise reach removeRecursively, and a link to nowhere would look absent.
        if (info.isSymLink() || (info.exists() && !info.isDir()))
            removed = QFile::remove(path); // never what a link points to
        else if (info.exists())
            removed = QDir(path).removeRecursively();
        // A folder that is not there leaves removed true and is no error. The first failure ends
        // the loop, with the folders before it already gone; error must point to a string.
        if (!removed) {
            *error = u"%1: cannot be removed"_s.arg(path);
            return false;
        }
    }
    return true;
}

// Each row ends up in exactly one of written, skipped and failed, so the three add up to the
// table's size. A failed row does not stop the ones after it.
WriteSummary WriteSampleCourse(const QString &folder) {
    WriteSummary summary;
    const QDir root(folder);
    for (const contents::DocumentRow &row : contents::DocumentTable()) {
        const QString relative = QString::fromUtf16(row.path.data(), qsizetype(row.path.size()));
        const QString target = root.filePath(relative);
        // exists follows links and is false for a link to nowhere, hence the second test. Checking
        // before SampleDocument also saves laying out a PDF that would not be written.
        if (QFileInfo(target).exists() || QFileInfo(target).isSymLink()) {
            ++summary.skipped;
            continue;
        }
        // Creates the root as well if it is missing, and succeeds when the folder is already
        // there.
        if (!root.mkpath(QFileInfo(relative).path())) {
            summary.failed.append(u"%1: cannot create the folder"_s.arg(target));
            continue;
        }
        const QByteArray pdf = SampleDocument(row.key);
        QFile file(target);
        // NewOnly: a file that appeared meanwhile is still not replaced.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            // Tells two causes of a failed open apart: a file that is there by now counts as
            // skipped, anything else as a failure.
            if (QFileInfo::exists(target))
                ++summary.skipped;
            else
                summary.failed.append(u"%1: %2"_s.arg(target, file.errorString()));
            continue;
        }
        // flush is checked too, since write may only fill the file's buffer and a full disk show
        // up later. The partial file is then removed; left in place, it would be skipped as
        // present by the next run.
        if (file.write(pdf) != pdf.size() || !file.flush()) {
            summary.failed.append(u"%1: %2"_s.arg(target, file.errorString()));
            file.close();
            file.remove();
            continue;
        }
        ++summary.written;
    }
    return summary;
}

} // namespace samplecourse
