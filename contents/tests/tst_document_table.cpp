/*
 * Follows the way from a document key to a full location and checks each step alone: key to
 * relative path, program file to its folder, and folder plus path to the location. The last step
 * is then repeated through real tree entries, as a click would do it. The table and the tree are
 * also compared with each other, so a key added to one side alone is noticed. Folder rules for
 * both systems are tested on plain strings and need no matching platform, whereas the symbolic
 * link and running program tests use the real file system. Text conversion is checked in both
 * directions.
 */
#include "contents/contents_tree.h"
#include "contents/document_table.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace Qt::StringLiterals;
using contents::ContentsEntry;

// A slot with a twin ending in _data runs once per row of that twin and reads the row with QFETCH;
// the other slots run once.
class TestDocumentTable : public QObject {
    Q_OBJECT

private slots:
    void document_data();
    void document();
    void keysWithoutDocument_data();
    void keysWithoutDocument();
    void tableMatchesTree();
    void posixFolder_data();
    void posixFolder();
    void windowsFolder_data();
    void windowsFolder();
    void folderThroughSymlink();
    void runningProgramFolder();
    void location_data();
    void location();
    void selectedEntry();
    void utf8RoundTrip();
    void fileNameRoundTrip_data();
    void fileNameRoundTrip();
};

// Test data and messages use QString while the tested functions take and return std::u16string;
// this and u() convert between the two at each call.
static QString q(const std::u16string &s) {
    return QString::fromStdU16String(s);
}
static std::u16string u(const QString &s) {
    return s.toStdU16String();
}

// The expected table is written out a second time here, on purpose not derived from
// DocumentTable(), so that a changed path shows up. Paths are compared with their case, which
// differs from file to file ("Lab30por.pdf" but "lab30kontr.pdf") and matters on file systems that
// tell cases apart.
void TestDocumentTable::document_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("path");

    const QList<std::pair<int, QString>> rows = {
        {4, u"Pract/TitlistEl.pdf"_s},
        {5, u"Pract/TipProg.pdf"_s},
        {9, u"Pract/Kriter.pdf"_s},
        {6, u"Pract/PLit.pdf"_s},
        {11, u"Pract/ELit.pdf"_s},
        {71, u"Pract/PrilEl1.pdf"_s},
        {72, u"Pract/PrilEl2.pdf"_s},
        {73, u"Pract/PrilEl3.pdf"_s},
        {74, u"Pract/PrilEl4.pdf"_s},
        {75, u"Pract/PrilEl5.pdf"_s},
        {76, u"Pract/PrilEl6.pdf"_s},
        {77, u"Pract/PrilEl7.pdf"_s},
        {78, u"Pract/PrilEl8.pdf"_s},
        {79, u"Pract/PrilEl9.pdf"_s},
        {8, u"Lab/Vvodnoetheor.pdf"_s},
        {81, u"Lab/Vvodnoekontr.pdf"_s},
        {331, u"Lab/Electrostattheor.pdf"_s},
        {332, u"Lab/Electrostatpor.pdf"_s},
        {333, u"Lab/Electrostatkontr.pdf"_s},
        {341, u"Lab/Emissiontheor.pdf"_s},
        {342, u"Lab/Emissionpor.pdf"_s},
        {343, u"Lab/Emissionkontr.pdf"_s},
        {351, u"Lab/ferrotheor.pdf"_s},
        {352, u"Lab/ferroPor.pdf"_s},
        {353, u"Lab/ferrokontr.pdf"_s},
        {361, u"Lab/Induktheor.pdf"_s},
        {362, u"Lab/Indukpor.pdf"_s},
        {363, u"Lab/Indukkontr.pdf"_s},
        {371, u"Lab/Magnetrontheor.pdf"_s},
        {372, u"Lab/Magnetronpor.pdf"_s},
        {373, u"Lab/Magnetronkontr.pdf"_s},
        {381, u"Lab/Segnettheor.pdf"_s},
        {382, u"Lab/Segnetopor.pdf"_s},
        {383, u"Lab/Segnetokontr.pdf"_s},
        {391, u"Lab/Solenoidtheor.pdf"_s},
        {392, u"Lab/Solenoidpor.pdf"_s},
        {393, u"Lab/Solenoidkontr.pdf"_s},
        {3101, u"Lab/Plotntokatheor.pdf"_s},
        {3102, u"Lab/Plotntokapor.pdf"_s},
        {3103, u"Lab/Plotntokakont.pdf"_s},
        {3111, u"Lab/Holtheor.pdf"_s},
        {3112, u"Lab/Holpor.pdf"_s},
        {3113, u"Lab/Holkontr.pdf"_s},
        {3121, u"Lab/Kolkonturtheor.pdf"_s},
        {3122, u"Lab/Kolkonturpor.pdf"_s},
        {3123, u"Lab/Kolkonturkontr.pdf"_s},
        {3131, u"Lab/lab55theor.pdf"_s},
        {3132, u"Lab/lab55por.pdf"_s},
        {3133, u"Lab/lab55kontr.pdf"_s},
        {3141, u"Lab/Lab30theor.pdf"_s},
        {3142, u"Lab/Lab30por.pdf"_s},
        {3143, u"Lab/lab30kontr.pdf"_s},
        {3151, u"Lab/Lab57theor.pdf"_s},
        {3152, u"Lab/Lab57por.pdf"_s},
        {3153, u"Lab/lab57kontr.pdf"_s},
        {3161, u"Lab/Lab67theor.pdf"_s},
        {3162, u"Lab/Lab67por.pdf"_s},
        {3163, u"Lab/lab67kontr.pdf"_s},
        {3171, u"Lab/Lab21theor.pdf"_s},
        {3172, u"Lab/Lab21por.pdf"_s},
        {3173, u"Lab/lab21kontr.pdf"_s},
    };
    // 5 single documents, 9 tables, 2 for the introduction and 15 × 3 for the works make 61.
    // Checking both sizes catches a row that exists on one side only.
    QCOMPARE(rows.size(), 61);
    QCOMPARE(int(contents::DocumentTable().size()), 61);
    for (const auto &[key, path] : rows)
        QTest::addRow("%d %s", key, qPrintable(path)) << key << path;
}

