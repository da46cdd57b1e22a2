// SPDX-License-Identifier: AGPL-3.0-or-later
// Runs the sample-course generator as the build does and checks what it leaves
// in the folder: every document of the table, and nothing it may not replace.

#include "contents/contents_tree.h"
#include "contents/document_table.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <map>

using namespace Qt::StringLiterals;

namespace {

// Runs the generator as a separate process on temporary folders and compares what it leaves there
// with the document table and the contents tree, which the tests read directly. Generate returns
// the exit code and the printed text in a Run, whose exit code stays -1 unless the process ended
// normally. Hashes turns a folder into a map from relative path to content hash, so two states of
// it can be compared. Each test case makes its own temporary folder, so nothing carries over from
// one to the next.
struct Run {
    int exitCode = -1;
    QString output;
};

// Runs the generator the way the build does, but with no display and no
// platform chosen, so that it has to go headless by itself.
Run Generate(const QString &folder, bool afresh = false) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(u"QT_QPA_PLATFORM"_s);
    env.remove(u"DISPLAY"_s);
    env.remove(u"WAYLAND_DISPLAY"_s);
    process.setProcessEnvironment(env);
    process.start(QString::fromUtf8(LEXARIA_MAKE_SAMPLE_COURSE),
                  afresh ? QStringList{u"--afresh"_s, folder} : QStringList{folder});
    // Also false when the program could not be started. The default Run with exit code -1 then
    // fails the caller's comparison with 0.
    if (!process.waitForFinished(120000))
        return {};
    // After a crash exitCode means nothing, so it is replaced by -1. Only standard output is
    // collected; error output does not reach the checks on the summary line.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAllStandardOutput())};
}

QString PathOf(const contents::DocumentRow &row) {
    return QString::fromUtf16(row.path.data(), qsizetype(row.path.size()));
}

// Takes a real path from the table, so the tests need not name a document. The result is empty if
// no path starts with Lab/, which keepsWhatIsAlreadyThere rejects.
QString FirstLabDocument() {
    for (const auto &row : contents::DocumentTable())
        if (PathOf(row).startsWith(u"Lab/"_s))
            return PathOf(row);
    return {};
}

// Depth first, with each entry tested before its children. The pointer leads into entries, so the
// tree must stay alive while it is used.
const contents::ContentsEntry *FindEntry(const std::vector<contents::ContentsEntry> &entries,
                                         std::int32_t key) {
    for (const auto &entry : entries) {
        if (entry.SelectedIndex == key)
            return &entry;
        if (const auto *inner = FindEntry(entry.children, key))
            return inner;
    }
    return nullptr;
}

// The document information title as a PDF text string: UTF-16BE with a byte
// order mark, delimiters escaped.
QByteArray PdfTitle(const QString &title) {
    QByteArray out("/Title (\xfe\xff");
    for (QChar ch : title) {
        // High byte first. Escaping is decided for each byte, not each character: U+0428 splits
        // into 04 and 28, and 28 is the code of an opening parenthesis, so a backslash goes
        // between them.
        for (char part : {char(ch.unicode() >> 8), char(ch.unicode() & 0xff)}) {
            if (part == '(' || part == ')' || part == '\\')
                out.append('\\');
            out.append(part);
        }
    }
    return out.append(')');
}

std::map<QString, QByteArray> Hashes(const QString &folder) {
    std::map<QString, QByteArray> hashes;
    // Hidden files are listed so that a stray one shows up as an extra. Without FollowSymlinks the
    // iterator does not enter a linked folder.
    QDirIterator it(folder, QDir::Files | QDir::System | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        // What cannot be opened gets no entry. A link to nowhere is therefore missing from the
        // map, which keepsWhatIsAlreadyThere allows for in its count.
        if (file.open(QIODevice::ReadOnly))
            hashes[QDir(folder).relativeFilePath(file.fileName())] =
                QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
    }
    return hashes;
}

