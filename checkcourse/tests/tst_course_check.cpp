#include "contents/document_table.h"
#include "viewer/testing/fixtures.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

QStringList documentPaths() {
    QStringList paths;
    for (const contents::DocumentRow &row : contents::DocumentTable())
        paths << QString::fromUtf16(row.path.data(), qsizetype(row.path.size()));
    return paths;
}

const QByteArray kGoodTexts =
    u"{\"developer\": \"Разработчик: доцент кафедры физики А. Б. Иванова\", "
    u"\"contact\": \"БГУ, физфак           кафедра физики           тел. "
    u"209-51-00\", \"reviewer1\": \"Профессор В. Г. Петров\", "
    u"\"reviewer2\": \"Доцент Д. Е. Сидоров\"}"_s.toUtf8();

struct Run {
    int exitCode = -1;
    QByteArray out;
};

Run runCheck(const QStringList &arguments) {
    QProcess process;
    process.start(QStringLiteral(LEXARIA_CHECK_COURSE), arguments);
    Run run;
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    return run;
}

} // namespace

class TestCourseCheck : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void course_data();
    void course();
    void usage();

private:
    QTemporaryDir work_;
    QString pdf_; // one good document, copied for every row
};

void TestCourseCheck::initTestCase() {
    QVERIFY(work_.isValid());
    pdf_ = work_.filePath(u"good.pdf"_s);
    QVERIFY(fixtures::writePdf(pdf_, {}));
}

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
    QTest::newRow("one in another letter case")
        << u"Lab/ferroPor.pdf"_s << u"lower-case"_s << kGoodTexts << 0 << u"other-case"_s
        << u"Lab/ferropor.pdf"_s << u"в другом регистре: Lab/ferropor.pdf"_s << u"good"_s;
    QTest::newRow("a folder in place of a file")
        << u"Pract/PLit.pdf"_s << u"folder"_s << kGoodTexts << 1 << u"folder"_s
        << u"Pract/PLit.pdf"_s << u"на месте файла — папка"_s << u"good"_s;
    QTest::newRow("a damaged file")
        << u"Lab/Plotntokakont.pdf"_s << u"damage"_s << kGoodTexts << 1 << u"damaged"_s
        << u"Lab/Plotntokakont.pdf"_s << u"повреждён"_s << u"good"_s;
    QTest::newRow("a protected file")
        << u"Pract/Kriter.pdf"_s << u"password"_s << kGoodTexts << 1 << u"protected"_s
        << u"Pract/Kriter.pdf"_s << u"защищён паролем"_s << u"good"_s;
    QTest::newRow("a bad texts file")
        << QString() << QString() << QByteArray("{\"developer\": \"Иванова\"") << 1 << QString()
        << QString() << QString() << u"damaged"_s;
    QTest::newRow("texts with a misspelt field")
        << QString() << QString() << QByteArray(kGoodTexts).replace("reviewer2", "reviewr2") << 1
        << QString() << QString() << QString() << u"bad-fields"_s;
}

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
        if (path != odd) {
            QVERIFY(QFile::copy(pdf_, file));
        } else if (how == u"lower-case") {
            QVERIFY(QFile::copy(pdf_, root.filePath(oddFound)));
        } else if (how == u"folder") {
            QVERIFY(root.mkpath(path));
        } else if (how == u"damage") {
            QVERIFY(fixtures::writeBytes(file, fixtures::readBytes(pdf_).left(40)));
        } else if (how == u"password") {
            QVERIFY(fixtures::writeEncryptedCopy(pdf_, file, "secret"));
        }
    }
    if (!texts.isEmpty())
        QVERIFY(fixtures::writeBytes(root.filePath(u"course-texts.json"_s), texts));

    const Run json = runCheck({course.path(), u"--json"_s});
    QCOMPARE(json.exitCode, exitCode);
    QJsonParseError error{};
    const QJsonObject report = QJsonDocument::fromJson(json.out, &error).object();
    QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
    QCOMPARE(report.value(u"ready"_s).toBool(), exitCode == 0);

    // Every document of the table, in its order, each with its state.
    const QJsonArray rows = report.value(u"documents"_s).toArray();
    const QStringList paths = documentPaths();
    QCOMPARE(rows.size(), paths.size());
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const QJsonObject row = rows.at(i).toObject();
        const QString path = row.value(u"path"_s).toString();
        QCOMPARE(path, paths.at(i));
        QCOMPARE(row.value(u"state"_s).toString(), path == odd ? oddState : u"opens"_s);
        QCOMPARE(row.value(u"found"_s).toString(), path == odd ? oddFound : path);
        if (row.value(u"state"_s) == u"opens"_s)
            QCOMPARE(row.value(u"pages"_s).toInt(), 1);
    }
    const QJsonObject textsReport = report.value(u"texts"_s).toObject();
    QCOMPARE(textsReport.value(u"state"_s).toString(), textsState);
    QCOMPARE(textsReport.value(u"problems"_s).toArray().isEmpty(),
             textsState == u"good" || textsState == u"absent");

    // The same in the table for a lecturer.
    const Run table = runCheck({course.path()});
    QCOMPARE(table.exitCode, exitCode);
    const QString text = QString::fromUtf8(table.out);
    QVERIFY(text.contains(
        u"Документов открывается: %1 из 61."_s.arg(report.value(u"opening"_s).toInt())));
    QVERIFY(text.endsWith(exitCode == 0 ? u"Курс готов.\n"_s
                                        : u"Курс не готов: исправьте отмеченное ✗.\n"_s));
    if (!odd.isEmpty()) {
        const QStringList lines = text.split(u'\n');
        const auto line = std::find_if(lines.begin(), lines.end(), [&](const QString &l) {
            return l.contains(u' ' + odd + u' ');
        });
        QVERIFY(line != lines.end());
        QVERIFY2(line->contains(oddText), qPrintable(*line));
    }
}

// A folder that is not there, or two, is no check at all.
void TestCourseCheck::usage() {
    QCOMPARE(runCheck({work_.filePath(u"no-such-course"_s)}).exitCode, 2);
    QCOMPARE(runCheck({work_.path(), work_.path()}).exitCode, 2);
}

QTEST_MAIN(TestCourseCheck) // the fixture writer draws text
#include "tst_course_check.moc"
