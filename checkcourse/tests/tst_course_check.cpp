/*
 * Builds whole course folders in temporary places, spoils them in one chosen way, runs the course
 * checker on them and compares its answers with what is expected. The document table supplies both
 * the files to write and the rows to look for, so a course here is one small PDF copied once per
 * table row. Nearly all tests start the command-line program as a child process and read its exit
 * status, its JSON report and its table for the lecturer, which must agree with each other. The
 * page-drawing test calls the checking function in this process instead, because it needs another
 * helper program behind the engine. The data slots hold the cases and the slots of the same name
 * carry them out.
 */
#include "checkcourse/course_check.h"
#include "contents/document_table.h"
#include "viewer/engine/document_engine.h"
#include "viewer/testing/fixtures.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

using namespace Qt::StringLiterals;
using checkcourse::CaptionOf;

namespace {

// Relative paths in the table's own order, so that an index into this list is also an index into
// DocumentTable(); mistakes() and list() rely on that to find a document's key. The length is
// passed on explicitly, so the conversion does not depend on a terminating zero.
QStringList documentPaths() {
    QStringList paths;
    for (const contents::DocumentRow &row : contents::DocumentTable())
        paths << QString::fromUtf16(row.path.data(), qsizetype(row.path.size()));
    return paths;
}

// The baseline that has to be judged good. The no-break spaces tie the initials to the surname;
// texts_data() shows what is reported when an ordinary space lets a line end there.
const QByteArray kGoodTexts =
    u"{\"developer\": \"Разработчик: доцент кафедры физики А.\u00a0Б.\u00a0Иванова\", "
    u"\"contact\": \"БГУ, физфак           кафедра физики           тел. "
    u"209-51-00\", \"reviewer1\": \"Профессор В. Г. Петров\", "
    u"\"reviewer2\": \"Доцент Д. Е. Сидоров\"}"_s.toUtf8();

// The result of one run of the program. An exitCode still at -1 means that it did not start,
// crashed or ran out of time, and so it matches none of the statuses 0, 1 and 2 that the tests
// expect.
struct Run {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs the built checker to its end and collects both of its streams. It does not fail the test
// itself: the caller sees a bad run through the exit code.
Run runCheck(const QStringList &arguments) {
    QProcess process;
    process.start(QStringLiteral(LEXARIA_CHECK_COURSE), arguments);
    Run run;
    // A full run opens and draws 61 documents, hence the limit of two minutes. On a timeout the
    // early return destroys the QProcess, which kills the child.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    // QProcess gathers both streams while it waits, so a long report cannot block the child on a
    // full pipe, and all of it is still there to read after the end.
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// Text that is not JSON gives an empty object, in which every field reads as empty, zero or false.
// The warning leaves the real reason in the test log, beside the comparison that then fails.
QJsonObject parsed(const QByteArray &json) {
    QJsonParseError error{};
    const QJsonObject report = QJsonDocument::fromJson(json, &error).object();
    if (error.error != QJsonParseError::NoError)
        qWarning("not JSON: %s", qPrintable(error.errorString()));
    return report;
}

// Finds a document by its exact path, letter case included. Without such a row the result is an
// empty object, whose state reads as an empty string and equals none of the expected states.
QJsonObject rowOf(const QJsonObject &report, const QString &path) {
    for (const QJsonValue row : report.value(u"documents"_s).toArray()) {
        if (row.toObject().value(u"path"_s) == path)
            return row.toObject();
    }
    return {};
}

// The line of the table that holds text, or an empty string.
QString lineWith(const QString &table, const QString &text) {
    // The first match wins, so callers pass text that is specific enough, such as a path with a
    // space on either side.
    for (const QString &line : table.split(u'\n')) {
        if (line.contains(text))
            return line;
    }
    return {};
}

} // namespace

// Qt Test calls initTestCase() once before the other slots, and runs a test once for each row of
// the slot with its name and the ending _data. The tests share nothing but the good PDF and the
// work folder, and each course lies in a folder of its own.
class TestCourseCheck : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void course_data();
    void course();
    void mistakes_data();
    void mistakes();
    void texts_data();
    void texts();
    void pages();
    void usage_data();
    void usage();
    void folderNameNotUtf8();
    void list();
    void programFolder();

private:
    // A complete course under folder, the texts file given or none.
    bool writeCourse(const QString &folder, const QByteArray &texts = {});

