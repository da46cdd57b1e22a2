// SPDX-License-Identifier: AGPL-3.0-or-later
#include "checkcourse/course_check.h"

#include "checkcourse/text_fit.h"
#include "contents/contents_tree.h"
#include "contents/document_table.h"
#include "viewer/engine/document_engine.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <algorithm>

#include <cstdlib>

#include <unistd.h>

using namespace Qt::StringLiterals;
namespace engine = viewer::engine;

namespace checkcourse {

namespace {

// Pages being drawn at once: enough to keep the helper's workers busy.
constexpr int kPagesInFlight = 6;
// As the viewer shows a page at 100 %: 96 pixels an inch.
constexpr double kDrawScale = 96.0 / 72.0;

// Folds the engine's error kinds into the states the report shows; a link loop counts as a missing
// file, a document too large as damaged. OtherCase and PageFails do not come from here: onOpened
// and onRendered set them. The switch has no default, so that a compiler can point out a kind
// added later.
DocumentState stateOf(engine::ErrorKind kind) {
    switch (kind) {
    case engine::ErrorKind::None:
        return DocumentState::Opens;
    case engine::ErrorKind::NotFound:
    case engine::ErrorKind::LinkLoop:
        return DocumentState::Missing;
    case engine::ErrorKind::IsFolder:
        return DocumentState::Folder;
    case engine::ErrorKind::NoPermission:
        return DocumentState::Unreadable;
    case engine::ErrorKind::Damaged:
    case engine::ErrorKind::TooLarge:
        return DocumentState::Damaged;
    case engine::ErrorKind::Password:
        return DocumentState::Protected;
    case engine::ErrorKind::OutOfMemory:
    case engine::ErrorKind::Timeout:
    case engine::ErrorKind::Aborted:
    case engine::ErrorKind::Failed:
    case engine::ErrorKind::EngineFailed:
    case engine::ErrorKind::EngineUnavailable:
        break;
    }
    return DocumentState::Failed;
}

// In the lecturer's words, what an open and a page fail of alike; empty for
// anything else.
QString sharedFailureText(engine::ErrorKind kind) {
    switch (kind) {
    case engine::ErrorKind::OutOfMemory:
        return u"не хватает памяти"_s;
    case engine::ErrorKind::EngineFailed:
        return u"сбой программы просмотра"_s;
    case engine::ErrorKind::EngineUnavailable:
        return u"программа просмотра не запускается"_s;
    default:
        return {};
    }
}

// For a document that fails in the engine itself.
QString failureText(engine::ErrorKind kind) {
    // onOpened calls this just for kinds that stateOf turns into Failed. Of those, three have a
    // shared text and Timeout its own; Aborted and Failed get the general one.
    if (const QString shared = sharedFailureText(kind); !shared.isEmpty())
        return shared;
    return kind == engine::ErrorKind::Timeout ? u"открывается дольше допустимого"_s
                                              : u"ошибка при открытии"_s;
}

// Why a page did not draw.
QString pageFailureText(const engine::Error &error, int timeLimitMs) {
    if (const QString shared = sharedFailureText(error.kind); !shared.isEmpty())
        return shared;
    switch (error.kind) {
    case engine::ErrorKind::Timeout:
        return u"рисуется дольше %1 с"_s.arg(timeLimitMs / 1000.0);
    case engine::ErrorKind::Damaged:
        return u"страница повреждена"_s;
    default:
        return u"ошибка при рисовании"_s;
    }
}

QString stateName(DocumentState state) {
    switch (state) {
    case DocumentState::Opens:
        return u"opens"_s;
    case DocumentState::OtherCase:
        return u"other-case"_s;
    case DocumentState::Missing:
        return u"missing"_s;
    case DocumentState::Folder:
        return u"folder"_s;
    case DocumentState::Unreadable:
        return u"unreadable"_s;
    case DocumentState::Damaged:
        return u"damaged"_s;
    case DocumentState::Protected:
        return u"protected"_s;
    case DocumentState::PageFails:
        return u"page-fails"_s;
    case DocumentState::Failed:
        break;
    }
    return u"failed"_s;
}

// Names the first five failures and counts the rest: with seven, five pages with their reasons,
// then "и ещё 2". The five are the lowest page numbers only because CheckCourse has sorted the
// list.
QString pageFailuresText(const QList<PageFailure> &failures) {
    constexpr qsizetype kNamed = 5;
    QStringList pages;
    for (qsizetype i = 0; i < std::min(kNamed, failures.size()); ++i)
        pages << u"%1 (%2)"_s.arg(failures.at(i).page).arg(failures.at(i).reason);
    QString text = u"не рисуется стр. %1"_s.arg(pages.join(u", "_s));
    if (failures.size() > kNamed)
        text += u" и ещё %1"_s.arg(failures.size() - kNamed);
    return text;
}

// Opens, OtherCase and Missing return at once. The others break out of the switch, so that the end
// can add the spelling under which the failing file was found. drawn changes the text for Opens
// alone.
QString stateText(const DocumentResult &d, bool drawn) {
    QString text;
    switch (d.state) {
    case DocumentState::Opens:
        return (drawn ? u"открывается, страниц: %1, все рисуются"_s : u"открывается, страниц: %1"_s)
            .arg(d.pages);
    case DocumentState::OtherCase:
        return u"открывается, но имя в другом регистре: %1"_s.arg(d.found);
    case DocumentState::Missing:
        return u"нет файла"_s;
    case DocumentState::Folder:
        text = u"на месте файла — папка"_s;
        break;
    case DocumentState::Unreadable:
        text = u"нет прав на чтение"_s;
        break;
    case DocumentState::Damaged:
        text = u"повреждён или не PDF"_s;
        break;
    case DocumentState::Protected:
        text = u"защищён паролем"_s;
        break;
    case DocumentState::Failed:
        text = d.failure;
        break;
    case DocumentState::PageFails:
        text = u"страниц: %1, %2"_s.arg(d.pages).arg(pageFailuresText(d.pageFailures));
        break;
    }
    if (!d.found.isEmpty() && d.found != d.path)
        text += u" (найден как %1)"_s.arg(d.found);
    return text;
}

// The advice for a missing document with a likely file in its place.
QString likelyText(const DocumentResult &d) {
    // A file directly in the course folder has no slash, so its first section is its own name;
    // that differs from the document's folder, and the advice is to move it. A folder that differs
    // in letter case alone counts as the same, and the advice is to rename the file.
    const QString folder = d.path.section(u'/', 0, 0);
    const bool elsewhere = d.likely.section(u'/', 0, 0).compare(folder, Qt::CaseInsensitive) != 0;
    return elsewhere
               ? u"↳ похоже, это %1 (%2): перенесите в %3/"_s.arg(d.likely, d.likelyWhy, folder)
               : u"↳ похоже, это %1 (%2): переименуйте в %3"_s.arg(d.likely, d.likelyWhy,
                                                                   d.path.section(u'/', -1));
}

// Good is split by report.layout, so the texts must have been measured before this is asked; run()
// does that while the engine works.
QString textsStateName(const CourseReport &report) {
    switch (report.texts.state) {
    case CourseTextsFile::State::Absent:
        return u"absent"_s;
    case CourseTextsFile::State::Good:
        return report.layout.isEmpty() ? u"good"_s : u"does-not-fit"_s;
    case CourseTextsFile::State::Unreadable:
        return u"unreadable"_s;
    case CourseTextsFile::State::Damaged:
        return u"damaged"_s;
    case CourseTextsFile::State::BadFields:
        break;
    }
    return u"bad-fields"_s;
}

QString textsStateText(const CourseReport &report) {
    switch (report.texts.state) {
    case CourseTextsFile::State::Absent:
        return u"нет файла: в окнах программы показаны заготовки в [скобках]"_s;
    case CourseTextsFile::State::Good:
        return report.layout.isEmpty() ? u"прочитан, все поля верны и помещаются в окна"_s
                                       : u"прочитан, но не всё помещается в окна"_s;
    case CourseTextsFile::State::Unreadable:
        return u"не читается: в окнах программы показаны заготовки"_s;
    case CourseTextsFile::State::Damaged:
        return u"испорчен: в окнах программы показаны заготовки"_s;
    case CourseTextsFile::State::BadFields:
        break;
    }
    return u"есть ошибки в полях"_s;
}

// Pads by UTF-16 units. A text already as wide or wider comes back whole, with no space after it,
// which is why FormatTable adds 2 to its column widths.
QString padded(const QString &text, qsizetype width) {
    return text + QString(qMax<qsizetype>(0, width - text.size()), u' ');
}

// folder made absolute as text, keeping the bytes of a name that is not
// UTF-8 (QFileInfo would turn them into U+FFFD).
QString absoluteFolder(const QString &folder) {
    if (folder.startsWith(u'/'))
        return folder;
    // With a null buffer glibc allocates the path itself, hence the free() below. If the folder
    // cannot be told, "/" stands in and free(nullptr) does nothing. A doubled slash that arises
    // here is removed by cleanPath in CheckCourse.
    char *cwd = ::getcwd(nullptr, 0);
    const QString current = QString::fromStdU16String(contents::FromFileName(cwd ? cwd : "/"));
    std::free(cwd);
    return current + u'/' + folder;
}

// Walks the tree depth first. above is the direct parent's text, passed on from depth 1 down:
// entries at depth 0 and 1 are captioned by their own text, one at depth 2 as "work — entry", and
// one at depth 3 with its depth 2 parent alone, not the whole chain.
void collectCaptions(const std::vector<contents::ContentsEntry> &entries, const QString &above,
                     int depth, QHash<std::int32_t, QString> &captions) {
    for (const contents::ContentsEntry &entry : entries) {
        const QString text = QString::fromStdU16String(entry.Text);
        // The entries of a work ("Порядок выполнения") mean little without the work.
        const QString caption = above.isEmpty() ? text : above + u" — "_s + text;
        // An entry with index 0 gets no caption, but its text can still head those of its
        // children. If an index occurs twice, the later entry replaces the earlier.
        if (entry.SelectedIndex != 0)
            captions.insert(entry.SelectedIndex, caption);
        collectCaptions(entry.children, depth >= 1 ? text : QString(), depth + 1, captions);
    }
}

// Levenshtein distance, for names a letter or two off.
int editDistance(const QString &a, const QString &b) {
    // One row instead of a whole matrix: after round i, row[j] is the distance from the first i
    // letters of a to the first j of b. The starting row is for an empty a, where each letter of b
    // has to be inserted.
    QList<int> row(b.size() + 1);
    for (qsizetype j = 0; j <= b.size(); ++j)
        row[j] = int(j);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        // diagonal keeps the previous round's row[j - 1], which is already overwritten when the
        // next cell needs it. For "lab1" and "lab2" the last cell takes diagonal 0 plus 1 and
        // gives 1.
        int diagonal = row[0];
        row[0] = int(i);
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const int up = row[j];
            row[j] = std::min(
                {row[j] + 1, row[j - 1] + 1, diagonal + (a.at(i - 1) == b.at(j - 1) ? 0 : 1)});
            diagonal = up;
        }
    }
    return row[b.size()];
}

