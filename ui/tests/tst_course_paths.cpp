// SPDX-License-Identifier: AGPL-3.0-or-later
// What stands between the main window and a course's files, clicked as a
// student would: each cause named for what it is (a file far too large,
// a folder or a link the user may not read), and a program folder whose
// name is not UTF-8 (a course copied from an old disk) showing every one of
// its 61 documents.

#include "course_fixture.h"
#include "tree_clicks.h"

#include "contents/document_table.h"
#include "ui/main_window.h"
#include "viewer/testing/fixtures.h"
#include "viewer/viewer_pane.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using viewer::MessageKind;

Q_DECLARE_METATYPE(viewer::MessageKind)

namespace {

// The user a run as root gives itself up to, where permissions must hold.
constexpr uid_t nobody = 65534;

const QStringList kHallProcedure = {u"Лабораторный практикум"_s,
                                    u"Изучение эффекта Холла в полупроводниках"_s,
                                    u"Порядок выполнения"_s};
const QString kHallFile = u"Lab/Holpor.pdf"_s;

// "Практикум" in the Windows Cyrillic code page: not UTF-8.
const QByteArray kOldDiskName = "\xcf\xf0\xe0\xea\xf2\xe8\xea\xf3\xec";

enum class Cause {
    SparseZerosBeforeDocument,
    FolderWithoutPermission,
    LinkIntoFolderWithoutPermission,
};

QByteArray bytesOf(const QString &path) {
    return QByteArray::fromStdString(contents::ToFileName(path.toStdU16String()));
}

} // namespace

Q_DECLARE_METATYPE(Cause)

class TestCoursePaths : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void causeNamed_data();
    void causeNamed();
    void programFolderNotUtf8();

private:
    // Runs this test's row again as an ordinary user; false when this
    // machine cannot give root up or that user cannot run the test, and
    // the row is skipped.
    bool passesUnprivileged(const QByteArray &row);

    QTemporaryDir dir_;
};

void TestCoursePaths::initTestCase() {
    QVERIFY(dir_.isValid());
}

void TestCoursePaths::causeNamed_data() {
    QTest::addColumn<Cause>("cause");
    QTest::addColumn<MessageKind>("kind");
    QTest::addColumn<QString>("title");
    QTest::newRow("8 GiB of zeros before a document")
        << Cause::SparseZerosBeforeDocument << MessageKind::TooLarge
        << u"Файл слишком велик или повреждён"_s;
    QTest::newRow("a folder without permissions")
        << Cause::FolderWithoutPermission << MessageKind::NoPermission << u"Нет доступа к файлу"_s;
    QTest::newRow("a link into a folder without permissions")
        << Cause::LinkIntoFolderWithoutPermission << MessageKind::NoPermission
        << u"Нет доступа к файлу"_s;
}

void TestCoursePaths::causeNamed() {
    QFETCH(Cause, cause);
    QFETCH(MessageKind, kind);
    QFETCH(QString, title);
    const bool permissions = cause != Cause::SparseZerosBeforeDocument;
    if (permissions && ::geteuid() == 0) {
        // Root reads every file: the row runs in a copy of this test that
        // gives root up first.
        if (!passesUnprivileged(QTest::currentDataTag()))
            QSKIP("cannot give up root here, so every folder is readable");
        return;
    }

    const QString course = dir_.filePath(QString::fromLatin1(QTest::currentDataTag())) + u'/';
    WriteCourse(course);
    const QString hall = course + kHallFile;
    const QByteArray good = fixtures::readBytes(hall);
    QVERIFY(good.size() > 1000);
    const QString locked = dir_.filePath(u"locked-"_s + QString::number(int(cause)));
    // Given back, so that the temporary folder can be removed.
    const auto unlock = qScopeGuard([&] {
        QFile::setPermissions(course + u"Lab"_s, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                     QFileDevice::ExeOwner);
        QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner);
    });
    switch (cause) {
    case Cause::SparseZerosBeforeDocument: {
        // A hole that costs no disk, then the whole document.
        constexpr qint64 hole = qint64(8) << 30;
        {
            QFile file(hall);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QVERIFY(file.resize(hole) && file.seek(hole) && file.write(good) == good.size());
        }
        struct stat info {};
        if (::stat(bytesOf(hall).constData(), &info) != 0 ||
            qint64(info.st_blocks) * 512 > qint64(64) << 20)
            QSKIP("the file system here cannot make sparse files");
        break;
    }
    case Cause::FolderWithoutPermission:
        QVERIFY(QFile::setPermissions(course + u"Lab"_s, QFileDevice::Permissions()));
        break;
    case Cause::LinkIntoFolderWithoutPermission:
        QVERIFY(QDir().mkpath(locked));
        QVERIFY(QFile::rename(hall, locked + u"/Holpor.pdf"_s));
        QVERIFY(QFile::link(locked + u"/Holpor.pdf"_s, hall));
        QVERIFY(QFile::setPermissions(locked, QFileDevice::Permissions()));
        break;
    }

    TForm1 window(course.toStdU16String());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    viewer::ViewerPane *pane = window.WebBrowser1;
    QTRY_VERIFY_WITH_TIMEOUT(pane->openFile().endsWith(u"Pract/TitlistEl.pdf"_s), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!pane->isLoading(), 30000);

    // Named at once: well within the engine's limit for an open, past
    // which a file that keeps it busy is blamed on the engine instead.
    QSignalSpy message(pane, &viewer::ViewerPane::messageShown);
    for (qsizetype i = 1; i <= kHallProcedure.size(); ++i)
        ClickEntry(window.TreeView1, EntryIndex(window.TreeView1, kHallProcedure.first(i)));
    QVERIFY(message.wait(10000));
    QCOMPARE(message.at(0).at(1).value<MessageKind>(), kind);
    QVERIFY2(pane->messageText().startsWith(title + u'\n'), qPrintable(pane->messageText()));
    QVERIFY2(pane->messageText().contains(u"«Holpor.pdf»"_s), qPrintable(pane->messageText()));

    // The next click shows its document as usual.
    QSignalSpy shown(pane, &viewer::ViewerPane::documentShown);
    ClickEntry(window.TreeView1, EntryIndex(window.TreeView1, {u"Титульный лист"_s}));
    QVERIFY(shown.wait(30000));
    QCOMPARE(pane->message(), MessageKind::None);
}