    // Removed with everything in it when the test object is destroyed. It holds the good PDF and,
    // for folderNameNotUtf8(), a complete course with a copy of the program.
    QTemporaryDir work_;
    QString pdf_; // one good document, copied for every row
};

// Stops with false at the first file that cannot be written. QFile::copy does not overwrite, so
// the folder must not hold a course already; the folder itself may be absent, since mkpath creates
// the whole way down to Pract/ and Lab/.
bool TestCourseCheck::writeCourse(const QString &folder, const QByteArray &texts) {
    const QDir root(folder);
    for (const QString &path : documentPaths()) {
        if (!root.mkpath(QFileInfo(path).path()) || !QFile::copy(pdf_, root.filePath(path)))
            return false;
    }
    // Empty bytes mean a course without a texts file, which the checker accepts, and not a file of
    // length zero.
    return texts.isEmpty() || fixtures::writeBytes(root.filePath(u"course-texts.json"_s), texts);
}

// A check that fails here keeps the other tests from running, as none of them could build a course
// without this PDF. The default content has a single page, the count that course() expects of each
// document that opens.
void TestCourseCheck::initTestCase() {
    QVERIFY(work_.isValid());
    pdf_ = work_.filePath(u"good.pdf"_s);
    QVERIFY(fixtures::writePdf(pdf_, {}));
}

// Each row spoils at most one document or the texts file, so an exit status of 1 can be laid to
// that one fault. The remaining documents must still be reported as opening.
void TestCourseCheck::course_data() {
    QTest::addColumn<QString>("odd");      // the one document set up differently, if any
    QTest::addColumn<QString>("how");      // what is done to it
    QTest::addColumn<QByteArray>("texts"); // course-texts.json; empty: none
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("oddState"); // its state in --json
    QTest::addColumn<QString>("oddFound"); // what was found for it
    QTest::addColumn<QString>("oddText");  // its row in the table says
    QTest::addColumn<QString>("textsState");

    QTest::newRow("complete, with its texts") << QString() << QString() << kGoodTexts << 0
                                              << QString() << QString() << QString() << u"good"_s;
    QTest::newRow("complete, no texts file") << QString() << QString() << QByteArray() << 0
                                             << QString() << QString() << QString() << u"absent"_s;
    QTest::newRow("one missing") << u"Lab/Holpor.pdf"_s << u"remove"_s << kGoodTexts << 1
                                 << u"missing"_s << QString() << u"✗ Lab/Holpor.pdf"_s << u"good"_s;
    // The status is 0 here: a name that differs only in letter case is pointed out to the
    // lecturer, but the document opens and the course counts as ready.
    QTest::newRow("one in another letter case")
        << u"Lab/ferroPor.pdf"_s << u"lower-case"_s << kGoodTexts << 0 << u"other-case"_s
        << u"Lab/ferropor.pdf"_s << u"в другом регистре: Lab/ferropor.pdf"_s << u"good"_s;
    // The path is reported as found although nothing opens, because an entry of that name does
    // exist; only for a missing document is the found path empty.
    QTest::newRow("a folder in place of a file")
        << u"Pract/PLit.pdf"_s << u"folder"_s << kGoodTexts << 1 << u"folder"_s
        << u"Pract/PLit.pdf"_s << u"на месте файла — папка"_s << u"good"_s;
    QTest::newRow("a damaged file")
        << u"Lab/Plotntokakont.pdf"_s << u"damage"_s << kGoodTexts << 1 << u"damaged"_s
        << u"Lab/Plotntokakont.pdf"_s << u"повреждён"_s << u"good"_s;
    QTest::newRow("a protected file")
        << u"Pract/Kriter.pdf"_s << u"password"_s << kGoodTexts << 1 << u"protected"_s
        << u"Pract/Kriter.pdf"_s << u"защищён паролем"_s << u"good"_s;
    // The closing brace is absent, so the file cannot be parsed at all and is damaged. The next
    // row is valid JSON with a wrong field name, which is a different state, bad-fields.
    QTest::newRow("a bad texts file")
        << QString() << QString() << QByteArray("{\"developer\": \"Иванова\"") << 1 << QString()
        << QString() << QString() << u"damaged"_s;
    QTest::newRow("texts with a misspelt field")
        << QString() << QString() << QByteArray(kGoodTexts).replace("reviewer2", "reviewr2") << 1
        << QString() << QString() << QString() << u"bad-fields"_s;
}

// Writes the course of one row, then runs the checker twice, first for JSON and then for the
// table, and requires the same verdict of both.
void TestCourseCheck::course() {
    QFETCH(QString, odd);
    QFETCH(QString, how);
    QFETCH(QByteArray, texts);
    QFETCH(int, exitCode);
    QFETCH(QString, oddState);
    QFETCH(QString, oddFound);
    QFETCH(QString, oddText);
    QFETCH(QString, textsState);

    QTemporaryDir course;
    const QDir root(course.path());
    for (const QString &path : documentPaths()) {
        QVERIFY(root.mkpath(QFileInfo(path).path()));
        const QString file = root.filePath(path);
        // The odd document is left out of the plain copying and handled by the branches below. For
        // "remove" none of them applies: the file is simply not written.
        if (path != odd) {
            QVERIFY(QFile::copy(pdf_, file));
        } else if (how == u"lower-case") {
            // Only the differently spelt name is created, so the name from the document table has
            // no exact match in the folder.
            QVERIFY(QFile::copy(pdf_, root.filePath(oddFound)));
        } else if (how == u"folder") {
            QVERIFY(root.mkpath(path));
        } else if (how == u"damage") {
            // The first 40 bytes keep the beginning of the PDF but lose its objects and the
            // cross-reference data at its end, leaving nothing to repair it from.
            QVERIFY(fixtures::writeBytes(file, fixtures::readBytes(pdf_).left(40)));
        } else if (how == u"password") {
            QVERIFY(fixtures::writeEncryptedCopy(pdf_, file, "secret"));
        }
    }
    if (!texts.isEmpty())
        QVERIFY(fixtures::writeBytes(root.filePath(u"course-texts.json"_s), texts));

    // The option stands after the folder here and before it in mistakes(); the parser takes them
    // in either order.
    const Run json = runCheck({course.path(), u"--json"_s});
    QCOMPARE(json.exitCode, exitCode);
    QJsonParseError error{};
    const QJsonObject report = QJsonDocument::fromJson(json.out, &error).object();
    QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
    // A script may read either the field or the exit status, so the two must not contradict each
    // other.
    QCOMPARE(report.value(u"ready"_s).toBool(), exitCode == 0);

    // Every document of the table, in its order, each with its state.
    const QJsonArray rows = report.value(u"documents"_s).toArray();
    const QStringList paths = documentPaths();
    // The loop below walks the expected paths only; without this comparison surplus rows in the
    // report would go unnoticed.
    QCOMPARE(rows.size(), paths.size());
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const QJsonObject row = rows.at(i).toObject();
        const QString path = row.value(u"path"_s).toString();
        QCOMPARE(path, paths.at(i));
        QCOMPARE(row.value(u"state"_s).toString(), path == odd ? oddState : u"opens"_s);
        // For an untouched document the entry found is the path of the table itself. For the odd
        // one it can be another spelling, the same path, or empty when nothing is there.
        QCOMPARE(row.value(u"found"_s).toString(), path == odd ? oddFound : path);
        if (row.value(u"state"_s) == u"opens"_s)
            QCOMPARE(row.value(u"pages"_s).toInt(), 1);
    }
    const QJsonObject textsReport = report.value(u"texts"_s).toObject();
    QCOMPARE(textsReport.value(u"state"_s).toString(), textsState);
    // A missing texts file is no problem to report, just like a good one; the other states must
    // come with at least one explanation.
    QCOMPARE(textsReport.value(u"problems"_s).toArray().isEmpty(),
             textsState == u"good" || textsState == u"absent");