QString baseName(const QString &path) {
    QString name = path.section(u'/', -1).toLower();
    if (name.endsWith(u".pdf"))
        name.chop(4);
    return name;
}

// The part of a work's three documents a name ends in, "" for none.
QString partOf(const QString &base) {
    for (const QString &part : {u"theor"_s, u"kontr"_s, u"kont"_s, u"por"_s}) {
        if (base.endsWith(part))
            return part;
    }
    return {};
}

struct Likeness {
    int rank = 0; // lower is likelier; 0: not alike
    QString why;
};

// How like the document at wanted a file at candidate is.
Likeness likeness(const QString &wanted, const QString &candidate) {
    // Tries the strongest evidence first and returns at the first hit: same name in another
    // folder, same name otherwise, missing part, then a few letters off. The names compared are in
    // lower case, without folder and ending.
    const QString a = baseName(wanted);
    const QString b = baseName(candidate);
    const QString folderA = wanted.section(u'/', 0, 0).toLower();
    // A file in the course folder itself has no folder part; the empty string differs from the
    // document's folder, so a PDF of the same name there gets rank 1.
    const QString folderB =
        candidate.contains(u'/') ? candidate.section(u'/', 0, 0).toLower() : QString();
    const bool pdf = candidate.toLower().endsWith(u".pdf");
    if (a == b && pdf && folderA != folderB)
        return {1, u"то же имя в другой папке"_s};
    if (a == b)
        return {2, u"то же имя без «.pdf»"_s};
    if (folderA != folderB)
        return {};
    const QString part = partOf(a);
    // With "x1theor" wanted and "x1" present, cutting the 5 letters of the part gives the file's
    // name.
    if (!part.isEmpty() && b == a.chopped(part.size()))
        return {3, u"в имени нет «%1»"_s.arg(part)};
    const int distance = editDistance(a, b);
    // One letter may differ in names up to 11 long, two from 12 on (12 / 6). The parts must agree
    // too, as "x1kont" and "x1kontr" are one letter apart but end in different parts. distance is
    // at least 1 here, so these ranks start at 5, and fewer letters off is likelier.
    if (distance <= std::max<qsizetype>(1, a.size() / 6) && partOf(b) == part)
        return {4 + distance, distance == 1 ? u"имя отличается одной буквой"_s
                                            : u"имя отличается на %1 буквы"_s.arg(distance)};
    return {};
}

