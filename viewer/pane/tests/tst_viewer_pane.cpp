// The viewer pane as the main window uses it: Navigate() to a location, wait
// for documentShown or messageShown, and look at what is on screen.

#include "viewer/testing/fixtures.h"
#include "viewer/testing/keys.h"

#include "viewer/page/page_view.h"
#include "viewer/viewer_pane.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using viewer::MessageKind;
using viewer::ViewerPane;

// QFETCH and the value<MessageKind>() call on a spied signal argument both go through QVariant,
// which needs the type known to Qt's meta-type system. The macro specializes a template of Qt's,
// so it has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(viewer::MessageKind)

namespace {

// One key press of a data row. Rows write it as a braced pair such as {Qt::Key_End, {}}, where the
// empty braces mean no modifiers; press() casts key back to Qt::Key.
struct Key {
    int key = 0;
    Qt::KeyboardModifiers modifiers;
};
using Keys = QList<Key>;

using fixtures::type;

// Everything the program logs while it is installed, debug output included.
QStringList *logged = nullptr;
// Has the signature qInstallMessageHandler() asks for, so it can capture nothing and reaches its
// list through the global pointer. Level and context are dropped, and while it is installed the
// messages go to no other handler. With logged null a message is discarded.
void recordLog(QtMsgType, const QMessageLogContext &, const QString &message) {
    if (logged)
        logged->append(message);
}

} // namespace

// The unnamed namespace is closed before this line and opened again after it because the macro
// must be used at global scope. Rows with a Keys column depend on it.
Q_DECLARE_METATYPE(Keys)

namespace {

// Pages dark all over, each crossed by as many thin light strokes as its
// number in strokes says: slow to draw.
QByteArray darkPages(const QList<int> &strokes) {
    // The second object, the page tree, is only reserved here: its Kids list needs the object
    // numbers of all pages, which are known after the loop. Index i in the list is PDF object i +
    // 1, so objects[1] is the "2 0 R" that the catalog and the pages name.
    QList<QByteArray> objects = {"<< /Type /Catalog /Pages 2 0 R >>", QByteArray()};
    QByteArray kids;
    for (int page = 0; page < strokes.size(); ++page) {
        // Fills the whole 600 by 800 page with dark grey, then sets a light stroke colour and a
        // hairline width for the lines that follow. With no white anywhere in the page itself,
        // white pixels in its place can't come from its content.
        QByteArray contents = "0.2 g 0 0 600 800 re f 0.8 G 0.2 w\n";
        for (int i = 0; i < strokes[page]; ++i) {
            // Steps of 37 and 53 spread the starting points over the page, and each line ends at
            // the point mirrored through the centre. For i = 1 it runs from 37 53 to 563 747; for
            // i = 0 from corner to corner.
            const int x = (i * 37) % 600;
            const int y = (i * 53) % 800;
            contents += QByteArray::number(x) + ' ' + QByteArray::number(y) + " m " +
                        QByteArray::number(600 - x) + ' ' + QByteArray::number(800 - y) + " l S\n";
        }
        // Numbers are taken from the list before anything is appended. For the first page the list
        // holds 2 objects, so the page becomes object 3 and its contents object 4; the second page
        // gets 5 and 6. The two appends below must keep this order.
        const QByteArray number = QByteArray::number(objects.size() + 1);
        kids += number + " 0 R ";
        objects.append("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] /Contents " +
                       QByteArray::number(objects.size() + 2) + " 0 R >>");
        // Length counts the contents alone; the line break before endstream is outside it.
        objects.append("<< /Length " + QByteArray::number(contents.size()) + " >>\nstream\n" +
                       contents + "\nendstream");
    }
    objects[1] =
        "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(strokes.size()) + " >>";
    return fixtures::assemblePdf(objects);
}

// Every frame the widget's window holds right after the widget was painted,
// the widget's part of it: what the screen is given.
class FrameRecorder : public QObject {
public:
    explicit FrameRecorder(QWidget *widget)
        : widget_(widget) {
        // The recorder filters the widget's events until its destructor takes the filter off, so
        // the widget has to outlive the recorder.
        widget_->installEventFilter(this);
    }
    ~FrameRecorder() override { widget_->removeEventFilter(this); }

    QImage now() const {
        QWidget *window = widget_->window();
        // grabWindow() returns the whole window, so the widget's rectangle is first moved into
        // window coordinates and then cut out of the picture.
        const QRect part(widget_->mapTo(window, QPoint()), widget_->size());
        // A single pixel format for all frames lets them be compared with == and lets pixel()
        // values be compared with opaque qRgb() colours.
        return window->screen()
            ->grabWindow(window->winId())
            .toImage()
            .copy(part)
            .convertToFormat(QImage::Format_RGB32);
    }
    const QList<QImage> &frames() const { return frames_; }

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        // Taken once the paint is over and the window's frame is complete.
        if (event->type() == QEvent::Paint)
            QMetaObject::invokeMethod(
                this, [this] { frames_.append(now()); }, Qt::QueuedConnection);
        // False lets the event go on to the widget; true would swallow it, and nothing would be
        // painted.
        return false;
    }

private:
    QWidget *const widget_;
    QList<QImage> frames_;
};

// The share of the pixels of rect in image that are paper white.
double whiteShare(const QImage &image, const QRect &rect) {
    qint64 white = 0;
    // QRect's bottom() and right() are the last row and column inside the rectangle, hence <=. The
    // rectangle must lie within the image, which the caller ensures by intersecting it with the
    // viewport.
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x)
            white += image.pixel(x, y) == qRgb(255, 255, 255);
    }
    // An empty rectangle yields 0 rather than a division by zero; the loops above do nothing for
    // it.
    return rect.isEmpty() ? 0 : double(white) / double(rect.width() * rect.height());
}

} // namespace

// Qt Test runs the private slots in order: initTestCase() once, then init(), one test and
// cleanup() for each data row, taking rows from the slot with the _data suffix. Every row
// therefore starts with a fresh pane, while the files in dir_ are shared by the whole run. A test
// that needs to alter a file writes its own, such as changing.pdf, and leaves the common ones
// alone.
class TestViewerPane : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void opensDocumentAndPaintsFirstPage();
    void messages_data();
    void messages();
    void unreadableFile();
    void hugeFiles_data();
    void hugeFiles();
    void passwordField();
    void nameDiffersInLetterCase_data();
    void nameDiffersInLetterCase();
    void lastNavigateWins_data();
    void lastNavigateWins();
    void reloadKeepsPageAndZoom_data();
    void reloadKeepsPageAndZoom();
    void otherDocumentStartsFitToWidth();
    void scrollKeys_data();
    void scrollKeys();
    void zoomKeys_data();
    void zoomKeys();
    void ctrlWheelZooms();
    void pageNumberField();
    void toolbarButtons();
    void slowPageShowsMessageOnIt();
    void noBlankPageBeforeTheFirst_data();
    void noBlankPageBeforeTheFirst();
    void longDocumentScrollsToTheEnd();