    // The same in the table for a lecturer.
    const Run table = runCheck({course.path()});
    QCOMPARE(table.exitCode, exitCode);
    const QString text = QString::fromUtf8(table.out);
    // The number is taken from the JSON report, so this also checks that both reports count the
    // documents alike.
    QVERIFY(text.contains(u"Документов открывается: %1 из 61, каждая их страница нарисована."_s.arg(
        report.value(u"opening"_s).toInt())));
    QVERIFY(text.endsWith(exitCode == 0 ? u"Курс готов.\n"_s
                                        : u"Курс не готов: исправьте отмеченное ✗.\n"_s));
    if (!odd.isEmpty()) {
        const QStringList lines = text.split(u'\n');
        // The spaces around the path make it match as a whole word of the row, and not as a part
        // of a longer name.
        const auto line = std::find_if(lines.begin(), lines.end(), [&](const QString &l) {
            return l.contains(u' ' + odd + u' ');
        });
        QVERIFY(line != lines.end());
        QVERIFY2(line->contains(oddText), qPrintable(*line));
    }
}

void TestCourseCheck::mistakes_data() {
    // Each row: what is done to a complete course ("move FROM TO", "copy FROM
    // TO", "remove PATH", "mkdir PATH"; paths below the test's folder, whose
    // course is in course/), the folder checked, and the document row, its
    // likeliest file and the advice in the table, then an extra entry and
    // its note, and where the course is said to be.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("checked");
    QTest::addColumn<QString>("document");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("likely");
    QTest::addColumn<QString>("advice");
    QTest::addColumn<QString>("extra");
    QTest::addColumn<QString>("note");
    QTest::addColumn<QString>("elsewhere");
    QTest::addColumn<int>("exitCode");

    // The misnamed file shows up twice: as the likeliest candidate in the row of the missing
    // document, and among the extras with a note that points back to that document.
    QTest::newRow("a part missing from the name")
        << QStringList{u"move course/Lab/Holpor.pdf course/Lab/Hol.pdf"_s} << u"course"_s
        << u"Lab/Holpor.pdf"_s << u"missing"_s << u"Lab/Hol.pdf"_s
        << u"в имени нет «por»): переименуйте в Holpor.pdf"_s << u"Lab/Hol.pdf"_s
        << u"похоже на недостающий Lab/Holpor.pdf"_s << QString() << 1;
    QTest::newRow("a letter off")
        << QStringList{u"move course/Lab/Indukkontr.pdf course/Lab/Indukontr.pdf"_s} << u"course"_s
        << u"Lab/Indukkontr.pdf"_s << u"missing"_s << u"Lab/Indukontr.pdf"_s
        << u"одной буквой): переименуйте в Indukkontr.pdf"_s << u"Lab/Indukontr.pdf"_s
        << u"похоже на недостающий"_s << QString() << 1;
    QTest::newRow("in the other folder")
        << QStringList{u"move course/Pract/PLit.pdf course/Lab/PLit.pdf"_s} << u"course"_s
        << u"Pract/PLit.pdf"_s << u"missing"_s << u"Lab/PLit.pdf"_s
        << u"в другой папке): перенесите в Pract/"_s << u"Lab/PLit.pdf"_s
        << u"похоже на недостающий Pract/PLit.pdf"_s << QString() << 1;
    // With no similar file in the folder no guess may be offered, so the likeliest file is
    // expected to be empty.
    QTest::newRow("missing, nothing like it")
        << QStringList{u"remove course/Lab/Emissiontheor.pdf"_s} << u"course"_s
        << u"Lab/Emissiontheor.pdf"_s << u"missing"_s << QString() << QString() << QString()
        << QString() << QString() << 1;
    // The exact name takes precedence, so the document opens and the other spelling is merely an
    // extra. The copy can exist only on a file system that tells letter cases apart.
    QTest::newRow("a second copy in another letter case")
        << QStringList{u"copy course/Lab/Lab30por.pdf course/Lab/lab30por.pdf"_s} << u"course"_s
        << u"Lab/Lab30por.pdf"_s << u"opens"_s << QString() << QString() << u"Lab/lab30por.pdf"_s
        << u"второй файл для Lab/Lab30por.pdf"_s << QString() << 0;
    // Extras are listed but do not count against the course: with every document in place the
    // status stays 0.
    QTest::newRow("a work that is not in the contents")
        << QStringList{u"copy course/Lab/Lab30por.pdf course/Lab/Lab99theor.pdf"_s} << u"course"_s
        << QString() << QString() << QString() << QString() << u"Lab/Lab99theor.pdf"_s
        << u"файл не из курса"_s << QString() << 0;
    QTest::newRow("a copy of a folder")
        << QStringList{u"copy course/Pract/TipProg.pdf course/Pract (копия)/TipProg.pdf"_s}
        << u"course"_s << QString() << QString() << QString() << QString() << u"Pract (копия)/"_s
        << u"папка не из курса"_s << QString() << 0;
    // The course lies one level below the checked folder here, and one level above it in the next
    // row. Both times every document is missing, but the report has to say where the course is.
    QTest::newRow("the folder above the course")
        << QStringList() << u"."_s << u"Pract/TitlistEl.pdf"_s << u"missing"_s << QString()
        << QString() << u"course/"_s << u"папка не из курса"_s << u"course/"_s << 1;
    QTest::newRow("the course's Lab folder")
        << QStringList() << u"course/Lab"_s << u"Lab/Holpor.pdf"_s << u"missing"_s << QString()
        << QString() << QString() << QString() << u"course/"_s << 1;
}