// Entries of folder, names only, hidden ones too.
QStringList entriesOf(const QString &folder) {
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

// The entry of folder named name in any letter case, or an empty string.
QString entryInAnyCase(const QString &folder, const QString &name) {
    const QStringList entries = entriesOf(folder);
    // The exact spelling comes first, as a case-sensitive file system can hold both "Lab" and
    // "lab". Without it the first match in name order is taken.
    if (entries.contains(name))
        return name;
    const auto it = std::find_if(entries.begin(), entries.end(), [&](const QString &entry) {
        return entry.compare(name, Qt::CaseInsensitive) == 0;
    });
    return it != entries.end() ? *it : QString();
}

bool holdsCourse(const QString &folder) {
    const QString pract = entryInAnyCase(folder, u"Pract"_s);
    const QString lab = entryInAnyCase(folder, u"Lab"_s);
    return !pract.isEmpty() && !lab.isEmpty() && QFileInfo(QDir(folder).filePath(pract)).isDir() &&
           QFileInfo(QDir(folder).filePath(lab)).isDir();
}

// A folder one level below or above root holding Pract/ and Lab/, when root does not.
QString courseElsewhere(const QString &root) {
    if (holdsCourse(root))
        return {};
    const QDir dir(root);
    for (const QString &name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString below = dir.filePath(name);
        if (holdsCourse(below))
            return below + u'/';
    }
    QDir up(root);
    // cdUp() fails at the top of the file system. A parent "/" already ends in a slash, so none is
    // added.
    if (up.cdUp() && holdsCourse(up.path()))
        return up.path().endsWith(u'/') ? up.path() : up.path() + u'/';
    return {};
}

// What is in the folder but not in the course, and the likeliest file for
// each missing document.
void survey(CourseReport &report) {
    // Runs after the engine's replies are in, as it builds on each document's found and state.
    // First it gathers the names that belong, then lists the rest as extras, offers these to the
    // missing documents, and last gives each extra its note. Paths are joined by plain +, which
    // relies on report.folder ending in a slash.
    const QString root = report.folder;
    report.elsewhere = courseElsewhere(root);
    QSet<QString> used{QString::fromUtf16(kCourseTextsFileName)};
    // The installed course lies beside the program and its tools.
    if (QDir(QCoreApplication::applicationDirPath()) == QDir(root)) {
        for (const QString &program : {u"lexaria"_s, u"lexaria-engine"_s,
                                        u"lexaria-check-course"_s, u"lexaria-course-package"_s})
            used << program << program + u".exe"_s;
    }
    for (const DocumentResult &d : report.documents) {
        if (d.found.isEmpty())
            continue;
        used.insert(d.found);
        used.insert(d.found.section(u'/', 0, 0));
    }
    QSet<QString> courseFolders;
    for (const QString &name : {u"Pract"_s, u"Lab"_s}) {
        const QString entry = entryInAnyCase(root, name);
        if (!entry.isEmpty() && QFileInfo(root + entry).isDir()) {
            courseFolders.insert(entry);
            used.insert(entry);
        }
    }

    QStringList extras;
    for (const QString &name : entriesOf(root)) {
        // A trailing slash marks a folder; the loops below go by it and offer only files to
        // missing documents.
        if (!used.contains(name))
            extras << (QFileInfo(root + name).isDir() ? name + u'/' : name);
    }
    for (const QString &folder : courseFolders) {
        for (const QString &name : entriesOf(root + folder)) {
            const QString path = folder + u'/' + name;
            if (!used.contains(path))
                extras << (QFileInfo(root + path).isDir() ? path + u'/' : path);
        }
    }

    // Each extra file goes to the missing document it is likeliest to be.
    QHash<QString, QString> noteOf;
    for (DocumentResult &d : report.documents) {
        // Not here at all: the course is elsewhere, nothing here is like it.
        if (d.state != DocumentState::Missing || !report.elsewhere.isEmpty())
            continue;
        Likeness best;
        for (const QString &extra : std::as_const(extras)) {
            // A file once claimed is not offered again, and documents are served in table order,
            // so an earlier document keeps it.
            if (extra.endsWith(u'/') || noteOf.contains(extra))
                continue;
            // In the document's folder under another letter case: compared
            // as if under the document's own spelling.
            const QString folder = extra.section(u'/', 0, 0);
            const QString documentFolder = d.path.section(u'/', 0, 0);
            QString asIfHere = extra;
            if (extra.contains(u'/') && courseFolders.contains(folder) &&
                folder.compare(documentFolder, Qt::CaseInsensitive) == 0)
                asIfHere = documentFolder + u'/' + extra.section(u'/', 1);
            const Likeness like = likeness(d.path, asIfHere);
            // Strictly lower, so on equal ranks the file met first stays. best and d.likely change
            // together, and d.likely is the real path, not the respelled one.
            if (like.rank != 0 && (best.rank == 0 || like.rank < best.rank)) {
                best = like;
                d.likely = extra;
            }
        }
        if (best.rank != 0) {
            d.likelyWhy = best.why;
            noteOf.insert(d.likely, u"похоже на недостающий %1"_s.arg(d.path));
        }
    }

    for (const QString &extra : std::as_const(extras)) {
        QString note = noteOf.value(extra);
        if (note.isEmpty() && !extra.endsWith(u'/')) {
            // A second copy of a document present, in another letter case or a name off.
            for (const DocumentResult &d : std::as_const(report.documents)) {
                // Same folder, and same name apart from case and ending: with "Lab/a.pdf" found,
                // "Lab/A.PDF" and "Lab/a" are both called second copies.
                if (!d.found.isEmpty() && baseName(d.found) == baseName(extra) &&
                    d.found.section(u'/', 0, 0) == extra.section(u'/', 0, 0)) {
                    note = u"второй файл для %1 (тот берётся, этот — нет); удалите лишний"_s.arg(
                        d.found);
                    break;
                }
            }
        }
        if (note.isEmpty())
            note = extra.endsWith(u'/') ? u"папка не из курса: в пакет курса не попадёт"_s
                                        : u"файл не из курса: в пакет курса не попадёт"_s;
        report.extras.append({extra, note});
    }
}

} // namespace

