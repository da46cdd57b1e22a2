// A course folder where some entries' files are hostile: clicking each shows
// its message page (or the document, with a note on a page that cannot be
// drawn), and the next click on a good entry shows that document.

#include "course_fixture.h"
#include "tree_clicks.h"

#include "ui/main_window.h"
#include "viewer/testing/fixtures.h"
#include "viewer/testing/hostile_fixtures.h"
#include "viewer/viewer_pane.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;
using viewer::MessageKind;

// Lets the enum travel in a QVariant. QTest::addColumn() won't compile for an undeclared type, and
// the signal spy's value<MessageKind>() unpacks the same way. The macro has to stand at global
// scope.
Q_DECLARE_METATYPE(viewer::MessageKind)

namespace {

const QString kPracticum = u"Лабораторный практикум"_s;
const QString kAppendix = u"Приложение. Справочные таблицы"_s;
const QString kHall = u"Изучение эффекта Холла в полупроводниках"_s;
const QString kFerro = u"Ферромагнетики и их свойства"_s;

// One entry and how its file is made. The function is handed the bytes of a good document, though
// only the truncating case uses them.
struct HostileEntry {
    QString relative;
    std::function<QByteArray(const QByteArray &good)> bytes; // empty: a folder
};

} // namespace

// The course folder is written once and then only read, while each row gets a window of its own,
// so no message or open document carries over from one row to the next.
class TestHostileCourse : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void clickHostileThenGood_data();
    void clickHostileThenGood();

private:
    QTemporaryDir course_;
    QString folder_;
    std::unique_ptr<TForm1> window_;
};

// Works in two passes: the whole course is written without the entries in skip, then each hostile
// file is put in its free place. The folder case depends on this, since mkpath() can't make a
// folder where a file already stands.
void TestHostileCourse::initTestCase() {
    QVERIFY(course_.isValid());
    folder_ = course_.path() + u'/';
    const QList<HostileEntry> hostile = {
        {u"Pract/TipProg.pdf"_s, [](const QByteArray &good) { return good.left(good.size() / 3); }},
        {u"Pract/Kriter.pdf"_s, {}},
        {u"Pract/PrilEl4.pdf"_s, [](const QByteArray &) { return hostile::randomBytes(8192, 4); }},
        {u"Lab/Holpor.pdf"_s, [](const QByteArray &) { return hostile::inflatingContents(4); }},
        {u"Lab/ferroPor.pdf"_s, [](const QByteArray &) { return hostile::deepPageTree(5000); }},
        {u"Pract/PLit.pdf"_s, [](const QByteArray &) { return hostile::pngImage(); }},
    };
    QStringList skip;
    for (const HostileEntry &entry : hostile)
        skip.append(entry.relative);
    // Stands in skip but not in the hostile list, so nothing is ever put at this path and the
    // click must report NotFound.
    skip.append(u"Lab/Vvodnoekontr.pdf"_s); // missing altogether
    WriteCourse(folder_, skip);
    // Read only after WriteCourse() has made it. The size check keeps the truncated case
    // meaningful: a third of an empty file would be an empty file, not a document cut short.
    const QByteArray good = fixtures::readBytes(folder_ + u"Pract/TitlistEl.pdf"_s);
    QVERIFY(good.size() > 1000);
    for (const HostileEntry &entry : hostile) {
        const QString file = folder_ + entry.relative;
        // An entry listed with {} holds an empty std::function, which tests false and so takes the
        // mkpath() branch.
        if (entry.bytes)
            QVERIFY(fixtures::writeBytes(file, entry.bytes(good)));
        else
            QVERIFY(QDir().mkpath(file));
    }
}

// Waits until the document shown at start is open and loaded, so that its signals are over before
// a test sets up its spies. Otherwise they could be counted as the result of the click.
void TestHostileCourse::init() {
    window_ = std::make_unique<TForm1>(folder_.toStdU16String());
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    QTRY_VERIFY_WITH_TIMEOUT(window_->WebBrowser1->openFile().endsWith(u"Pract/TitlistEl.pdf"_s),
                             30000);
    QTRY_VERIFY_WITH_TIMEOUT(!window_->WebBrowser1->isLoading(), 30000);
}