// The mistakes a lecturer makes in gathering a course, each with the row and
// the advice the check gives for it.
void TestCourseCheck::mistakes() {
    QFETCH(QStringList, steps);
    QFETCH(QString, checked);
    QFETCH(QString, document);
    QFETCH(QString, state);
    QFETCH(QString, likely);
    QFETCH(QString, advice);
    QFETCH(QString, extra);
    QFETCH(QString, note);
    QFETCH(QString, elsewhere);
    QFETCH(int, exitCode);

    QTemporaryDir top;
    const QDir dir(top.path());
    QVERIFY(writeCourse(dir.filePath(u"course"_s)));
    for (const QString &step : steps) {
        // For the copied folder the step splits into four words, and joining those from the third
        // on gives "course/Pract (копия)/TipProg.pdf" again. The source path has to be free of
        // spaces.
        const QStringList words = step.split(u' ');
        const QString from = dir.filePath(words.value(1));
        // A name with spaces in it is the last one.
        const QString to = dir.filePath(words.mid(2).join(u' '));
        if (words.first() == u"remove") {
            QVERIFY(QFile::remove(from));
        } else if (words.first() == u"move") {
            QVERIFY(QFile::rename(from, to));
        } else if (words.first() == u"copy") {
            // A copy may go to a folder that does not exist yet, such as the copy of Pract. The
            // moves stay within the folders that writeCourse() has made.
            QVERIFY(dir.mkpath(QFileInfo(to).path()));
            QVERIFY(QFile::copy(from, to));
        }
    }
    // Turns the "." of a row into the plain path of the top folder, without a trailing "/.".
    const QString folder = QDir::cleanPath(dir.filePath(checked));

    const Run json = runCheck({u"--json"_s, folder});
    QCOMPARE(json.exitCode, exitCode);
    const QJsonObject report = parsed(json.out);
    QCOMPARE(report.value(u"ready"_s).toBool(), exitCode == 0);
    if (!document.isEmpty()) {
        const QJsonObject row = rowOf(report, document);
        QCOMPARE(row.value(u"state"_s).toString(), state);
        // An absent "likely" reads as an empty string, so the rows that expect none also prove
        // that nothing was suggested.
        QCOMPARE(row.value(u"likely"_s).toObject().value(u"path"_s).toString(), likely);
        QVERIFY(!row.value(u"caption"_s).toString().isEmpty());
    }
    QJsonObject extraRow;
    // When a row names no extra, no entry matches and the empty object satisfies both comparisons
    // below. Such a row says nothing about what else the list holds.
    for (const QJsonValue entry : report.value(u"extras"_s).toArray()) {
        if (entry.toObject().value(u"path"_s) == extra)
            extraRow = entry.toObject();
    }
    QCOMPARE(extraRow.value(u"path"_s).toString(), extra);
    QVERIFY2(extraRow.value(u"note"_s).toString().contains(note),
             qPrintable(extraRow.value(u"note"_s).toString()));
    // The rows write the folder with its final "/", and filePath keeps it, as the report ends its
    // folders the same way.
    const QString expectedElsewhere = elsewhere.isEmpty() ? QString() : dir.filePath(elsewhere);
    QCOMPARE(report.value(u"elsewhere"_s).toString(), expectedElsewhere);

    // The table says the same to a lecturer: the row with its caption, the
    // advice below it, the extra entry, where the course is.
    const Run table = runCheck({folder});
    QCOMPARE(table.exitCode, exitCode);
    const QString text = QString::fromUtf8(table.out);
    if (!document.isEmpty()) {
        // The spaces on both sides pick out the document's own row; the notes that mention the
        // same path elsewhere come later or lack them.
        const QString row = lineWith(text, u' ' + document + u' ');
        // The key is looked up by position, which works because documentPaths() keeps the table's
        // order. The row must begin with this key and end with the caption that belongs to it.
        const qsizetype key = contents::DocumentTable().at(documentPaths().indexOf(document)).key;
        QVERIFY2(row.startsWith(QString::number(key)), qPrintable(row));
        QVERIFY2(row.endsWith(CaptionOf(key)), qPrintable(row));
        if (!advice.isEmpty()) {
            const QStringList lines = text.split(u'\n');
            // The advice has to stand directly under its document, or a lecturer could take it for
            // that of a neighbouring row.
            const QString below = lines.value(lines.indexOf(row) + 1);
            QVERIFY2(below.contains(u"↳ похоже, это "_s + likely) && below.contains(advice),
                     qPrintable(below));
        }
    }
    if (!extra.isEmpty())
        QVERIFY2(lineWith(text, u"• "_s + extra).contains(note), qPrintable(text));
    if (!elsewhere.isEmpty())
        QVERIFY(text.contains(
            u"Здесь нет папок Pract/ и Lab/, но они есть в %1"_s.arg(expectedElsewhere)));
}