// The captions are gathered once, at the first call, and kept. A key without an entry in the tree
// gives an empty string.
QString CaptionOf(std::int32_t key) {
    static const QHash<std::int32_t, QString> captions = [] {
        QHash<std::int32_t, QString> all;
        collectCaptions(contents::BuildContentsTree(), {}, 0, all);
        return all;
    }();
    return captions.value(key);
}

// An absent text file does not stand in the way, since the program then shows placeholders; one
// that is unreadable, damaged, has bad fields or does not fit does. extras and elsewhere are not
// asked here.
bool CourseReport::ready() const {
    for (const DocumentResult &d : documents) {
        if (!documentOpens(d))
            return false;
    }
    return layout.isEmpty() && (texts.state == CourseTextsFile::State::Absent ||
                                texts.state == CourseTextsFile::State::Good);
}

namespace {

// Opens every document and draws its pages through the engine, in two rounds.
// First all together, a few pages at a time. A helper that dies fails what
// it had in hand, whichever document crashed it, and may lose the documents
// it was opening again: so whatever failed with the helper is tried again in
// a second round, each document opened afresh and its pages drawn one at a
// time, and only what fails then is the document's own failure.
class CourseRun {
public:
    // Keeps references only, so the report, engine and options must outlive the run. report.folder
    // has to be final by now: root_ is made from it.
    CourseRun(CourseReport &report, engine::DocumentEngine &engine, const CheckOptions &options)
        : report_(report)
        , engine_(engine)
        , options_(options)
        , root_(report.folder) {}