bool WriteFile(const QString &path, const QByteArray &bytes) {
    // Makes the parent folders, so callers can name a file in a folder that is not there yet. If
    // this fails, the open below fails and the function returns false.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

// Qt Test runs each private slot as a test; a slot whose name ends in _data supplies the rows for
// the test it is named after.
class TestSampleCourse : public QObject {
    Q_OBJECT

private slots:
    void writesEveryDocumentOfTheTable();
    void keepsWhatIsAlreadyThere_data();
    void keepsWhatIsAlreadyThere();
    void secondRunChangesNothing();
    void afreshLeavesWhatTheTableNames_data();
    void afreshLeavesWhatTheTableNames();
};

void TestSampleCourse::writesEveryDocumentOfTheTable() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.filePath(u"course"_s); // not there yet
    const Run run = Generate(folder);
    QCOMPARE(run.exitCode, 0);
    const qsizetype count = qsizetype(contents::DocumentTable().size());
    // The count comes from the table, so adding a document there needs no change here.
    QVERIFY2(run.output.contains(u"%1 written, 0 already present, 0 failed"_s.arg(count)),
             qPrintable(run.output));
    QCOMPARE(run.output.count(u'\n'), 1); // one summary line, nothing per file

    // Exactly the table's files: same names, same letter case, nothing else.
    QSet<QString> expected;
    for (const auto &row : contents::DocumentTable())
        expected.insert(PathOf(row));
    QSet<QString> found;
    for (const auto &[path, hash] : Hashes(folder))
        found.insert(path);
    QCOMPARE(found, expected);

    const std::vector<contents::ContentsEntry> tree = contents::BuildContentsTree();
    // Finds the page tree node by its Kids array and captures its Count, the number of pages.
    // Single page objects do not match, as their type is /Page.
    const QRegularExpression pageCount(
        u"/Type /Pages\\s*/Kids\\s*\\[[^\\]]*\\]\\s*/Count (\\d+)"_s);
    for (const auto &row : contents::DocumentTable()) {
        const QString path = PathOf(row);
        QFile file(QDir(folder).filePath(path));
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
        const QByteArray pdf = file.readAll();
        QVERIFY2(pdf.startsWith("%PDF-"), qPrintable(path));
        // The end mark is missing from a file that was cut short; trimmed drops the line end after
        // it.
        QVERIFY2(pdf.trimmed().endsWith("%%EOF"), qPrintable(path));

        // Latin-1 maps every byte to one character, so the binary parts of the PDF cannot upset
        // the conversion.
        const QRegularExpressionMatch pages = pageCount.match(QString::fromLatin1(pdf));
        QVERIFY2(pages.hasMatch(), qPrintable(path));
        const int n = pages.captured(1).toInt();
        QVERIFY2(n >= 2 && n <= 4, qPrintable(u"%1: %2 pages"_s.arg(path).arg(n)));

        // Set in the DejaVu faces throughout: another face means a glyph they
        // lack was drawn from a fallback.
        const QRegularExpression baseFont(u"/BaseFont /([A-Za-z+-]+)"_s);
        for (const auto &m : baseFont.globalMatch(QString::fromLatin1(pdf)))
            QVERIFY2(m.captured(1).startsWith(u"DejaVu"_s),
                     qPrintable(u"%1: %2"_s.arg(path, m.captured(1))));

        const contents::ContentsEntry *entry = FindEntry(tree, row.key);
        QVERIFY2(entry, qPrintable(path));
        // Searches the raw bytes of the file, so the title must be stored in exactly the form
        // PdfTitle builds.
        QVERIFY2(pdf.contains(PdfTitle(QString::fromStdU16String(entry->Text))), qPrintable(path));
    }
}

void TestSampleCourse::keepsWhatIsAlreadyThere_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("link");
    QTest::newRow("a laboratory document") << FirstLabDocument() << false;
    QTest::newRow("the start document")
        << QString::fromUtf16(contents::kStartDocument.data(),
                              qsizetype(contents::kStartDocument.size()))
        << false;
    // The same path as the first row, but as a link whose target is missing. QFileInfo::exists is
    // false for it, so this row exercises the generator's separate test for links.
    QTest::newRow("a link to nowhere") << FirstLabDocument() << true;
}

void TestSampleCourse::keepsWhatIsAlreadyThere() {
    QFETCH(QString, path);
    QFETCH(bool, link);
    QVERIFY(!path.isEmpty());
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString target = dir.filePath(path);
    // Content the generator does not produce, so an overwritten file would show in the comparison
    // below.
    const QByteArray real("%PDF-1.4\n% the course's own file\n%%EOF\n");
    const QString nowhere = dir.filePath(u"elsewhere/missing.pdf"_s);
    if (link) {
        QVERIFY(QDir().mkpath(QFileInfo(target).path()));
        QVERIFY(QFile::link(nowhere, target));
    } else {
        QVERIFY(WriteFile(target, real));
    }

    const Run run = Generate(dir.path());
    QCOMPARE(run.exitCode, 0);
    const qsizetype count = qsizetype(contents::DocumentTable().size());
    // One less than the table, for the document put there beforehand.
    QVERIFY2(run.output.contains(u"%1 written, 1 already present"_s.arg(count - 1)),
             qPrintable(run.output));

    if (link) {
        QVERIFY(QFileInfo(target).isSymLink());
        QCOMPARE(QFileInfo(target).symLinkTarget(), nowhere);
        QVERIFY(!QFileInfo::exists(nowhere)); // nothing written through the link
    } else {
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), real);
    }
    // The rest of the course is there all the same.
    QCOMPARE(Hashes(dir.path()).size(), std::size_t(count - (link ? 1 : 0)));
}