// A row gives either three texts, which texts() puts into a well-formed file, or the bytes of a
// whole file for faults that such a template cannot show.
void TestCourseCheck::texts_data() {
    QTest::addColumn<QString>("developer");
    QTest::addColumn<QString>("contact");
    QTest::addColumn<QString>("reviewer1");
    QTest::addColumn<QByteArray>("file"); // when set, the whole file instead
    QTest::addColumn<QString>("field");   // the field named; "-" for the file
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("state");

    const QString developer = u"Разработчик: доцент кафедры физики А.\u00a0Б.\u00a0Иванова"_s;
    const QString contact = u"БГУ, физфак           кафедра физики           тел. 209-51-00"_s;
    const QString reviewer = u"Профессор В. Г. Петров"_s;
    const QString none;

    QTest::newRow("right, with no-break spaces") << developer << contact << reviewer << QByteArray()
                                                 << QString() << none << none << u"good"_s;
    QTest::newRow("a long contact clipped")
        << developer
        << u"Самарский университет, физический факультет           кафедра общей физики"
           u"           тел. +7 (846) 000-00-00"_s
        << reviewer << QByteArray() << u"contact"_s << u"layout"_s
        << u"не помещается в окне «Контакт» (258 × 140): видно строк: 6 из 7, не видно "
           u"«+7 (846) 000-00-00»"_s
        << u"does-not-fit"_s;
    // An ordinary space follows «тел.», so the line may break there. The next row is the same text
    // with a no-break space, and then another fault is reported: the department runs over two
    // lines.
    QTest::newRow("the telephone apart from its number")
        << developer << u"СГУ, ФФ           кафедра общей физики           тел. 33-44-55"_s
        << reviewer << QByteArray() << u"contact"_s << u"layout"_s
        << u"«тел.» в конце строки 3, а номер «33-44-55» на следующей: поставьте между ними "
           u"неразрывный пробел"_s
        << u"does-not-fit"_s;
    QTest::newRow("the department on two lines")
        << developer << u"СГУ, ФФ           кафедра общей физики           тел.\u00a033-44-55"_s
        << reviewer << QByteArray() << u"contact"_s << u"layout"_s
        << u"«кафедра общей физики» не помещается в одну строку"_s << u"does-not-fit"_s;
    // The good developer text has no-break spaces after its initials. Here an ordinary one lets
    // the line end between «П.» and «Петров».
    QTest::newRow("initials apart from the surname")
        << u"Разработчик: доцент кафедры физики П. Петров"_s << contact << reviewer << QByteArray()
        << u"developer"_s << u"layout"_s
        << u"инициал «П.» в конце строки 2, а «Петров» на следующей"_s << u"does-not-fit"_s;
    QTest::newRow("a reviewer over the next one")
        << developer << contact
        << u"Кафедра общей и теоретической физики Самарского национального исследовательского "
           u"университета имени академика С.\u00a0П.\u00a0Королёва, профессор, доктор "
           u"физико-математических наук, заслуженный работник высшей школы И.\u00a0И.\u00a0Иванов"_s
        << QByteArray() << u"reviewer1"_s << u"layout"_s
        << u"строки ниже 3 заходят на соседнюю надпись"_s << u"does-not-fit"_s;
    // The placeholder is a fault of the file's content and not of its size in the window, hence
    // the kind "file" and the state bad-fields.
    QTest::newRow("a placeholder left")
        << developer << contact << u"Кафедра физики, профессор [И. О. Фамилия]"_s << QByteArray()
        << u"reviewer1"_s << u"file"_s
        << u"осталась заготовка «[И. О. Фамилия]»: замените её текстом курса"_s << u"bad-fields"_s;
    const QByteArray twice = u"{\n\"developer\": \"%1\",\n\"contact\": \"%2\",\n"
                             u"\"reviewer1\": \"%3\",\n\"reviewer2\": \"%3\",\n"
                             u"\"reviewer2\": \"%3\"\n}\n"_s.arg(developer, contact, reviewer)
                                 .toUtf8();
    QTest::newRow("a field twice") << none << none << none << twice << u"reviewer2"_s << u"file"_s
                                   << u"поле повторяется (строки 5, 6)"_s << u"bad-fields"_s;
    // The text begins with the bytes D0 E0, which cannot be UTF-8: after D0 a byte from 80 to BF
    // would have to follow. The whole file is at fault, so no field is named.
    QTest::newRow("saved in cp1251")
        << none << none << none
        << QByteArray("{\"developer\": \"\xD0\xE0\xE7\xF0\xE0\xE1\xEE\xF2\xF7\xE8\xEA: "
                      "\xC8\xE2\xE0\xED\xEE\xE2\"}")
        << u"-"_s << u"file"_s << u"Windows-1251 (cp1251), а не UTF-8"_s << u"damaged"_s;
    QTest::newRow("a comma missing")
        << none << none << none
        << u"{\n  \"developer\": \"Разработчик: доцент\"\n  \"contact\": \"СГУ\"\n}"_s.toUtf8()
        << u"-"_s << u"file"_s << u"(строка 3, столбец 4): не хватает запятой между полями"_s
        << u"damaged"_s;
    // The mark is put in front as three raw bytes, after the text has been encoded. Editors that
    // write it must not make a file unusable.
    const QByteArray bom =
        "\xEF\xBB\xBF" + u"{\"developer\": \"%1\", \"contact\": \"%2\", \"reviewer1\": "
                         u"\"%3\", \"reviewer2\": \"%3\"}"_s.arg(developer, contact, reviewer)
                             .toUtf8();
    QTest::newRow("UTF-8 with a byte order mark")
        << none << none << none << bom << QString() << none << none << u"good"_s;
}