void TestDocumentTable::document() {
    QFETCH(int, key);
    QFETCH(QString, path);
    const auto found = contents::FindDocument(key);
    // Ends the function for a key without a row, before the optional is dereferenced.
    QVERIFY(found.has_value());
    QCOMPARE(q(*found), path);
}

void TestDocumentTable::keysWithoutDocument_data() {
    QTest::addColumn<int>("key");
    // Keys 0, 3 and 7 do occur in the tree, but on headings; the rows after them are keys no entry
    // has.
    QTest::newRow("laboratory work") << 0;
    QTest::newRow("practicum") << 3;
    QTest::newRow("appendix") << 7;
    QTest::newRow("unknown key") << 12345;
    QTest::newRow("negative key") << -1;
    // Formed like the real ones, 3 then 18 then 1, and just past the last work, 17.
    QTest::newRow("work 18 would be") << 3181;
}

void TestDocumentTable::keysWithoutDocument() {
    QFETCH(int, key);
    QVERIFY(!contents::FindDocument(key).has_value());
}

void TestDocumentTable::tableMatchesTree() {
    // Every entry with a document has a row, and every row belongs to an entry.
    QSet<int> treeKeys;
    std::function<void(const std::vector<ContentsEntry> &)> walk = [&](const auto &entries) {
        for (const ContentsEntry &e : entries) {
            // The three heading keys are left out by number and not by asking FindDocument(), so
            // an entry that lost its row fails in the next line instead of being skipped.
            if (e.SelectedIndex != 0 && e.SelectedIndex != 3 && e.SelectedIndex != 7) {
                QVERIFY2(contents::FindDocument(e.SelectedIndex), qPrintable(q(e.Text)));
                treeKeys.insert(e.SelectedIndex);
            }
            walk(e.children);
        }
    };
    walk(contents::BuildContentsTree());
    QSet<int> tableKeys;
    for (const auto &row : contents::DocumentTable()) {
        // Needed because a set swallows duplicates: two rows with one key would otherwise still
        // compare equal below.
        QVERIFY2(!tableKeys.contains(row.key), "a key has two rows");
        tableKeys.insert(row.key);
    }
    // Equality works in both directions: a row without an entry fails here just as an entry
    // without a row does.
    QCOMPARE(tableKeys, treeKeys);
}

void TestDocumentTable::posixFolder_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("folder");
    QTest::newRow("plain") << u"/opt/lexaria/lexaria"_s << u"/opt/lexaria/"_s;
    QTest::newRow("spaces") << u"/home/st/Мой курс/физика 3/lexaria"_s
                            << u"/home/st/Мой курс/физика 3/"_s;
    QTest::newRow("cyrillic") << u"/home/студент/Лексария/lexaria"_s
                              << u"/home/студент/Лексария/"_s;
    // The separator is kept, so the root stays "/" and does not become empty.
    QTest::newRow("root folder") << u"/lexaria"_s << u"/"_s;
    // The source text "\\" is a single backslash, which is an ordinary character in a POSIX name
    // and must not end the folder.
    QTest::newRow("backslash is a letter") << u"/tmp/a\\b/lexaria"_s << u"/tmp/a\\b/"_s;
    // Without a separator there is nothing to keep, and the null QString compares equal to the
    // empty result.
    QTest::newRow("no separator") << u"lexaria"_s << QString();
}