private:
    // Only joins the name to the temporary folder. The file need not exist, which the rows about
    // missing files rely on.
    QString path(const QString &name) const { return dir_.filePath(name); }
    // Waits for the Navigate() under way to end; true when a document is shown.
    bool waitForResult(int timeoutMs = 20000);
    // Looked up anew on each call rather than stored, so it stays right after passwordField()
    // replaces the pane.
    viewer::PageView *view() const { return pane_->findChild<viewer::PageView *>(); }
    void press(const Keys &keys);

    QTemporaryDir dir_;
    std::unique_ptr<ViewerPane> pane_;
};

void TestViewerPane::initTestCase() {
    QVERIFY(dir_.isValid());
    // The files differ in page count (3, 6 and 2), so pageCount() alone tells a test which of them
    // is on screen.
    fixtures::PdfContent titled;
    titled.pages = 3;
    titled.title = u"Титульный лист"_s;
    QVERIFY(fixtures::writePdf(path(u"TitlistEl.pdf"_s), titled));
    fixtures::PdfContent six;
    six.pages = 6;
    QVERIFY(fixtures::writePdf(path(u"six.pdf"_s), six));
    fixtures::PdfContent two;
    two.pages = 2;
    QVERIFY(fixtures::writePdf(path(u"two.pdf"_s), two));

    QVERIFY(QDir(dir_.path()).mkpath(u"Курс 3/Lab"_s));
    QVERIFY(QFile::copy(path(u"two.pdf"_s), path(u"Курс 3/Lab/Holpor.pdf"_s)));
    // The same content as two.pdf under another name. lastNavigateWins() tells results apart by
    // location, so the document it visits in between needs a name that none of its rows uses.
    QVERIFY(QFile::copy(path(u"two.pdf"_s), path(u"between.pdf"_s)));
    QVERIFY(QDir(dir_.path()).mkpath(u"Папка.pdf"_s));
    QVERIFY(fixtures::writeBytes(path(u"junk.pdf"_s), QByteArray(3000, '\x7f')));
    // The first tenth of a valid file: it begins as a PDF does, but the cross-reference table and
    // trailer at the end are cut off. junk.pdf above, in contrast, has nothing of a PDF from its
    // first byte.
    const QByteArray whole = fixtures::readBytes(path(u"six.pdf"_s));
    QVERIFY(fixtures::writeBytes(path(u"truncated.pdf"_s), whole.left(whole.size() / 10)));
    QVERIFY(fixtures::writeEncryptedCopy(path(u"two.pdf"_s), path(u"locked.pdf"_s), "пароль"));
    // A password found in no text the program shows.
    QVERIFY(fixtures::writeEncryptedCopy(path(u"two.pdf"_s), path(u"guarded.pdf"_s), "сезам-7731"));
    // QFile::link() takes the target first and the link's own name second. The targets are bare
    // names, which the system resolves against the folder holding the link.
    QVERIFY(QFile::link(u"self.pdf"_s, path(u"self.pdf"_s)));
    QVERIFY(QFile::link(u"round-b.pdf"_s, path(u"round-a.pdf"_s)));
    QVERIFY(QFile::link(u"round-a.pdf"_s, path(u"round-b.pdf"_s)));
    // chain-0 points to chain-1 and so on up to chain-49, which points to two.pdf. The chain does
    // end at a real document, but Linux gives up on a path after 40 links, so opening it fails in
    // the same way as a circle does.
    for (int i = 0; i < 50; ++i)
        QVERIFY(QFile::link(i < 49 ? u"chain-%1.pdf"_s.arg(i + 1) : u"two.pdf"_s,
                            path(u"chain-%1.pdf"_s.arg(i))));
    QVERIFY(QFile::link(u"nothing-here.pdf"_s, path(u"dangling.pdf"_s)));
}

void TestViewerPane::init() {
    pane_ = std::make_unique<ViewerPane>();
    pane_->setObjectName(u"WebBrowser1"_s);
    // A portrait pane, narrower than it is tall. Several expectations rest on this size: that
    // fitting a whole page gives a smaller zoom than fitting the width, and which page three
    // presses of Page Down reach.
    pane_->resize(400, 550);
    pane_->show();
    // Tests look at painted pixels and at isVisible(), so they may start only when the window is
    // really on screen. When this check fails, Qt Test does not run the test function.
    QVERIFY(QTest::qWaitForWindowExposed(pane_.get()));
}

void TestViewerPane::cleanup() {
    // Destroys the pane after each row, also when the test has failed, so no view setting or
    // loaded document carries over to the next.
    pane_.reset();
}

bool TestViewerPane::waitForResult(int timeoutMs) {
    // The spies are made after the caller's Navigate(), so they see only signals that come later,
    // from the event loop. A test that needs the signal's arguments or a count of all signals
    // makes its own spy before calling Navigate().
    QSignalSpy shown(pane_.get(), &ViewerPane::documentShown);
    QSignalSpy message(pane_.get(), &ViewerPane::messageShown);
    // False stands for a timeout as well as for a message. Callers that expect a message therefore
    // check message() or their own spy afterwards.
    if (!QTest::qWaitFor([&] { return !shown.isEmpty() || !message.isEmpty(); }, timeoutMs))
        return false;
    return !shown.isEmpty();
}

void TestViewerPane::press(const Keys &keys) {
    // Keys go straight to the page view, whichever widget was used before, for example the page
    // number field in reloadKeepsPageAndZoom().
    for (const Key &key : keys)
        QTest::keyClick(view(), Qt::Key(key.key), key.modifiers);
}