// Faults in the texts file and texts that do not fit their windows: each named
// by its field, with what to do, in the JSON report and in the table.
void TestCourseCheck::texts() {
    QFETCH(QString, developer);
    QFETCH(QString, contact);
    QFETCH(QString, reviewer1);
    QFETCH(QByteArray, file);
    QFETCH(QString, field);
    QFETCH(QString, kind);
    QFETCH(QString, message);
    QFETCH(QString, state);
    // The arguments are put in together in one pass, so a "%1" inside a text would not be replaced
    // in its turn. The second reviewer is fixed, as no row needs to vary it.
    if (file.isEmpty())
        file = u"{\"developer\": \"%1\", \"contact\": \"%2\", \"reviewer1\": \"%3\", "
               u"\"reviewer2\": \"Доцент Д. Е. Сидоров\"}"_s.arg(developer, contact, reviewer1)
                   .toUtf8();

    QTemporaryDir course;
    QVERIFY(writeCourse(course.path(), file));
    // Only the texts matter here, and --quick spares the drawing of every page in each row.
    const Run json = runCheck({u"--json"_s, u"--quick"_s, course.path()});
    const bool good = state == u"good";
    QCOMPARE(json.exitCode, good ? 0 : 1);
    const QJsonObject texts = parsed(json.out).value(u"texts"_s).toObject();
    QCOMPARE(texts.value(u"state"_s).toString(), state);
    const QJsonArray problems = texts.value(u"problems"_s).toArray();
    QCOMPARE(problems.isEmpty(), good);
    if (good)
        return;
    // Looks for one problem that agrees in field, kind and message; others may stand beside it. A
    // fault of the whole file has an empty field in JSON, which the rows write as "-".
    const auto named = std::find_if(problems.begin(), problems.end(), [&](const QJsonValue &p) {
        const QJsonObject problem = p.toObject();
        return problem.value(u"field"_s).toString() == (field == u"-" ? QString() : field) &&
               problem.value(u"kind"_s) == kind &&
               problem.value(u"message"_s).toString().contains(message);
    });
    QVERIFY2(named != problems.end(), QJsonDocument(problems).toJson().constData());

    const Run table = runCheck({u"--quick"_s, course.path()});
    QCOMPARE(table.exitCode, 1);
    // The message must be on the same line as the mark and the field's name, for example "  ✗
    // «contact»: " and then the text.
    const QString line = lineWith(QString::fromUtf8(table.out), message);
    QVERIFY2(line.startsWith(field == u"-" ? u"  ✗ "_s : u"  ✗ «%1»: "_s.arg(field)),
             table.out.constData());
}