    // Blocks until the documents have their final results, turning a nested event loop while
    // replies come in. A reply leads to next(), which sends more work or quits the loop.
    void run() {
        const QMetaObject::Connection opened =
            QObject::connect(&engine_, &engine::DocumentEngine::opened, &loop_,
                             [this](const engine::OpenReply &reply) { onOpened(reply); });
        const QMetaObject::Connection rendered =
            QObject::connect(&engine_, &engine::DocumentEngine::rendered, &loop_,
                             [this](const engine::RenderReply &reply) { onRendered(reply); });
        for (qsizetype row = 0; row < report_.documents.size(); ++row)
            open(row);
        // Meanwhile, what needs no engine.
        report_.texts = ReadCourseTexts(report_.folder);
        report_.face = LayoutFaceFamily();
        report_.layout = MeasureCourseTexts(report_.texts);
        // quit() has no effect on a loop that is not running. Had the work ended already, exec()
        // would wait for a reply that never comes.
        if (!done())
            loop_.exec();
        QObject::disconnect(opened);
        QObject::disconnect(rendered);
    }

private:
    // One page to draw: row indexes report_.documents, page counts from 0. document is the id of
    // this opening; reopening in the second round gives another.
    struct Page {
        engine::DocumentId document;
        qsizetype row;
        int page;
    };
    // A document tried again alone: all its pages when its open failed, else
    // those that failed.
    struct Again {
        qsizetype row;
        QList<int> pages;
        bool allPages;
    };

    // Each opening gets a fresh id, also a repeated one of the same row, so that replies can be
    // told apart. The id is noted before the request goes out, because onOpened ignores a reply
    // whose id is not in rowOf_.
    void open(qsizetype row) {
        const engine::DocumentId id = engine_.newDocumentId();
        rowOf_.insert(id, row);
        engine::OpenRequest request;
        request.document = id;
        request.path = report_.folder + report_.documents[row].path;
        engine_.open(request);
    }