void TestViewerPane::opensDocumentAndPaintsFirstPage() {
    QSignalSpy shown(pane_.get(), &ViewerPane::documentShown);
    QSignalSpy painted(pane_.get(), &ViewerPane::firstPagePainted);
    const QString file = path(u"TitlistEl.pdf"_s);
    pane_->Navigate(file);
    // Checked before the event loop runs again: Navigate() has to return with the load under way
    // and the new location already in place.
    QVERIFY(pane_->isLoading());
    QCOMPARE(pane_->location(), file);
    QVERIFY(shown.wait(20000));

    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.at(0).at(0).toString(), file);
    // There is no further wait here, so the first page must have been painted by the time the wait
    // for documentShown returns, and exactly once.
    QCOMPARE(painted.size(), 1);
    QVERIFY(!pane_->isLoading());
    QCOMPARE(pane_->openFile(), file);
    QCOMPARE(pane_->message(), MessageKind::None);
    QVERIFY(pane_->messageText().isEmpty());
    QCOMPARE(pane_->pageCount(), 3);
    QCOMPARE(pane_->currentPage(), 0);
    QCOMPARE(pane_->documentTitle(), u"Титульный лист"_s);
    QVERIFY(pane_->isFitWidth());
    QVERIFY(pane_->accessibleName().contains(u"TitlistEl.pdf"_s));
    QVERIFY(pane_->accessibleName().contains(u"Титульный лист"_s));
    // Page numbers are counted from 0 in the pane's methods and from 1 in the toolbar: page 0 of 3
    // reads "1" and "/ 3".
    QCOMPARE(pane_->findChild<QLineEdit *>(u"PageNumberEdit"_s)->text(), u"1"_s);
    QCOMPARE(pane_->findChild<QLabel *>(u"PageCountLabel"_s)->text(), u"/ 3"_s);

    // What is on screen: a white page as wide as the pane, with the big
    // page number drawn on it.
    const QImage shot = view()->viewport()->grab().toImage();
    // A point near the top in the middle of the view must lie on blank paper. It would have
    // another colour if the page were not drawn or did not reach the top of the pane.
    const int middle = shot.width() / 2;
    QCOMPARE(QColor(shot.pixel(middle, 20)), QColor(Qt::white));
    int dark = 0;
    for (int y = 0; y < shot.height(); ++y) {
        // Counts pixels darker than a quarter of the grey scale. The threshold of 500 asks for a
        // large printed figure, so a few stray dark pixels do not pass for one.
        for (int x = 0; x < shot.width(); ++x)
            dark += qGray(shot.pixel(x, y)) < 64;
    }
    QVERIFY2(dark > 500, qPrintable(QString::number(dark)));
}

void TestViewerPane::messages_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<MessageKind>("kind");
    // The words on the message page, the detail with %1 for the file's name
    // and %2 for its folder.
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("detail");

    // Shared by the rows for a missing file, a missing folder and a dangling link: in all three
    // the reader is told the same thing, with the name and folder that were asked for.
    const QString notFound = u"Файла «%1» нет в папке «%2». Возможно, его переместили, "
                             u"переименовали или удалили."_s;
    const QString damaged = u"Файл «%1» в папке «%2» не удаётся прочитать как документ PDF."_s;
    QTest::newRow("missing file") << u"Курс 3/Lab/Нет.pdf"_s << MessageKind::NotFound
                                  << u"Файл не найден"_s << notFound;
    QTest::newRow("missing folder")
        << u"Курс 4/Lab/Holpor.pdf"_s << MessageKind::NotFound << u"Файл не найден"_s << notFound;
    QTest::newRow("folder in place of the file")
        << u"Папка.pdf"_s << MessageKind::IsFolder << u"Вместо файла — папка"_s
        << u"«%1» в папке «%2» — это папка, а не документ PDF."_s;
    QTest::newRow("junk bytes") << u"junk.pdf"_s << MessageKind::Damaged
                                << u"Файл повреждён или это не PDF"_s << damaged;
    QTest::newRow("truncated file") << u"truncated.pdf"_s << MessageKind::Damaged
                                    << u"Файл повреждён или это не PDF"_s << damaged;
    QTest::newRow("password")
        << u"locked.pdf"_s << MessageKind::Password << u"Документ защищён паролем"_s
        << u"Документ «%1» в папке «%2» защищён паролем. Введите пароль, чтобы открыть его."_s;
    // Links that never reach a file are named for what they are.
    const QString loop = u"«%1» в папке «%2» — символическая ссылка, которая ведёт сама на себя, "
                         u"по кругу или через слишком много других ссылок и не доходит до файла."_s;
    QTest::newRow("link to itself")
        << u"self.pdf"_s << MessageKind::LinkLoop << u"Ссылка на файл ведёт по кругу"_s << loop;
    QTest::newRow("two links round in a circle")
        << u"round-a.pdf"_s << MessageKind::LinkLoop << u"Ссылка на файл ведёт по кругу"_s << loop;
    QTest::newRow("chain of 50 links to a document")
        << u"chain-0.pdf"_s << MessageKind::LinkLoop << u"Ссылка на файл ведёт по кругу"_s << loop;
    QTest::newRow("link to nothing")
        << u"dangling.pdf"_s << MessageKind::NotFound << u"Файл не найден"_s << notFound;
}

void TestViewerPane::messages() {
    QFETCH(QString, name);
    QFETCH(MessageKind, kind);
    QFETCH(QString, title);
    QFETCH(QString, detail);

    // A document first: the message replaces it.
    pane_->Navigate(path(u"two.pdf"_s));
    QVERIFY(waitForResult());

    // Made only after the first document is shown, so at(0) is surely the signal for the location
    // under test.
    QSignalSpy message(pane_.get(), &ViewerPane::messageShown);
    const QString location = path(name);
    pane_->Navigate(location);
    QVERIFY(message.wait(20000));
    QCOMPARE(message.at(0).at(0).toString(), location);
    QCOMPARE(message.at(0).at(1).value<MessageKind>(), kind);
    QCOMPARE(pane_->message(), kind);
    QVERIFY(!pane_->isLoading());
    // Nothing of two.pdf may remain once the message is up: no open file and no pages, and further
    // down the page view is hidden too.
    QVERIFY(pane_->openFile().isEmpty());
    QCOMPARE(pane_->pageCount(), 0);
    // What the reader sees, word for word.
    const QFileInfo info(location);
    // The form of arg() with two arguments replaces both markers in one pass, so a percent sign
    // followed by a digit in the file name is not taken for a marker.
    const QString words = detail.arg(info.fileName(), QDir::toNativeSeparators(info.path()));
    auto *page = pane_->findChild<QWidget *>(u"MessagePage"_s);
    QVERIFY(page && page->isVisible());
    const auto *titleLabel = page->findChild<QLabel *>(u"MessageTitle"_s);
    const auto *detailLabel = page->findChild<QLabel *>(u"MessageDetail"_s);
    QCOMPARE(titleLabel->text(), title);
    QCOMPARE(detailLabel->text(), words);
    // The title stands out: bold and larger than the detail.
    QVERIFY(titleLabel->font().bold());
    QVERIFY(QFontInfo(titleLabel->font()).pixelSize() > QFontInfo(detailLabel->font()).pixelSize());
    // messageText() is the title and the detail joined by a line break; the other tests that
    // compare it build their text in the same form.
    QCOMPARE(pane_->messageText(), title + u'\n' + words);
    QVERIFY(pane_->accessibleName().contains(info.fileName()));
    QVERIFY(!view()->isVisible());
    // Only a protected document asks for a password.
    QCOMPARE(page->findChild<QWidget *>(u"PasswordRow"_s)->isVisible(),
             kind == MessageKind::Password);

    // The pane keeps working.
    pane_->Navigate(path(u"six.pdf"_s));
    QVERIFY(waitForResult());
    QCOMPARE(pane_->message(), MessageKind::None);
    QVERIFY(pane_->messageText().isEmpty());
    QCOMPARE(pane_->pageCount(), 6);
    QVERIFY(view()->isVisible());
}