// A page the program cannot draw fails its document, named with its number
// and why; --quick only opens the documents. Run in this process with the
// tests' helper, which crashes on the pages of a chosen document.
void TestCourseCheck::pages() {
    QTemporaryDir course;
    QVERIFY(writeCourse(course.path()));
    const QString broken = u"Pract/Kriter.pdf"_s;
    fixtures::PdfContent three;
    three.pages = 3;
    // Replaces the one-page copy that writeCourse() has just made. With three pages the test can
    // see that the failures are listed page by page.
    QVERIFY(fixtures::writePdf(QDir(course.path()).filePath(broken), three));
    // Set before either engine is created, since a process started from here inherits the
    // environment of that moment.
    qputenv("LEXARIA_TEST_ENGINE_CRASH", "Kriter");
    viewer::engine::EngineOptions options;
    options.helperPath = QStringLiteral(LEXARIA_TEST_HELPER);

    // The first pass draws and must report the pages; the second only opens and must find nothing
    // wrong with the same document. Each has a fresh engine, so no trace of the crashes carries
    // over.
    for (const bool draw : {true, false}) {
        const auto engine = viewer::engine::createProcessEngine(options);
        checkcourse::CheckOptions check;
        check.drawPages = draw;
        const checkcourse::CourseReport report =
            checkcourse::CheckCourse(course.path(), *engine, check);
        for (const checkcourse::DocumentResult &d : report.documents) {
            if (d.path != broken) {
                // Gathers all that the report knows about the document, as a failure here would
                // otherwise show no more than an unequal state.
                QStringList why{d.failure, d.message};
                for (const checkcourse::PageFailure &failure : d.pageFailures)
                    why << u"page %1: %2 (%3)"_s.arg(failure.page)
                               .arg(failure.reason, failure.message);
                QVERIFY2(d.state == checkcourse::DocumentState::Opens,
                         qPrintable(d.path + u": "_s + why.join(u"; "_s)));
                continue;
            }
            // The page count holds in both passes: it is known once the document is open, even if
            // no page can be drawn.
            QCOMPARE(d.pages, 3);
            if (!draw) {
                QCOMPARE(d.state, checkcourse::DocumentState::Opens);
                QVERIFY(d.pageFailures.isEmpty());
                continue;
            }
            QCOMPARE(d.state, checkcourse::DocumentState::PageFails);
            QCOMPARE(d.pageFailures.size(), 3);
            // Pages are counted from 1 and the list from 0. Each page has its own entry, so the
            // checker has to go on after the first crash.
            for (int page = 1; page <= 3; ++page) {
                QCOMPARE(d.pageFailures.at(page - 1).page, page);
                QCOMPARE(d.pageFailures.at(page - 1).reason, u"сбой программы просмотра"_s);
            }
        }
        // The course has no texts file, which does not count against it, so the verdict rests on
        // the broken document alone.
        QCOMPARE(report.ready(), !draw);
        const QString table = checkcourse::FormatTable(report);
        const QString row = lineWith(table, u' ' + broken + u' ');
        QVERIFY2(row.contains(u"✗"_s) == draw, qPrintable(row));
        if (draw)
            QVERIFY2(row.contains(u"страниц: 3, не рисуется стр. 1 (сбой программы просмотра), "
                                  u"2 (сбой программы просмотра), 3 (сбой программы просмотра)"_s),
                     qPrintable(row));
        QCOMPARE(parsed(checkcourse::FormatJson(report)).value(u"pagesDrawn"_s).toBool(), draw);
    }
    // The tests that follow start child processes too, and those would inherit the variable.
    qunsetenv("LEXARIA_TEST_ENGINE_CRASH");
}

// The rows with status 2 never reach the check itself: the program stops while reading its
// arguments or looking at the folder.
void TestCourseCheck::usage_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("stream"); // "out" or "err"
    QTest::addColumn<QString>("says");
    QTest::newRow("no such folder")
        << QStringList{u"no-such-course"_s} << 2 << u"err"_s << u"нет папки"_s;
    // The number of folders is examined before any of them is looked up, so the complaint is about
    // the count.
    QTest::newRow("two folders") << QStringList{u"."_s, u"."_s} << 2 << u"err"_s
                                 << u"нужна одна папка курса, а дано 2"_s;
    // The parser returns the name without dashes. The program puts them back by length, two for
    // "jsn" and one for a single letter.
    QTest::newRow("an unknown option")
        << QStringList{u"--jsn"_s} << 2 << u"err"_s << u"неизвестный параметр --jsn"_s;
    QTest::newRow("help") << QStringList{u"--help"_s} << 0 << u"out"_s
                          << u"Использование: lexaria-check-course"_s;
}

// Misuse is "could not run" (2), not "course not ready" (1); the help is in
// one language.
void TestCourseCheck::usage() {
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, stream);
    QFETCH(QString, says);
    // Turns plain names into paths below the work folder, where "no-such-course" surely does not
    // exist whatever directory the tests run in. Options are left as they are.
    for (QString &argument : arguments) {
        if (!argument.startsWith(u'-'))
            argument = work_.filePath(argument);
    }
    const Run run = runCheck(arguments);
    QCOMPARE(run.exitCode, exitCode);
    // Complaints go to the error stream and the help to the output, so a script that reads the
    // output never takes a complaint for a report.
    const QString text = QString::fromUtf8(stream == u"out" ? run.out : run.err);
    QVERIFY2(text.contains(says), qPrintable(text));
    // Russian throughout: no word of Latin letters but names and options.
    static const QRegularExpression english(u"\\b(Usage|Options|Arguments|Displays|help on)\\b"_s);
    QVERIFY2(!english.match(text).hasMatch(), qPrintable(text));
}