    void draw(const Page &page) {
        engine::RenderRequest request = pageRequest_;
        request.document = page.document;
        request.request = engine_.newRequestId();
        request.page = page.page;
        request.scale = kDrawScale;
        drawing_.insert(request.request, page);
        engine_.render(request);
    }

    // One record for each row, made at need, so that several failed pages share one reopening. The
    // reference holds only until the next append.
    Again &againFor(qsizetype row) {
        const auto it = std::find_if(again_.begin(), again_.end(),
                                     [row](const Again &a) { return a.row == row; });
        if (it != again_.end())
            return *it;
        again_.append({row, {}, false});
        return again_.last();
    }

    void onOpened(const engine::OpenReply &reply) {
        const auto it = rowOf_.constFind(reply.document);
        if (it == rowOf_.cend())
            return;
        const qsizetype row = *it;
        rowOf_.erase(it);
        DocumentResult &d = report_.documents[row];
        // Set aside with nothing written to the result yet. The id still has to be closed and
        // next() called, or the run could stall with nothing in flight.
        if (reply.error.kind == engine::ErrorKind::EngineFailed && !secondRound_) {
            againFor(row).allPages = true;
            engine_.close(reply.document);
            next();
            return;
        }
        d.state = stateOf(reply.error.kind);
        d.message = reply.error.message;
        d.failure = d.state == DocumentState::Failed ? failureText(reply.error.kind) : QString();
        d.pages = reply.pageCount;
        // No path in the reply leaves found empty, and survey() then counts no file as used for
        // this document.
        if (!reply.path.isEmpty())
            d.found = root_.relativeFilePath(reply.path);
        // With "/c/" as the folder, a reply for "/c/lab/x.pdf" gives "lab/x.pdf"; against
        // "Lab/x.pdf" in the table that is OtherCase.
        if (d.state == DocumentState::Opens && d.found != d.path)
            d.state = DocumentState::OtherCase;
        QList<int> pages;
        if (options_.drawPages && report_.documentOpens(d)) {
            // The first round, and a retry after a failed open, draw the whole document; a retry
            // after failed pages draws just those.
            if (!secondRound_ || current_.allPages) {
                for (int page = 0; page < d.pages; ++page)
                    pages.append(page);
            } else {
                pages = current_.pages;
            }
        }
        if (pages.isEmpty()) {
            engine_.close(reply.document);
        } else {
            // The count is set before any of the pages is sent, as onRendered closes the document
            // when it reaches 0.
            pagesLeft_.insert(reply.document, int(pages.size()));
            for (const int page : std::as_const(pages))
                toDraw_.append({reply.document, row, page});
        }
        next();
    }

    void onRendered(const engine::RenderReply &reply) {
        const auto it = drawing_.constFind(reply.request);
        if (it == drawing_.cend())
            return;
        const Page page = *it;
        drawing_.erase(it);
        DocumentResult &d = report_.documents[page.row];
        // A page lost with the helper in the first round is put aside without a failure or
        // progress; in the second round the same error is recorded as the page's own.
        if (reply.error.kind == engine::ErrorKind::EngineFailed && !secondRound_) {
            againFor(page.row).pages.append(page.page);
        } else {
            if (!reply.error.ok()) {
                d.pageFailures.append({page.page + 1,
                                       pageFailureText(reply.error, pageRequest_.timeoutMs),
                                       reply.error.message});
                d.state = DocumentState::PageFails;
            }
            // The total is what has been queued so far, so it grows while documents are still
            // opening.
            if (options_.progress)
                options_.progress(int(++drawn_), int(toDraw_.size()));
        }
        // Counted down for pages put aside too; otherwise the document would stay open.
        if (--pagesLeft_[page.document] == 0)
            engine_.close(page.document);
        next();
    }

    // Sends what is to be sent next, or ends the run.
    void next() {
        // With one page in flight, a helper that dies can be blamed on that page alone.
        const int inFlight = secondRound_ ? 1 : kPagesInFlight;
        while (drawing_.size() < inFlight && nextToDraw_ < toDraw_.size())
            draw(toDraw_.at(nextToDraw_++));
        // Something is still under way, and its reply will call next() again. Past this return the
        // queue is empty and nothing is in flight.
        if (!rowOf_.isEmpty() || !drawing_.isEmpty() || nextToDraw_ < toDraw_.size())
            return;
        // Set even when nothing is to be tried again, since done() asks for it.
        secondRound_ = true;
        if (nextAgain_ < again_.size()) {
            // One document at a time: the next is opened only when this one's open and pages are
            // answered. current_ tells onOpened which pages to draw.
            current_ = again_.at(nextAgain_++);
            open(current_.row);
            return;
        }
        loop_.quit();
    }