namespace {

// Where the zeros of a huge file lie.
enum class HugeShape {
    ZerosAfter,  // a document followed by them
    Inside,      // in the last object of a document, its table and trailer after them
    ZerosBefore, // before a whole document, which ends the file
};

// A file of more than size bytes, most of them a hole that takes no room on
// disk, shaped as shape says. False when the file cannot be made so.
bool writeHugeFile(const QString &file, const QByteArray &document, qint64 size, HugeShape shape) {
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    // Growing a file with resize() adds zeros that are not written out, which on a file system
    // with sparse files takes no space. The file starts like a document but ends in zeros, where a
    // PDF has its trailer.
    if (shape == HugeShape::ZerosAfter)
        return out.write(document) == document.size() && out.resize(size);
    // The document lands behind size zeros, so the file ends properly, yet no header stands at its
    // start and the offsets in its table, counted from the document's own first byte, no longer
    // match their places in the file.
    if (shape == HugeShape::ZerosBefore)
        return out.resize(size) && out.seek(size) && out.write(document) == document.size();
    // For Inside the document argument is not used. A small document of one page is built by hand,
    // since the offsets must be known exactly for the table behind the hole to be right.
    QByteArray head = "%PDF-1.4\n";
    QList<qint64> offsets;
    const QByteArray contents = "0 0 1 rg 20 20 160 160 re f";
    const QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
        "<< /Length " + QByteArray::number(contents.size()) + " >>\nstream\n" + contents +
            "\nendstream",
    };
    for (qsizetype i = 0; i < objects.size(); ++i) {
        // Noted before the object is appended, so it is the position of its first byte. The header
        // line is 9 bytes long, so object 1 is at offset 9.
        offsets.append(head.size());
        head += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    // Object 5 is the stream that holds the zeros. It gets an entry in the table, but nothing
    // reachable from the catalog refers to it: the chain runs 1, 2, 3, 4. A reader that follows
    // the table has no reason to touch it.
    offsets.append(head.size());
    // Taken before the start of object 5 is added to head, so the finished file is longer than
    // size by that start and by the tail, and the caller's check of st_size holds.
    const qint64 hole = size - head.size();
    head += "5 0 obj\n<< /Length " + QByteArray::number(hole) + " >>\nstream\n";
    // Writes the head, stretches the file over the hole and moves to its far end, so that the tail
    // goes right behind the zeros.
    if (out.write(head) != head.size() || !out.resize(head.size() + hole) ||
        !out.seek(head.size() + hole))
        return false;
    QByteArray tail = "\nendstream\nendobj\n";
    // The table starts after the hole and the words closing object 5, so its position must be
    // worked out before the table's own text is added to tail. The startxref line gives this
    // number.
    const qint64 table = head.size() + hole + tail.size();
    tail += "xref\n0 6\n0000000000 65535 f \n";
    // Each entry of the table must be exactly 20 bytes: ten digits, a space, five digits, a space,
    // a letter and two bytes of line end, here a space and a line feed. Offset 9 becomes
    // "0000000009 00000 n ".
    for (const qint64 offset : offsets)
        tail += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    tail +=
        "trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n" + QByteArray::number(table) + "\n%%EOF\n";
    return out.write(tail) == tail.size();
}

} // namespace

Q_DECLARE_METATYPE(HugeShape)

void TestViewerPane::hugeFiles_data() {
    QTest::addColumn<HugeShape>("shape");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("opens");
    // A 64-bit type from the start: 3 GiB is 3221225472, already more than a 32-bit int can hold.
    constexpr qint64 gib = qint64(1) << 30;
    QTest::newRow("a document followed by 3 GiB of zeros")
        << HugeShape::ZerosAfter << 3 * gib << false;
    QTest::newRow("3 GiB inside a document that ends as one")
        << HugeShape::Inside << 3 * gib << true;
    QTest::newRow("8 GiB of zeros before a document") << HugeShape::ZerosBefore << 8 * gib << false;
}

void TestViewerPane::hugeFiles() {
    QFETCH(HugeShape, shape);
    QFETCH(qint64, size);
    QFETCH(bool, opens);
    const QString file = path(u"huge.pdf"_s);
    // Set up before the file is written, so the file goes away on every way out, the skip and the
    // early return included, and the next row starts without it.
    const auto removeFile = qScopeGuard([&] { QFile::remove(file); });
    struct stat info {};
    // Makes sure the file is both as long as asked and mostly a hole. st_blocks counts units of
    // 512 bytes, so the limit is 64 MiB really occupied. On a file system that stores the zeros
    // the row is skipped rather than left to fill the disk.
    if (!writeHugeFile(file, fixtures::readBytes(path(u"two.pdf"_s)), size, shape) ||
        ::stat(QFile::encodeName(file).constData(), &info) != 0 || info.st_size < size ||
        qint64(info.st_blocks) * 512 > qint64(64) << 20)
        QSKIP("the file system here cannot make sparse files");

    QSignalSpy message(pane_.get(), &ViewerPane::messageShown);
    pane_->Navigate(file);
    if (opens) {
        // Opened as usual: nothing in it needs the gigabytes read.
        QVERIFY2(waitForResult(), qPrintable(pane_->messageText()));
        // One page, not the two of two.pdf: this shape carries the document built in
        // writeHugeFile().
        QCOMPARE(pane_->pageCount(), 1);
        return;
    }
    // Said at once, not after a scan of all of it looking for objects,
    // which would take the engine past its open's limit.
    QVERIFY(message.wait(20000));
    QCOMPARE(message.at(0).at(1).value<MessageKind>(), MessageKind::TooLarge);
    QCOMPARE(pane_->messageText(),
             u"Файл слишком велик или повреждён\nФайл «huge.pdf» в папке «%1» намного больше "
             u"любого документа, а его начало или конец не такие, как у документа PDF."_s.arg(
                 QDir::toNativeSeparators(dir_.path())));
}