// --list names each document of the course with its entry, in the table's order.
void TestCourseCheck::list() {
    const Run run = runCheck({u"--list"_s});
    QCOMPARE(run.exitCode, 0);
    const QStringList lines = QString::fromUtf8(run.out).split(u'\n', Qt::SkipEmptyParts);
    const QStringList paths = documentPaths();
    QCOMPARE(lines.size(), paths.size());
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const std::int32_t key = contents::DocumentTable().at(size_t(i)).key;
        // The space after the path proves that the name ends there, and the one before the caption
        // below that the whole caption is printed.
        QVERIFY2(lines.at(i).startsWith(paths.at(i) + u' '), qPrintable(lines.at(i)));
        QVERIFY2(lines.at(i).endsWith(u' ' + CaptionOf(key)), qPrintable(lines.at(i)));
    }
    // An entry of a laboratory work carries the work's caption before the dash; an entry outside
    // the works stands alone.
    QCOMPARE(CaptionOf(3112), u"Изучение эффекта Холла в полупроводниках — Порядок выполнения"_s);
    QCOMPARE(CaptionOf(4), u"Титульный лист"_s);
}

// Without a folder the course beside the program is checked: the build's
// sample course, the program and its tools beside it not taken for strays.
void TestCourseCheck::programFolder() {
    const Run run = runCheck({u"--json"_s, u"--quick"_s});
    QCOMPARE(run.exitCode, 0);
    const QJsonObject report = parsed(run.out);
    // Compared as directories and not as strings, because the report ends its folder in "/" and
    // QFileInfo::path() does not.
    QCOMPARE(QDir(report.value(u"folder"_s).toString()),
             QDir(QFileInfo(QStringLiteral(LEXARIA_CHECK_COURSE)).path()));
    QCOMPARE(report.value(u"opening"_s).toInt(), 61);
    QCOMPARE(report.value(u"extras"_s).toArray(), QJsonArray());
}

// A course copied from an old disk: its folder's name is not UTF-8, whether
// the check is given it or finds it beside itself.
void TestCourseCheck::folderNameNotUtf8() {
    // The course is first written under an ordinary name, as QString paths cannot express the
    // final one, and renamed when it is complete.
    const QString written = work_.filePath(u"written"_s);
    const QDir root(written);
    for (const QString &path : documentPaths()) {
        QVERIFY(root.mkpath(QFileInfo(path).path()));
        QVERIFY(QFile::copy(pdf_, root.filePath(path)));
    }
    const QString check = root.filePath(u"lexaria-check-course"_s);
    // The copy keeps the permissions, so it can be run. The helper is copied as well, because the
    // checker looks for it beside itself.
    QVERIFY(QFile::copy(QStringLiteral(LEXARIA_CHECK_COURSE), check));
    QVERIFY(QFile::copy(
        QFileInfo(QStringLiteral(LEXARIA_CHECK_COURSE)).dir().filePath(u"lexaria-engine"_s),
        root.filePath(u"lexaria-engine"_s)));
    // "Практикум" in the Windows Cyrillic code page.
    const QByteArray folder =
        QFile::encodeName(work_.path()) + "/\xcf\xf0\xe0\xea\xf2\xe8\xea\xf3\xec";
    // The C function takes the name as raw bytes, with no conversion that could alter them.
    QCOMPARE(::rename(QFile::encodeName(written).constData(), folder.constData()), 0);
    // Gives the folder its readable name back on every way out, a failed check included, so that
    // work_ can be removed by Qt with all its contents.
    const auto back =
        qScopeGuard([&] { ::rename(folder.constData(), QFile::encodeName(written).constData()); });
    QByteArray octal;
    // Byte CF becomes \317 and the slash \57. As every byte is escaped, a backslash follows each
    // number and a short one cannot swallow the next digit. The cast matters where char is signed:
    // bytes above 7F would turn into negative numbers.
    for (const char byte : folder)
        octal += '\\' + QByteArray::number(static_cast<unsigned char>(byte), 8);

    // Through a shell, which passes the name on as bytes.
    const auto run = [&](const QByteArray &command) {
        QProcess process;
        // The word "check" becomes $0 of the shell and the escaped name $1. Both are plain ASCII,
        // so passing them as QString loses nothing.
        process.start(u"/bin/sh"_s, {u"-c"_s, QString::fromLatin1(command), u"check"_s,
                                     QString::fromLatin1(octal)});
        Run result;
        if (process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit) {
            result.exitCode = process.exitCode();
            // Both streams are joined, so that a failed test prints the program's complaint along
            // with its report.
            result.out = process.readAllStandardOutput() + process.readAllStandardError();
        }
        return result;
    };
    // printf turns the escapes back into bytes, and exec puts the program in the shell's place, so
    // that the exit status is the program's own. Here the name arrives as an argument.
    const Run given = run(R"(f=$(printf "$1") && exec "$f/lexaria-check-course" "$f")");
    QVERIFY2(given.out.contains("Документов открывается: 61 из 61"), given.out.constData());
    QCOMPARE(given.exitCode, 0);
    // No argument this time: the program has to work out the name of its own folder and find the
    // course there.
    const Run beside = run(R"(f=$(printf "$1") && exec "$f/lexaria-check-course")");
    QVERIFY2(beside.out.contains("Документов открывается: 61 из 61"), beside.out.constData());
    QCOMPARE(beside.exitCode, 0);
}

// The macro also creates the application object, which pages() needs because CheckCourse runs the
// event loop in this process.
QTEST_MAIN(TestCourseCheck) // the fixture writer draws text
#include "tst_course_check.moc"