void TestDocumentTable::posixFolder() {
    QFETCH(QString, program);
    QFETCH(QString, folder);
    QCOMPARE(q(contents::ProgramFolderFromPosixPath(u(program))), folder);
}

void TestDocumentTable::windowsFolder_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("folder");
    QTest::newRow("backslashes") << u"C:\\Course\\lexaria.exe"_s << u"C:\\Course\\"_s;
    // The cut falls after the colon, with no backslash added: "C:" names the current folder of the
    // drive, while "C:\" would name its root.
    QTest::newRow("drive colon only") << u"C:app.exe"_s << u"C:"_s;
    // The slash does not count as a separator, so the cut comes after the last backslash and
    // "bin/" is dropped along with the file name.
    QTest::newRow("forward slash is a letter")
        << u"C:\\Курс 3\\bin/lexaria.exe"_s << u"C:\\Курс 3\\"_s;
    // The text is \\?\C:lexaria.exe, with its last backslash at index 3 and its colon at index 5.
    // The later one decides, so the colon stays in the folder.
    QTest::newRow("colon after backslash") << u"\\\\?\\C:lexaria.exe"_s << u"\\\\?\\C:"_s;
    QTest::newRow("network share") << u"\\\\server\\курс\\lexaria.exe"_s << u"\\\\server\\курс\\"_s;
    QTest::newRow("no separator") << u"lexaria.exe"_s << QString();
}

void TestDocumentTable::windowsFolder() {
    QFETCH(QString, program);
    QFETCH(QString, folder);
    QCOMPARE(q(contents::ProgramFolderFromWindowsPath(u(program))), folder);
}

void TestDocumentTable::folderThroughSymlink() {
    // A launcher link on PATH must still find the course beside the real program.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString real = dir.filePath(u"Курс физики/lexaria"_s);
    // Both folders must exist first, because neither opening a file for writing nor making a link
    // creates them.
    QVERIFY(QDir().mkpath(dir.filePath(u"Курс физики"_s)));
    QVERIFY(QDir().mkpath(dir.filePath(u"bin"_s)));
    QFile program(real);
    // An empty file is enough: its path is resolved, but it is not run.
    QVERIFY(program.open(QIODevice::WriteOnly));
    program.close();
    const QString link = dir.filePath(u"bin/lexaria"_s);
    QVERIFY(QFile::link(real, link));

    // The temporary folder may itself lie behind a symbolic link, so the expected path is resolved
    // too. canonicalPath() gives no final slash, hence the one added, and it needs the file to
    // exist.
    const QString expected = QFileInfo(real).canonicalPath() + u'/';
    // encodeName() gives the name in the bytes the system uses, which is the form
    // ProgramFolderOfFile() takes. The link and the real file must lead to the same folder, not to
    // "bin".
    QCOMPARE(q(contents::ProgramFolderOfFile(QFile::encodeName(link).toStdString())), expected);
    QCOMPARE(q(contents::ProgramFolderOfFile(QFile::encodeName(real).toStdString())), expected);
    QVERIFY(
        contents::ProgramFolderOfFile(QFile::encodeName(dir.filePath(u"missing"_s)).toStdString())
            .empty());
}

void TestDocumentTable::runningProgramFolder() {
    // The running program's folder holds this test program, and is found once.
    const QString folder = q(contents::ProgramFolder());
    QVERIFY(folder.endsWith(u'/'));
    // Depends on the test program being built under exactly this name; renaming the target means
    // changing it here.
    QVERIFY(QFileInfo::exists(folder + u"tst_document_table"_s));
    // Compares addresses, not texts: both calls must return the same object, so callers may keep
    // the reference.
    QCOMPARE(&contents::ProgramFolder(), &contents::ProgramFolder());
}

void TestDocumentTable::location_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("relative");
    QTest::addColumn<QString>("location");
    QTest::newRow("posix") << u"/opt/lexaria/"_s << u"Lab/Holtheor.pdf"_s
                           << u"/opt/lexaria/Lab/Holtheor.pdf"_s;
    // The folder's backslash and the table's slash stand side by side in the result; turning
    // either into the other would fail this row.
    QTest::newRow("windows keeps both separators")
        << u"C:\\Course\\"_s << u"Lab/Holtheor.pdf"_s << u"C:\\Course\\Lab/Holtheor.pdf"_s;
    QTest::newRow("spaces and cyrillic unchanged")
        << u"/home/st/Мой курс/"_s << u"Pract/PLit.pdf"_s << u"/home/st/Мой курс/Pract/PLit.pdf"_s;
}