// A protected document's message page takes its password: a wrong one is
// refused in words and may be typed again, the right one shows the document;
// what was typed is never shown, said or logged.
void TestViewerPane::passwordField() {
    QStringList lines;
    // lines is declared before the guard that resets this pointer, so the guard runs first at the
    // end of the test and the handler cannot reach a destroyed list.
    logged = &lines;
    // Debug output of these categories is switched on for the test, so a password written to a
    // debug message would be caught as well.
    QLoggingCategory::setFilterRules(u"lexaria.*=true"_s);
    const QtMessageHandler previous = qInstallMessageHandler(&recordLog);
    const auto restore = qScopeGuard([previous] {
        qInstallMessageHandler(previous);
        QLoggingCategory::setFilterRules({});
        logged = nullptr;
    });

    // This file is used instead of locked.pdf because the password of that one is an ordinary word
    // that the title for a wrong password contains, and the search at the end would find it there.
    const QString location = path(u"guarded.pdf"_s);
    QSignalSpy message(pane_.get(), &ViewerPane::messageShown);
    QSignalSpy shown(pane_.get(), &ViewerPane::documentShown);
    pane_->Navigate(location);
    QVERIFY(message.wait(20000));
    QCOMPARE(pane_->message(), MessageKind::Password);
    auto *page = pane_->findChild<QWidget *>(u"MessagePage"_s);
    auto *field = page->findChild<QLineEdit *>(u"PasswordEdit"_s);
    auto *button = page->findChild<QPushButton *>(u"PasswordOpenButton"_s);
    QVERIFY(field && field->isVisible() && button && button->isVisible());
    QCOMPARE(field->echoMode(), QLineEdit::Password);
    QCOMPARE(button->text(), u"Открыть"_s);
    QVERIFY(!button->isEnabled()); // nothing typed yet

    const QString wrong = u"сезам-0000"_s;
    field->setFocus();
    type(field, wrong);
    QVERIFY(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
    // The field must be emptied by the click itself; no event loop has run yet and the answer to
    // the attempt is still to come.
    QVERIFY(field->text().isEmpty());
    // wait() returns at the next signal after the call, so this is the answer to the attempt and
    // not the first request for a password, which the spy already holds.
    QVERIFY(message.wait(20000));
    QCOMPARE(pane_->message(), MessageKind::Password);
    QCOMPARE(page->findChild<QLabel *>(u"MessageTitle"_s)->text(), u"Неверный пароль"_s);
    QVERIFY(pane_->messageText().startsWith(u"Неверный пароль\n"_s));
    QVERIFY(pane_->messageText().contains(u"guarded.pdf"_s));
    // Another try, from the field itself.
    QVERIFY(field->isVisible() && field->isEnabled() && field->hasFocus());
    QVERIFY(field->text().isEmpty());

    const QString right = u"сезам-7731"_s;
    type(field, right);
    QTest::keyClick(field, Qt::Key_Return);
    QVERIFY(shown.wait(20000));
    QCOMPARE(shown.at(0).at(0).toString(), location);
    QCOMPARE(pane_->message(), MessageKind::None);
    QCOMPARE(pane_->pageCount(), 2);
    QVERIFY(view()->isVisible());
    QVERIFY(!page->isVisible());

    // Neither password anywhere the program speaks or writes.
    for (const QString &typed : {wrong, right}) {
        for (const QString &text :
             {pane_->messageText(), pane_->accessibleName(), pane_->accessibleDescription(),
              page->accessibleName(), page->accessibleDescription(), lines.join(u'\n')})
            QVERIFY2(!text.contains(typed), qPrintable(text));
    }

    // The next visit in this run opens it at once: the password holds for
    // the rest of the run.
    pane_->Navigate(path(u"two.pdf"_s));
    QVERIFY(waitForResult());
    pane_->Navigate(location);
    QVERIFY(waitForResult());
    QCOMPARE(pane_->message(), MessageKind::None);
    QCOMPARE(pane_->pageCount(), 2);

    // Kept in memory only: another run (another pane) asks for it again.
    pane_ = std::make_unique<ViewerPane>();
    pane_->resize(400, 550);
    pane_->show();
    pane_->Navigate(location);
    QVERIFY(!waitForResult());
    QCOMPARE(pane_->message(), MessageKind::Password);
    page = pane_->findChild<QWidget *>(u"MessagePage"_s);
    // The title of a first request, not the one for a wrong password: the new pane must not have
    // tried anything by itself.
    QCOMPARE(page->findChild<QLabel *>(u"MessageTitle"_s)->text(), u"Документ защищён паролем"_s);
    for (const QString &typed : {wrong, right})
        QVERIFY(!lines.join(u'\n').contains(typed));
}

void TestViewerPane::unreadableFile() {
    const QString file = path(u"secret.pdf"_s);
    QVERIFY(QFile::copy(path(u"two.pdf"_s), file));
    QVERIFY(QFile::setPermissions(file, QFileDevice::Permissions()));
    // Permission bits do not bind root, so the file would open and the message expected below
    // would not come.
    if (::geteuid() == 0)
        QSKIP("running as root: a file without permissions is still readable");
    QSignalSpy message(pane_.get(), &ViewerPane::messageShown);
    pane_->Navigate(file);
    QVERIFY(message.wait(20000));
    QCOMPARE(pane_->message(), MessageKind::NoPermission);
    QCOMPARE(
        pane_->messageText(),
        u"Нет доступа к файлу\nНет прав на чтение файла «secret.pdf» в папке «%1». "
        u"Обратитесь к администратору компьютера."_s.arg(QDir::toNativeSeparators(dir_.path())));
}

void TestViewerPane::nameDiffersInLetterCase_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("file name") << u"Курс 3/Lab/holpor.PDF"_s;
    QTest::newRow("folder name") << u"Курс 3/lab/Holpor.pdf"_s;
    QTest::newRow("Cyrillic folder and all of it") << u"КУРС 3/LAB/HOLPOR.PDF"_s;
}

void TestViewerPane::nameDiffersInLetterCase() {
    QFETCH(QString, name);
    const QString location = path(name);
    pane_->Navigate(location);
    QVERIFY(waitForResult());
    // location() keeps the spelling that was asked for, while openFile() gives the name as it is
    // on disk. For "Курс 3/lab/Holpor.pdf" the one still has "lab" and the other has "Lab".
    QCOMPARE(pane_->location(), location);
    QCOMPARE(pane_->openFile(), path(u"Курс 3/Lab/Holpor.pdf"_s));
    QCOMPARE(pane_->pageCount(), 2);
    QVERIFY(pane_->accessibleName().contains(u"Holpor.pdf"_s));
}

void TestViewerPane::lastNavigateWins_data() {
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<bool>("document");
    QTest::addColumn<int>("pages");

    QTest::newRow("document after document")
        << QStringList{u"six.pdf"_s, u"two.pdf"_s} << true << 2;
    QTest::newRow("three in a row")
        << QStringList{u"two.pdf"_s, u"junk.pdf"_s, u"six.pdf"_s} << true << 6;
    QTest::newRow("missing file after document")
        << QStringList{u"six.pdf"_s, u"Нет.pdf"_s} << false << 0;
    QTest::newRow("document after missing file")
        << QStringList{u"Нет.pdf"_s, u"TitlistEl.pdf"_s} << true << 3;
}