bool TestCoursePaths::passesUnprivileged(const QByteArray &row) {
    QProcess child;
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments({u"causeNamed:"_s + QString::fromLatin1(row)});
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"HOME"_s, u"/tmp"_s);
    environment.insert(u"TMPDIR"_s, u"/tmp"_s);
    environment.remove(u"XDG_RUNTIME_DIR"_s);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.setChildProcessModifier([] {
        if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0)
            ::_exit(77);
    });
    child.start();
    // Not even started: the ordinary user may not run this test from here.
    if (!child.waitForStarted())
        return false;
    if (!child.waitForFinished(120000)) {
        child.kill();
        QTest::qFail("the unprivileged run did not end", __FILE__, __LINE__);
        return true;
    }
    const QByteArray output = child.readAll();
    if (child.exitStatus() == QProcess::NormalExit && child.exitCode() == 77)
        return false;
    const QByteArray passed = "PASS   : TestCoursePaths::causeNamed(" + row + ")";
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0 ||
        !output.contains(passed))
        QTest::qFail(output.constData(), __FILE__, __LINE__);
    return true;
}

void TestCoursePaths::programFolderNotUtf8() {
    // Written under a plain name, then given the old disk's.
    const QString written = dir_.filePath(u"written"_s) + u'/';
    WriteCourse(written);
    const QByteArray folder = bytesOf(dir_.path()) + '/' + kOldDiskName;
    QCOMPARE(::rename(bytesOf(written).constData(), folder.constData()), 0);
    // Back under its plain name, which the temporary folder can remove.
    const auto rename =
        qScopeGuard([&] { ::rename(folder.constData(), bytesOf(written).constData()); });
    const QByteArray programFile = folder + "/lexaria";
    QVERIFY(fixtures::writeBytes(dir_.filePath(u"program"_s), "not run"));
    QCOMPARE(::rename(bytesOf(dir_.filePath(u"program"_s)).constData(), programFile.constData()),
             0);

    // The folder as the program finds it beside itself.
    const std::u16string programFolder = contents::ProgramFolderOfFile(programFile.toStdString());
    QCOMPARE(QByteArray::fromStdString(contents::ToFileName(programFolder)), folder + '/');

    TForm1 window(programFolder);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    ContentsTreeView *tree = window.TreeView1;
    viewer::ViewerPane *pane = window.WebBrowser1;
    QTRY_VERIFY_WITH_TIMEOUT(!pane->isLoading(), 30000);
    QCOMPARE(pane->message(), MessageKind::None);

    QSet<QString> shown;
    for (const QModelIndex &index : AllEntries(tree)) {
        ClickEntry(tree, index);
        const auto location =
            contents::LocationForSelectedEntry(programFolder, tree->selectedEntry());
        if (!location)
            continue;
        QTRY_VERIFY_WITH_TIMEOUT(!pane->isLoading(), 30000);
        const QString expected = QString::fromStdU16String(*location);
        QVERIFY2(pane->message() == MessageKind::None, qPrintable(pane->messageText()));
        QCOMPARE(pane->openFile(), expected);
        shown.insert(expected);
    }
    QCOMPARE(shown.size(), 61);
}

QTEST_MAIN(TestCoursePaths)
#include "tst_course_paths.moc"