    bool done() const {
        return rowOf_.isEmpty() && drawing_.isEmpty() && nextToDraw_ == toDraw_.size() &&
               secondRound_ && nextAgain_ == again_.size();
    }

    CourseReport &report_;
    engine::DocumentEngine &engine_;
    const CheckOptions &options_;
    const QDir root_;
    const engine::RenderRequest pageRequest_{};
    QEventLoop loop_;
    QHash<engine::DocumentId, qsizetype> rowOf_; // documents being opened
    QList<Page> toDraw_;                         // in the table's order
    // First page not yet sent. toDraw_ itself never shrinks, as its size is the total for
    // progress.
    qsizetype nextToDraw_ = 0;
    QHash<engine::RequestId, Page> drawing_;
    // Pages still to be answered for each open document; at 0 it is closed.
    QHash<engine::DocumentId, int> pagesLeft_;
    qsizetype drawn_ = 0;
    bool secondRound_ = false;
    QList<Again> again_;
    qsizetype nextAgain_ = 0;
    Again current_{};
};

} // namespace

// Fills the report in a fixed order: a row for each table entry, the engine's results, sorted
// failures, then the survey, which needs the documents' states. Returns only when the run has
// ended, as run() turns an event loop inside.
CourseReport CheckCourse(const QString &folder, engine::DocumentEngine &engine,
                         const CheckOptions &options) {
    CourseReport report;
    report.pagesDrawn = options.drawPages;
    // cleanPath drops a trailing slash except for "/" itself, so the slash that later joins rely
    // on is put back only where it is missing.
    report.folder = QDir::cleanPath(absoluteFolder(folder));
    if (!report.folder.endsWith(u'/'))
        report.folder += u'/';
    for (const contents::DocumentRow &row : contents::DocumentTable()) {
        DocumentResult d;
        d.key = row.key;
        d.path = QString::fromUtf16(row.path.data(), qsizetype(row.path.size()));
        d.caption = CaptionOf(row.key);
        report.documents.append(d);
    }
    CourseRun(report, engine, options).run();
    // With up to six pages in flight and a second round, failures can come in out of page order.
    for (DocumentResult &d : report.documents)
        std::sort(d.pageFailures.begin(), d.pageFailures.end(),
                  [](const PageFailure &a, const PageFailure &b) { return a.page < b.page; });
    survey(report);
    return report;
}

QString FormatTable(const CourseReport &report) {
    const QString keyTitle = u"Ключ"_s;
    const QString pathTitle = u"Документ"_s;
    const QString stateTitle = u"Состояние"_s;
    qsizetype pathWidth = pathTitle.size();
    qsizetype stateWidth = stateTitle.size();
    for (const DocumentResult &d : report.documents) {
        pathWidth = qMax(pathWidth, d.path.size());
        stateWidth = qMax(stateWidth, stateText(d, report.pagesDrawn).size());
    }

    QString out = u"Курс в папке %1\n\n"_s.arg(report.folder);
    const QString elsewhere =
        report.elsewhere.isEmpty()
            ? QString()
            : u"Здесь нет папок Pract/ и Lab/, но они есть в %1 — проверьте ту папку.\n"_s.arg(
                  report.elsewhere);
    if (!elsewhere.isEmpty())
        out += elsewhere + u'\n';
    // The two spaces stand above the mark column: 6 for the key and 2 for the mark make the 8 by
    // which the advice line is indented.
    out += padded(keyTitle, 6) + u"  "_s + padded(pathTitle, pathWidth + 2) +
           padded(stateTitle, stateWidth + 2) + u"Раздел оглавления\n"_s;
    int opening = 0;
    int otherCase = 0;
    for (const DocumentResult &d : report.documents) {
        opening += report.documentOpens(d);
        otherCase += d.state == DocumentState::OtherCase;
        const QString mark = report.documentOpens(d) ? u"  "_s : u"✗ "_s;
        out += padded(QString::number(d.key), 6) + mark + padded(d.path, pathWidth + 2) +
               padded(stateText(d, report.pagesDrawn), stateWidth + 2) + d.caption + u'\n';
        if (!d.likely.isEmpty())
            out += QString(8, u' ') + likelyText(d) + u'\n';
    }

    if (!report.extras.isEmpty()) {
        out += u"\nНе из курса (программа их не показывает, пакет курса не берёт):\n"_s;
        for (const ExtraEntry &extra : report.extras)
            out += u"  • %1 — %2\n"_s.arg(extra.path, extra.note);
    }

    out += u"\nТексты курса (%1): %2\n"_s.arg(report.texts.path, textsStateText(report));
    for (const CourseTextsProblem &problem : report.texts.problems)
        out += u"  ✗ %1\n"_s.arg(problem.line());
    for (const CourseTextsProblem &problem : report.layout)
        out += u"  ✗ %1\n"_s.arg(problem.line());
    if (!report.layout.isEmpty()) {
        out +=
            u"  (измерено шрифтом %1, как в окнах программы на этой машине)\n"_s.arg(report.face);
        // The windows were drawn for Tahoma; a stand-in takes more room.
        if (report.face.compare(u"Tahoma"_s, Qt::CaseInsensitive) != 0)
            out += u"  (окна рассчитаны на Tahoma: поставьте пакет fonts-wine, где его нет)\n"_s;
    }

    out += u"\nДокументов открывается: %1 из %2"_s.arg(opening).arg(report.documents.size());
    out += report.pagesDrawn ? u", каждая их страница нарисована.\n"_s
                             : u" (страницы не рисовались: --quick).\n"_s;
    if (otherCase > 0)
        out += u"Имена в другом регистре программа находит; пакет курса (lexaria-course-package) "
               u"ставит их под именами из оглавления.\n"_s;
    if (!elsewhere.isEmpty())
        out += elsewhere;
    // Stricter than the count above: with all documents opening, a text that does not fit its
    // window still makes the course not ready.
    out += report.ready() ? u"Курс готов.\n"_s : u"Курс не готов: исправьте отмеченное ✗.\n"_s;
    return out;
}