void TestViewerPane::lastNavigateWins() {
    QFETCH(QStringList, names);
    QFETCH(bool, document);
    QFETCH(int, pages);

    QSignalSpy shown(pane_.get(), &ViewerPane::documentShown);
    QSignalSpy message(pane_.get(), &ViewerPane::messageShown);
    // The calls follow each other without a turn of the event loop, so each one but the last is
    // overtaken while its load is still under way.
    for (const QString &name : names)
        pane_->Navigate(path(name));
    const QString last = path(names.last());
    QCOMPARE(waitForResult(), document);
    // Give a late reply for an earlier location the chance to show up.
    pane_->Navigate(path(u"between.pdf"_s));
    QVERIFY(waitForResult());
    pane_->Navigate(last);
    QCOMPARE(waitForResult(), document);

    QList<QString> results;
    for (const auto &arguments : shown)
        results.append(arguments.at(0).toString());
    for (const auto &arguments : message)
        results.append(arguments.at(0).toString());
    // Exactly three results are expected: the last name, between.pdf and the last name again. For
    // two.pdf, junk.pdf, six.pdf that means six.pdf twice and between.pdf once; a signal for an
    // overtaken location would make the total 4.
    QCOMPARE(results.count(last), 2);
    QCOMPARE(results.size(), 3);
    QCOMPARE(pane_->pageCount(), pages);
    QCOMPARE(pane_->location(), last);
}

void TestViewerPane::reloadKeepsPageAndZoom_data() {
    QTest::addColumn<int>("turns");
    QTest::newRow("upright") << 0;
    QTest::newRow("turned 90") << 1;
    QTest::newRow("turned 180") << 2;
}

void TestViewerPane::reloadKeepsPageAndZoom() {
    QFETCH(int, turns);
    // A file of its own, since it is rewritten halfway through. Each row first writes the version
    // with 6 pages again, so rows do not depend on each other.
    const QString file = path(u"changing.pdf"_s);
    fixtures::PdfContent content;
    content.pages = 6;
    QVERIFY(fixtures::writePdf(file, content));
    pane_->Navigate(file);
    QVERIFY(waitForResult());

    view()->setFocus();
    // Two steps in, so that the zoom kept later can't be mistaken for the fit to width that a
    // newly opened document starts with.
    press({{Qt::Key_Plus, Qt::ControlModifier}, {Qt::Key_Plus, Qt::ControlModifier}});
    QVERIFY(!pane_->isFitWidth());
    for (int turn = 0; turn < turns; ++turn)
        pane_->rotateRight();
    QCOMPARE(pane_->rotation(), turns * 90);
    auto *field = pane_->findChild<QLineEdit *>(u"PageNumberEdit"_s);
    field->setFocus();
    // Without the selection the digit would be added to the number already in the field rather
    // than replace it.
    field->selectAll();
    QTest::keyClicks(field, u"4"_s);
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(pane_->currentPage(), 3);
    // Moves a little further down within the page. Going back merely to the top of page 4 after
    // the reload would then give another scroll value and fail the last comparison.
    press({{Qt::Key_Down, {}}});
    const double zoom = pane_->zoomFactor();
    const int scroll = view()->verticalScrollBar()->value();

    // The file changes on disk; the same location is loaded again.
    content.pages = 7;
    QVERIFY(fixtures::writePdf(file, content));
    QSignalSpy painted(pane_.get(), &ViewerPane::firstPagePainted);
    pane_->Navigate(file);
    QVERIFY(pane_->isLoading());
    QVERIFY(waitForResult());
    QCOMPARE(painted.size(), 1);
    QCOMPARE(pane_->pageCount(), 7);
    QCOMPARE(pane_->currentPage(), 3);
    QCOMPARE(pane_->zoomFactor(), zoom);
    QVERIFY(!pane_->isFitWidth());
    QCOMPARE(pane_->rotation(), turns * 90);
    QCOMPARE(view()->verticalScrollBar()->value(), scroll);
}

void TestViewerPane::otherDocumentStartsFitToWidth() {
    pane_->Navigate(path(u"six.pdf"_s));
    QVERIFY(waitForResult());
    const double fit = pane_->zoomFactor();
    pane_->zoomIn();
    pane_->goToPage(4);
    pane_->Navigate(path(u"TitlistEl.pdf"_s));
    QVERIFY(waitForResult());
    QVERIFY(pane_->isFitWidth());
    // The zoom can be compared because both files are written with the fixture's default page size
    // and the pane keeps its width. goToPage(4) above counts from 0 and leaves the fifth page, so
    // page 0 below is a real reset.
    QCOMPARE(pane_->zoomFactor(), fit);
    QCOMPARE(pane_->currentPage(), 0);
}

void TestViewerPane::scrollKeys_data() {
    QTest::addColumn<Keys>("keys");
    QTest::addColumn<int>("page"); // -1: the last one
    QTest::addColumn<bool>("atTop");

    QTest::newRow("End shows the last page") << Keys{{Qt::Key_End, {}}} << -1 << false;
    QTest::newRow("Home goes back to the top")
        << Keys{{Qt::Key_End, {}}, {Qt::Key_Home, {}}} << 0 << true;
    QTest::newRow("Page Down three times leaves the first page")
        << Keys{{Qt::Key_PageDown, {}}, {Qt::Key_PageDown, {}}, {Qt::Key_PageDown, {}}} << 2
        << false;
    QTest::newRow("Page Up undoes Page Down")
        << Keys{{Qt::Key_PageDown, {}}, {Qt::Key_PageUp, {}}} << 0 << true;
    QTest::newRow("Ctrl+End goes to the last page")
        << Keys{{Qt::Key_End, Qt::ControlModifier}} << -1 << false;
    QTest::newRow("Ctrl+Home goes back to the first page")
        << Keys{{Qt::Key_PageDown, {}}, {Qt::Key_PageDown, {}}, {Qt::Key_Home, Qt::ControlModifier}}
        << 0 << true;
    QTest::newRow("arrow down moves a little") << Keys{{Qt::Key_Down, {}}} << 0 << false;
    QTest::newRow("arrow up at the top stays")
        << Keys{{Qt::Key_Down, {}}, {Qt::Key_Up, {}}, {Qt::Key_Up, {}}} << 0 << true;
}

void TestViewerPane::scrollKeys() {
    QFETCH(Keys, keys);
    QFETCH(int, page);
    QFETCH(bool, atTop);

    pane_->Navigate(path(u"six.pdf"_s));
    QVERIFY(waitForResult());
    view()->setFocus();
    press(keys);
    // -1 in the row stands for the last page, here 6 - 1 = 5.
    QCOMPARE(pane_->currentPage(), page < 0 ? pane_->pageCount() - 1 : page);
    // Compares the two truth values, so rows with atTop false fail if the view has not moved,
    // which is all that tells the arrow down row from a key that does nothing.
    QCOMPARE(view()->verticalScrollBar()->value() == 0, atTop);
    QCOMPARE(pane_->findChild<QLineEdit *>(u"PageNumberEdit"_s)->text(),
             QString::number(pane_->currentPage() + 1));
}