void TestHostileCourse::cleanup() {
    window_.reset();
}

// path holds the captions from the top of the tree down to the entry, and must match the contents
// exactly, double spaces included.
void TestHostileCourse::clickHostileThenGood_data() {
    QTest::addColumn<QStringList>("path");
    QTest::addColumn<MessageKind>("kind"); // None: the document, its first page not drawn

    QTest::newRow("curriculum cut to a third")
        << QStringList{u"Типовая учебная программа"_s} << MessageKind::Damaged;
    QTest::newRow("criteria a folder")
        << QStringList{u"Критерии оценки результатов учебной деятельности"_s}
        << MessageKind::IsFolder;
    QTest::newRow("table 4 random bytes")
        << QStringList{kAppendix,
                       u"ТП4. Удельные сопротивления и температурные коэффициенты  проводников"_s}
        << MessageKind::Damaged;
    QTest::newRow("hall effect procedure inflating to 4 GiB")
        << QStringList{kPracticum, kHall, u"Порядок выполнения"_s} << MessageKind::None;
    QTest::newRow("ferromagnets procedure with a page tree 5,000 deep")
        << QStringList{kPracticum, kFerro, u"Порядок выполнения"_s} << MessageKind::None;
    QTest::newRow("reading list a PNG image")
        << QStringList{u"Список литературы"_s} << MessageKind::Damaged;
    QTest::newRow("control questions missing")
        << QStringList{kPracticum,
                       u"Введение в лабораторный практикум \"Электричество и магнетизм\""_s,
                       u"Контрольные вопросы"_s}
        << MessageKind::NotFound;
}

void TestHostileCourse::clickHostileThenGood() {
    QFETCH(QStringList, path);
    QFETCH(MessageKind, kind);
    ContentsTreeView *tree = window_->TreeView1;
    viewer::ViewerPane *pane = window_->WebBrowser1;

    // Both spies stand before the first click, so a signal sent from within the click is counted
    // as well.
    QSignalSpy shown(pane, &viewer::ViewerPane::documentShown);
    QSignalSpy message(pane, &viewer::ViewerPane::messageShown);
    // Clicks every level in turn: for a path of three captions, first(1), first(2) and then the
    // whole path. Each index is looked up anew after the parent has been clicked. The counts below
    // also require that the clicks on the way down show nothing themselves.
    for (qsizetype i = 1; i <= path.size(); ++i) {
        const QModelIndex index = EntryIndex(tree, path.first(i));
        QVERIFY2(index.isValid(), qPrintable(path.first(i).join(u" / "_s)));
        ClickEntry(tree, index);
    }
    // Either signal ends the wait, so a wrong outcome fails at once on the comparison below
    // instead of running out the 30 seconds.
    QVERIFY2(QTest::qWaitFor([&] { return !shown.isEmpty() || !message.isEmpty(); }, 30000),
             "the click showed nothing");
    QCOMPARE(pane->message(), kind);
    // A page that can't be drawn does not make the document unreadable: it still opens, with its
    // one page counted, even under the deep page tree.
    if (kind == MessageKind::None) {
        QCOMPARE(shown.size(), 1);
        QCOMPARE(pane->pageCount(), 1);
    } else {
        QCOMPARE(message.size(), 1);
        // The signal's second argument is the kind, which must agree with what the pane itself
        // reports.
        QCOMPARE(message.at(0).at(1).value<MessageKind>(), kind);
        QVERIFY(!pane->messageText().isEmpty());
    }

    // The tree and the pane go on: a good entry shows its document.
    shown.clear();
    // QSignalSpy::wait() counts only signals that arrive after it is called, so this relies on
    // documentShown coming from the event loop and not from inside the click.
    ClickEntry(tree, EntryIndex(tree, {u"Титульный лист"_s}));
    QVERIFY(shown.wait(30000));
    QCOMPARE(pane->message(), MessageKind::None);
    QVERIFY(pane->openFile().endsWith(u"Pract/TitlistEl.pdf"_s));
}

QTEST_MAIN(TestHostileCourse)
#include "tst_hostile_course.moc"