// The same findings as FormatTable, for a program to read. found and elsewhere are null when
// empty, while message, text, likely and pageFailures are left out of rows they do not apply to.
QByteArray FormatJson(const CourseReport &report) {
    QJsonArray documents;
    int opening = 0;
    for (const DocumentResult &d : report.documents) {
        opening += report.documentOpens(d);
        QJsonObject row{
            {u"key"_s, d.key},
            {u"path"_s, d.path},
            {u"caption"_s, d.caption},
            {u"state"_s, stateName(d.state)},
            {u"found"_s, d.found.isEmpty() ? QJsonValue() : QJsonValue(d.found)},
            {u"pages"_s, d.pages},
        };
        if (!report.documentOpens(d)) {
            row.insert(u"message"_s, d.message);
            row.insert(u"text"_s, stateText(d, report.pagesDrawn));
        }
        if (!d.likely.isEmpty())
            row.insert(u"likely"_s, QJsonObject{{u"path"_s, d.likely},
                                                {u"why"_s, d.likelyWhy},
                                                {u"text"_s, likelyText(d)}});
        if (!d.pageFailures.isEmpty()) {
            QJsonArray failures;
            for (const PageFailure &failure : d.pageFailures)
                failures.append(QJsonObject{{u"page"_s, failure.page},
                                            {u"reason"_s, failure.reason},
                                            {u"message"_s, failure.message}});
            row.insert(u"pageFailures"_s, failures);
        }
        documents.append(row);
    }
    QJsonArray extras;
    for (const ExtraEntry &extra : report.extras)
        extras.append(QJsonObject{{u"path"_s, extra.path}, {u"note"_s, extra.note}});
    QJsonArray problems;
    const auto addProblems = [&](const QList<CourseTextsProblem> &list, const QString &kind) {
        for (const CourseTextsProblem &problem : list)
            problems.append(QJsonObject{
                {u"field"_s, problem.field.isEmpty() ? QJsonValue() : QJsonValue(problem.field)},
                {u"kind"_s, kind},
                {u"message"_s, problem.message}});
    };
    addProblems(report.texts.problems, u"file"_s);
    addProblems(report.layout, u"layout"_s);
    const QJsonObject texts{
        {u"path"_s, report.texts.path},
        {u"state"_s, textsStateName(report)},
        {u"face"_s, report.face},
        {u"problems"_s, problems},
    };
    const QJsonObject root{
        {u"folder"_s, report.folder},
        {u"documents"_s, documents},
        {u"opening"_s, opening},
        {u"total"_s, int(report.documents.size())},
        {u"pagesDrawn"_s, report.pagesDrawn},
        {u"extras"_s, extras},
        {u"elsewhere"_s, report.elsewhere.isEmpty() ? QJsonValue() : QJsonValue(report.elsewhere)},
        {u"texts"_s, texts},
        {u"ready"_s, report.ready()},
    };
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

// Needs neither folder nor engine, only the document table and the contents tree.
QString FormatList() {
    QString out;
    for (const contents::DocumentRow &row : contents::DocumentTable()) {
        const QString path = QString::fromUtf16(row.path.data(), qsizetype(row.path.size()));
        out += padded(path, 26) + CaptionOf(row.key) + u'\n';
    }
    return out;
}

} // namespace checkcourse