void TestViewerPane::zoomKeys_data() {
    QTest::addColumn<Keys>("keys");
    QTest::addColumn<int>("change"); // against fit to width: -1 smaller, +1 bigger
    QTest::addColumn<bool>("fitWidth");

    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    QTest::newRow("Ctrl+plus") << Keys{{Qt::Key_Plus, ctrl}} << +1 << false;
    QTest::newRow("Ctrl+equals, the plus key without Shift")
        << Keys{{Qt::Key_Equal, ctrl}} << +1 << false;
    QTest::newRow("Ctrl+minus") << Keys{{Qt::Key_Minus, ctrl}} << -1 << false;
    QTest::newRow("Ctrl+0 fits the width again")
        << Keys{{Qt::Key_Plus, ctrl}, {Qt::Key_Plus, ctrl}, {Qt::Key_0, ctrl}} << 0 << true;
}

void TestViewerPane::zoomKeys() {
    QFETCH(Keys, keys);
    QFETCH(int, change);
    QFETCH(bool, fitWidth);

    pane_->Navigate(path(u"six.pdf"_s));
    QVERIFY(waitForResult());
    // The zoom just after opening is the fit to width, the yardstick for all rows. The zoom keys
    // are judged only by their direction, so the size of a step may change without touching this
    // test.
    const double fit = pane_->zoomFactor();
    view()->setFocus();
    press(keys);
    QCOMPARE(pane_->isFitWidth(), fitWidth);
    if (change > 0)
        QVERIFY(pane_->zoomFactor() > fit);
    else if (change < 0)
        QVERIFY(pane_->zoomFactor() < fit);
    else
        QCOMPARE(pane_->zoomFactor(), fit);

    // The pages are drawn again at the new zoom.
    QTRY_COMPARE_WITH_TIMEOUT(view()->pendingRequests(), 0, 20000);
}

void TestViewerPane::ctrlWheelZooms() {
    pane_->Navigate(path(u"six.pdf"_s));
    QVERIFY(waitForResult());
    const double fit = pane_->zoomFactor();
    QWidget *viewport = view()->viewport();
    const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
    const auto wheel = [&](int delta, Qt::KeyboardModifiers modifiers) {
        // The pixel delta is left null, so the event carries only the angle delta, as from an
        // ordinary mouse wheel, where 120 is one notch. sendEvent() delivers it before returning,
        // so the zoom can be read at once.
        QWheelEvent event(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &event);
    };
    wheel(120, Qt::ControlModifier);
    QVERIFY(pane_->zoomFactor() > fit);
    // Two notches back after one forward: the first undoes the zoom in and the second goes below
    // the fit to width.
    wheel(-240, Qt::ControlModifier);
    QVERIFY(pane_->zoomFactor() < fit);

    // Without Ctrl the wheel scrolls.
    const double zoom = pane_->zoomFactor();
    wheel(-120, {});
    QCOMPARE(pane_->zoomFactor(), zoom);
    QVERIFY(view()->verticalScrollBar()->value() > 0);
}

void TestViewerPane::pageNumberField() {
    pane_->Navigate(path(u"six.pdf"_s));
    QVERIFY(waitForResult());
    auto *field = pane_->findChild<QLineEdit *>(u"PageNumberEdit"_s);
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, u"5"_s);
    // Key_Enter is the key on the number pad; the other tests confirm a page number with
    // Key_Return, so both are covered.
    QTest::keyClick(field, Qt::Key_Enter);
    QCOMPARE(pane_->currentPage(), 4);
    // Confirming a number hands the focus back to the pages, so scroll keys work right away.
    QVERIFY(view()->hasFocus());
    QCOMPARE(field->text(), u"5"_s);

    // The field takes no number beyond the last page.
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, u"9"_s);
    QTest::keyClick(field, Qt::Key_Enter);
    QCOMPARE(pane_->currentPage(), 4);
}

void TestViewerPane::toolbarButtons() {
    pane_->Navigate(path(u"six.pdf"_s));
    QVERIFY(waitForResult());
    auto *toolbar = pane_->findChild<QToolBar *>(u"ViewerToolBar"_s);
    QVERIFY(toolbar);
    // Finds the action by its object name and returns the button the toolbar made for it. Null
    // means that there is no such action or that it is not on the toolbar as a tool button.
    const auto button = [&](const QString &name) {
        auto *action = pane_->findChild<QAction *>(name);
        return action ? qobject_cast<QToolButton *>(toolbar->widgetForAction(action)) : nullptr;
    };
    for (const QString &name :
         {u"ZoomOutAction"_s, u"ZoomInAction"_s, u"FitWidthAction"_s, u"FitPageAction"_s}) {
        QToolButton *b = button(name);
        QVERIFY2(b, qPrintable(name));
        // Four Cyrillic letters in a row mean a real Russian word in the tooltip and in the name
        // for screen readers, not just a sign such as a plus.
        QVERIFY2(b->toolTip().contains(QRegularExpression(u"[а-яА-Я]{4}"_s)), qPrintable(name));
        QVERIFY(b->accessibleName().contains(QRegularExpression(u"[а-яА-Я]{4}"_s)));
    }
    const double fit = pane_->zoomFactor();
    QTest::mouseClick(button(u"ZoomInAction"_s), Qt::LeftButton);
    QVERIFY(pane_->zoomFactor() > fit);
    QVERIFY(!button(u"FitWidthAction"_s)->isChecked());
    // The first click undoes the zoom in above, and the second takes the zoom below the fit to
    // width.
    QTest::mouseClick(button(u"ZoomOutAction"_s), Qt::LeftButton);
    QTest::mouseClick(button(u"ZoomOutAction"_s), Qt::LeftButton);
    QVERIFY(pane_->zoomFactor() < fit);

    // A whole page fits the pane: smaller than the width fit for a portrait
    // page in a portrait pane.
    pane_->goToPage(2);
    QTest::mouseClick(button(u"FitPageAction"_s), Qt::LeftButton);
    QVERIFY(pane_->isFitPage());
    QVERIFY(button(u"FitPageAction"_s)->isChecked());
    QVERIFY(pane_->zoomFactor() < fit);
    QCOMPARE(pane_->currentPage(), 2);
    QTest::mouseClick(button(u"FitWidthAction"_s), Qt::LeftButton);
    QVERIFY(pane_->isFitWidth());
    QCOMPARE(pane_->zoomFactor(), fit);

    // Fit modes follow the pane's size.
    pane_->resize(600, 550);
    // The pane is half as wide again, 600 instead of 400, and the zoom has to grow with it. The
    // check repeats for a while because the layout may follow the resize only through the event
    // loop.
    QTRY_VERIFY(pane_->zoomFactor() > fit);
}

void TestViewerPane::slowPageShowsMessageOnIt() {
    const QString file = path(u"strokes.pdf"_s);
    QVERIFY(fixtures::writeBytes(file, fixtures::pdfWithManyStrokes(200000)));
    // The limit belongs to this pane's view, so it ends with the pane in cleanup(). 200000 strokes
    // are meant to take far longer than 200 milliseconds.
    view()->setPageTimeout(200);
    pane_->Navigate(file);
    // A page that takes too long does not make the document fail: it still counts as shown, and
    // the message sits on the page itself.
    QVERIFY(waitForResult());
    QCOMPARE(pane_->pageCount(), 1);
    QVERIFY2(view()->pageMessage(0).contains(u"слишком сложная"_s),
             qPrintable(view()->pageMessage(0)));

    // The pane still answers.
    pane_->Navigate(path(u"two.pdf"_s));
    QVERIFY(waitForResult());
    QVERIFY(view()->pageMessage(0).isEmpty());
}