void TestDocumentTable::location() {
    QFETCH(QString, folder);
    QFETCH(QString, relative);
    QFETCH(QString, location);
    QCOMPARE(q(contents::LocationOf(u(folder), u(relative))), location);
}

// The tree is kept in a variable because pointers to its entries are passed on. The practicum, the
// appendix and a work cover the headings, which must give no location although an entry is
// selected.
void TestDocumentTable::selectedEntry() {
    const std::u16string folder = u"/курс/";
    const auto tree = contents::BuildContentsTree();
    QVERIFY(!contents::LocationForSelectedEntry(folder, nullptr));

    const auto title = contents::LocationForSelectedEntry(folder, &tree[0]);
    QVERIFY(title);
    // Ties kStartDocument to the table: the first entry, key 4, must lead to the same file as the
    // start location.
    QCOMPARE(q(*title), q(contents::StartDocumentLocation(folder)));
    QCOMPARE(q(*title), u"/курс/Pract/TitlistEl.pdf"_s);

    const ContentsEntry &practicum = tree[3];
    QVERIFY(!contents::LocationForSelectedEntry(folder, &practicum));
    QVERIFY(!contents::LocationForSelectedEntry(folder, &tree[4]));
    QVERIFY(!contents::LocationForSelectedEntry(folder, &practicum.children[9]));

    // "Порядок выполнения" of the Hall-effect work.
    const ContentsEntry &hall = practicum.children[9];
    QCOMPARE(q(hall.Text), u"Изучение эффекта Холла в полупроводниках"_s);
    // Child 0 of the practicum is the introduction and child 1 is work 3, so child 9 is work 11;
    // its second part has key 3112, which the table maps to Lab/Holpor.pdf.
    const auto procedure = contents::LocationForSelectedEntry(folder, &hall.children[1]);
    QVERIFY(procedure);
    QCOMPARE(q(*procedure), u"/курс/Lab/Holpor.pdf"_s);
}

// The text includes 𝔼, which takes two units in UTF-16 and four bytes in UTF-8, so a conversion
// that handles units one by one would fail. In the stray byte check the literal is split after
// \xff because the following b is a hexadecimal digit and would be read as part of the escape.
void TestDocumentTable::utf8RoundTrip() {
    const QString text = u"/home/студент/курс 3/𝔼/ё"_s;
    const std::string utf8 = contents::ToUtf8(u(text));
    QCOMPARE(QByteArray::fromStdString(utf8), text.toUtf8());
    QCOMPARE(q(contents::FromUtf8(utf8)), text);
    // A stray byte becomes U+FFFD and the rest survives.
    QCOMPARE(q(contents::FromUtf8("a\xff"
                                  "b")),
             u"a\uFFFDb"_s);
}

void TestDocumentTable::fileNameRoundTrip_data() {
    QTest::addColumn<QByteArray>("bytes");
    // Given where the exact surrogates matter; the other rows check just that the bytes come back.
    QTest::addColumn<QString>("text"); // as text; empty: not compared
    QTest::newRow("UTF-8") << QByteArray("/home/студент/курс 3/𝔼") << u"/home/студент/курс 3/𝔼"_s;
    // None of the four bytes is followed by a valid continuation byte, so each stands for itself:
    // 0xCF becomes U+DCCF, 0xF0 becomes U+DCF0. The slash and the ASCII around them stay readable.
    QTest::newRow("the Windows Cyrillic code page")
        << QByteArray("/media/\xcf\xf0\xe0\xea/Lab") << u"/media/\xdccf\xdcf0\xdce0\xdcea/Lab"_s;
    QTest::newRow("a stray byte beside a letter beyond the first plane")
        << QByteArray("𝔼\xff𝔼") << QString();
    QTest::newRow("bytes that would encode a surrogate")
        << QByteArray("a\xed\xb2\x80") << QString();
    // 0xD0 opens a two-byte sequence, but the text ends there; the byte must be neither dropped
    // nor waited for.
    QTest::newRow("a sequence cut short at the end") << QByteArray("курс\xd0") << QString();
}

// Every name comes back as the bytes it was, whatever they are.
void TestDocumentTable::fileNameRoundTrip() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    const std::u16string name = contents::FromFileName(bytes.toStdString());
    if (!text.isEmpty())
        QCOMPARE(q(name), text);
    // Compared as bytes, since a comparison as text could hide a replaced byte.
    QCOMPARE(QByteArray::fromStdString(contents::ToFileName(name)), bytes);
}

// No application object is created, so the tested functions, ProgramFolder() included, have to
// work without one.
QTEST_APPLESS_MAIN(TestDocumentTable)
#include "tst_document_table.moc"