void TestSampleCourse::secondRunChangesNothing() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QCOMPARE(Generate(dir.path()).exitCode, 0);
    const auto before = Hashes(dir.path());
    // Makes sure the first run was complete; otherwise two equally incomplete folders would
    // compare equal at the end.
    QCOMPARE(before.size(), contents::DocumentTable().size());

    const Run again = Generate(dir.path());
    QCOMPARE(again.exitCode, 0);
    QVERIFY2(again.output.contains(
                 u"0 written, %1 already present"_s.arg(contents::DocumentTable().size())),
             qPrintable(again.output));
    // Compares names and content hashes together, so an added, lost or altered file fails.
    QVERIFY(Hashes(dir.path()) == before);
}

void TestSampleCourse::afreshLeavesWhatTheTableNames_data() {
    QTest::addColumn<QString>("left"); // by an earlier build, under the course's folders
    QTest::newRow("a file the table no longer names") << u"Lab/Holpor_old.pdf"_s;
    QTest::newRow("a folder the table no longer names") << u"Pract/Old/PrilEl1.pdf"_s;
    // The table has this name, so finding the file again proves nothing; only the hash check in
    // the test shows that the old content is gone.
    QTest::newRow("a document the table names, written before") << FirstLabDocument();
    QTest::newRow("a course folder that is a link") << u"Lab"_s;
}

void TestSampleCourse::afreshLeavesWhatTheTableNames() {
    // The build lays its course out afresh: a later test meets the table's
    // documents as this generator writes them, and nothing else.
    QFETCH(QString, left);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QCOMPARE(Generate(dir.path()).exitCode, 0);
    const auto expected = Hashes(dir.path());
    const QByteArray old("%PDF-1.4\n% an earlier build's\n%%EOF\n");
    const QString elsewhere = dir.filePath(u"elsewhere/kept.pdf"_s);
    // The Lab folder gives way to a link to a folder outside the course that holds one file.
    // Removing the course must take the link and leave that file.
    if (left == u"Lab"_s) {
        QVERIFY(WriteFile(elsewhere, old));
        QVERIFY(QDir(dir.filePath(u"Lab"_s)).removeRecursively());
        QVERIFY(QFile::link(QFileInfo(elsewhere).path(), dir.filePath(u"Lab"_s)));
    } else {
        // Has an effect only in the row whose file the first run wrote; in the others there is
        // nothing to remove and the result is ignored.
        QFile::remove(dir.filePath(left));
        QVERIFY(WriteFile(dir.filePath(left), old));
    }
    // Beside the course's folders: not the course's, and kept.
    QVERIFY(WriteFile(dir.filePath(u"notes.txt"_s), old));

    const Run run = Generate(dir.path(), true);
    QCOMPARE(run.exitCode, 0);
    auto found = Hashes(dir.path());
    // erase returns how many entries it removed, so this checks that the file survived and also
    // takes it out before the names are compared.
    QCOMPARE(found.erase(u"notes.txt"_s), std::size_t(1));
    // Expected only in the link row, where the file was created; in the other rows it never
    // existed, hence 0.
    QCOMPARE(found.erase(u"elsewhere/kept.pdf"_s), std::size_t(left == u"Lab"_s ? 1 : 0));
    // The same files (each run dates its PDFs), none of them the earlier one.
    QStringList names;
    // std::map iterates in key order, so names and expectedNames come out sorted alike and can be
    // compared as lists.
    for (const auto &[name, hash] : found) {
        names.append(name);
        QVERIFY2(hash != QCryptographicHash::hash(old, QCryptographicHash::Sha256),
                 qPrintable(name));
    }
    QStringList expectedNames;
    for (const auto &entry : expected)
        expectedNames.append(entry.first);
    QCOMPARE(names, expectedNames);
    // In the link row this shows that a real folder took the link's place.
    QVERIFY(!QFileInfo(dir.filePath(u"Lab"_s)).isSymLink());
}

// No GUI application is needed here, because the PDFs are drawn in the generator's own process.
QTEST_GUILESS_MAIN(TestSampleCourse)
#include "tst_sample_course.moc"