void TestViewerPane::noBlankPageBeforeTheFirst_data() {
    QTest::addColumn<bool>("fromDocument");
    QTest::addColumn<int>("slowPage"); // the page slow to draw, on the first screen
    QTest::newRow("another document shown before") << true << 0;
    QTest::newRow("the pane's first document") << false << 0;
    QTest::newRow("a second page on the first screen") << false << 1;
}

void TestViewerPane::noBlankPageBeforeTheFirst() {
    // Every frame between the click and the first screen drawn shows the
    // document before as it was, or the new pages with their ink: never a
    // blank page box that fills in later.
    QFETCH(bool, fromDocument);
    QFETCH(int, slowPage);
    const QString file = path(u"dark.pdf"_s);
    // The slow page is the last one. For slowPage 0 the list is {20000}; for 1 it is {0, 20000}, a
    // plain dark page that is quick to draw, followed by the slow one.
    QList<int> strokes(slowPage + 1, 0);
    strokes[slowPage] = 20000;
    QVERIFY(fixtures::writeBytes(file, darkPages(strokes)));
    // Slow, but drawn however busy the machine is.
    view()->setPageTimeout(120000);
    // Tall enough for the top of a second page.
    pane_->resize(400, slowPage > 0 ? 900 : 550);
    if (fromDocument) {
        pane_->Navigate(path(u"two.pdf"_s));
        QVERIFY(waitForResult());
        QTRY_COMPARE_WITH_TIMEOUT(view()->pendingRequests(), 0, 20000);
    }
    QWidget *viewport = view()->viewport();
    FrameRecorder recorder(viewport);
    // Lets paints still due, and the queued grabs behind them, finish, so that before is a picture
    // at rest. The same pause after the load lets the last frame get into the list.
    QTest::qWait(50);
    const QImage before = recorder.now();
    QSignalSpy painted(pane_.get(), &ViewerPane::firstPagePainted);
    pane_->Navigate(file);
    QVERIFY(painted.wait(20000));
    QTRY_VERIFY_WITH_TIMEOUT(view()->isScreenDrawn() && view()->pendingRequests() == 0, 20000);
    QTest::qWait(50);

    const QList<QImage> frames = recorder.frames();
    // Shrunk by 2 pixels on each side to keep the page's edge, where colours may blend with the
    // background, out of the comparison, then cut to the part that is on screen.
    const QRect page = view()
                           ->pageRectOnScreen(slowPage)
                           .toAlignedRect()
                           .adjusted(2, 2, -2, -2)
                           .intersected(viewport->rect());
    // If the place had been all white already, a blank page box could not be told from what was
    // there before.
    QVERIFY2(!page.isEmpty() && whiteShare(before, page) < 1, "the page's place was white before");
    // Allowed: the page as it finally is; before it, the frame that was there
    // (a document) or the bare background, not a white box.
    QVERIFY2(!frames.isEmpty() && whiteShare(frames.last(), page) < 0.2,
             qPrintable(u"the new page is not on screen: "_s + view()->pageMessage(slowPage)));
    const QImage drawn = frames.last().copy(page);
    // At least one frame must differ from the finished page. Otherwise every frame would pass the
    // loop below at once, and the test would say nothing about the time the page is being drawn.
    QVERIFY2(std::any_of(frames.begin(), frames.end(),
                         [&](const QImage &frame) { return frame.copy(page) != drawn; }),
             "the page came with the first paint: the fixture is too quick");
    const QColor background = view()->palette().color(QPalette::Dark);
    for (int i = 0; i < frames.size(); ++i) {
        const QImage part = frames[i].copy(page);
        bool uniform = true;
        for (int y = 0; y < part.height() && uniform; ++y) {
            for (int x = 0; x < part.width() && uniform; ++x)
                uniform = part.pixel(x, y) == background.rgb();
        }
        // With a document shown before, the whole viewport must be unchanged, so a scroll or a new
        // layout ahead of the new page counts as a failure too. Without one, the page's place must
        // have the background colour in every pixel.
        const bool kept = fromDocument ? frames[i] == before : uniform;
        QVERIFY2(part == drawn || kept,
                 qPrintable(u"frame %1 of %2 shows neither the page nor what was there before "
                            "(white: %3)"_s.arg(i + 1)
                                .arg(frames.size())
                                .arg(whiteShare(frames[i], page), 0, 'f', 2)));
    }
}

void TestViewerPane::longDocumentScrollsToTheEnd() {
    // Pages are laid out from the first page's size until their own sizes
    // arrive; the far end must still be reachable and drawn.
    const QString file = path(u"long.pdf"_s);
    fixtures::PdfContent content;
    // Two page shapes in a long file: one of them differs from the size first assumed for all
    // pages, so the layout shifts as the real sizes come in.
    content.pages = 600;
    content.sizes = {QSizeF(595, 842), QSizeF(842, 595)};
    QVERIFY(fixtures::writePdf(file, content));
    pane_->Navigate(file);
    QVERIFY(waitForResult());
    QCOMPARE(pane_->pageCount(), 600);
    view()->setFocus();
    press({{Qt::Key_End, {}}});
    QTRY_COMPARE_WITH_TIMEOUT(view()->pendingRequests(), 0, 20000);
    // The first End went to the end of the layout as it was then known. Drawing there may bring
    // sizes that move the end, so the key is pressed again once no requests are left, and only
    // then is the page checked.
    press({{Qt::Key_End, {}}});
    QCOMPARE(pane_->currentPage(), 599);
    QTRY_COMPARE_WITH_TIMEOUT(view()->pendingRequests(), 0, 20000);
    QVERIFY(view()->pageMessage(599).isEmpty());

    // A page asked for by number stays the current one while the sizes of
    // the pages before it arrive and move it.
    auto *field = pane_->findChild<QLineEdit *>(u"PageNumberEdit"_s);
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, u"451"_s);
    QTest::keyClick(field, Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(view()->pendingRequests(), 0, 20000);
    QCOMPARE(pane_->currentPage(), 450);
    QCOMPARE(field->text(), u"451"_s);
    // One step down and one up make the view scroll for real. That the page is still 450
    // afterwards shows that the scroll position itself lies on it, not only the number in the
    // field.
    press({{Qt::Key_Down, {}}, {Qt::Key_Up, {}}});
    QCOMPARE(pane_->currentPage(), 450);
}

// Defines main() with an application object and runs the slots. The moc output is included below
// because a class with Q_OBJECT is defined in this source file rather than in a header.
QTEST_MAIN(TestViewerPane)
#include "tst_viewer_pane.moc"
