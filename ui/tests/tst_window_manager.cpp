// The windows as a window manager (openbox) shows them, read back from the X
// server with xprop and xwininfo: where their outer frames are, their
// captions, and what the manager allows to be done with them.

#include "ui/face.h"
#include "ui/information_windows.h"
#include "ui/main_window.h"
#include "ui/window_placement.h"

#include <QAction>
#include <QApplication>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Blocks until the tool exits, so the test's own windows handle no events meanwhile. The C locale
// keeps the tool's labels in the English the patterns below expect, and its UTF-8 half lets
// Cyrillic captions through. The exit code is not examined: a tool that cannot start gives an
// empty string.
QString run(const QString &program, const QStringList &arguments) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"LC_ALL"_s, u"C.UTF-8"_s);
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    process.waitForFinished();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The form in which xwininfo prints ids too, so outerFrame can start from this and carry on with
// the ids it captures.
QString windowId(WId id) {
    return u"0x"_s + QString::number(id, 16);
}

// One property as xprop prints it, after the "=" (or the "#" of a window id).
QString xprop(WId window, const QString &name) {
    const QString line = run(u"xprop"_s, {u"-id"_s, windowId(window), name}).trimmed();
    const qsizetype is = line.indexOf(u" = "_s);
    if (is >= 0)
        return line.mid(is + 3);
    const qsizetype id = line.indexOf(u"window id # "_s);
    return id < 0 ? QString() : line.mid(id + 12);
}

// Takes the quotes off a string property. An unquoted value gives a null string, which cannot
// equal the captions expected below.
QString quoted(const QString &value) {
    return value.startsWith(u'"') && value.endsWith(u'"') ? value.mid(1, value.size() - 2)
                                                          : QString();
}

// A window's rectangle by xwininfo: absolute position and size.
QRect serverGeometry(const QString &window) {
    const QString info = run(u"xwininfo"_s, {u"-id"_s, window});
    // The sign is accepted because a window can lie left of or above the screen's origin. A label
    // that is not found gives -1.
    const auto number = [&](const QString &label) {
        const QRegularExpressionMatch m =
            QRegularExpression(QRegularExpression::escape(label) + u":\\s*(-?\\d+)"_s).match(info);
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    };
    return {number(u"Absolute upper-left X"_s), number(u"Absolute upper-left Y"_s),
            number(u"Width"_s), number(u"Height"_s)};
}

// The outer frame: the window manager's window that holds the client, the
// child of the root on the way up from it.
QRect outerFrame(WId client) {
    QString window = windowId(client);
    // With one frame around the client this takes two rounds: the first finds the frame as parent,
    // the second finds the root above the frame and measures the frame. A client without a frame
    // is measured itself in the first round. The limit of ten ends the climb with a null
    // rectangle.
    for (int depth = 0; depth < 10; ++depth) {
        const QString tree = run(u"xwininfo"_s, {u"-children"_s, u"-id"_s, window});
        const QRegularExpressionMatch root =
            QRegularExpression(u"Root window id: (0x[0-9a-f]+)"_s).match(tree);
        const QRegularExpressionMatch parent =
            QRegularExpression(u"Parent window id: (0x[0-9a-f]+)"_s).match(tree);
        if (!root.hasMatch() || !parent.hasMatch())
            return {};
        if (parent.captured(1) == root.captured(1))
            return serverGeometry(window);
        window = parent.captured(1);
    }
    return {};
}

QRect rootGeometry() {
    const QString info = run(u"xwininfo"_s, {u"-root"_s});
    // Width and height stand on neighbouring lines of the output; \s* crosses the line break
    // between them.
    const QRegularExpressionMatch m =
        QRegularExpression(u"Width:\\s*(\\d+)\\s*Height:\\s*(\\d+)"_s).match(info);
    return m.hasMatch() ? QRect(0, 0, m.captured(1).toInt(), m.captured(2).toInt()) : QRect();
}

// Framed by the manager: the client has been given a parent below the root.
bool framed(QWidget *window) {
    return outerFrame(window->winId()).size() != window->size() * window->devicePixelRatioF();
}

// How far, in device pixels, a frame may lie from where it belongs: at a
// fractional scale the window is placed on logical pixels, which reach only
// two of every three device pixels at 144 dpi.
int slack(QWidget *window) {
    return window->devicePixelRatioF() == 1.0 ? 0 : 1;
}

bool near(QPoint a, QPoint b, int slack) {
    return qAbs(a.x() - b.x()) <= slack && qAbs(a.y() - b.y()) <= slack;
}

} // namespace

class TestWindowManager : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void mainWindowCentredOnDesktop();
    void informationWindowCentredOnMainWindow_data();
    void informationWindowCentredOnMainWindow();
    void captionsAndWindowManagerHints_data();
    void captionsAndWindowManagerHints();
    void noTaskbarButtonOnEveryShow();

private:
    QWidget *show(const QString &command);

    // The tests put no files here; its path serves as the program folder. Declared before main_,
    // so the directory goes after the window does.
    QTemporaryDir course_;
    std::unique_ptr<TForm1> main_;
};

void TestWindowManager::initTestCase() {
    // A skip in initTestCase skips all the test functions, so on other platforms none of them asks
    // for an X window.
    if (QGuiApplication::platformName() != u"xcb")
        QSKIP("needs an X server with a window manager");
    EnsureLayoutFace();
}

void TestWindowManager::init() {
    main_ = std::make_unique<TForm1>((course_.path() + u'/').toStdU16String());
    // Form1 must be set first: the next statement passes it on and reads the program folder from
    // it.
    Form1 = main_.get();
    CreateInformationWindows(
        Form1, ReadCourseTexts(QString::fromStdU16String(Form1->programFolder())).texts);
    main_->show();
    QVERIFY(QTest::qWaitForWindowExposed(main_.get()));
    // The manager is another process, so its frame is polled for separately; measuring too early
    // would take the bare client for the frame.
    QTRY_VERIFY(framed(main_.get()));
}

void TestWindowManager::cleanup() {
    main_.reset();
}

// Opens an information window through the main window's action of that object name and returns it
// once exposed and framed. On a timeout it returns null, which the callers turn into a failure
// with QVERIFY.
QWidget *TestWindowManager::show(const QString &command) {
    // Built on each call, because the form pointers are only good after init has created the
    // windows.
    const QHash<QString, QWidget *> shown = {
        {u"N9"_s, Form4}, {u"N6"_s, Form7}, {u"N7"_s, Form3}, {u"N8"_s, Form5}};
    QWidget *window = shown.value(command);
    main_->findChild<QAction *>(command)->trigger();
    const bool ready = window && QTest::qWaitForWindowExposed(window) &&
                       QTest::qWaitFor([window] { return framed(window); });
    return ready ? window : nullptr;
}

// At the screen's scale (cmake registers the test at 96 and 144 dpi), all in
// the device pixels the X server counts.
void TestWindowManager::mainWindowCentredOnDesktop() {
    const QRect frame = outerFrame(main_->winId());
    const QRect desktop = rootGeometry();
    QVERIFY(frame.height() > main_->height() * main_->devicePixelRatioF()); // a title bar
    const QPoint centred = CenteredFramePosition(desktop, frame.size(), desktop);
    QVERIFY2(near(frame.topLeft(), centred, slack(main_.get())),
             qPrintable(u"frame at %1,%2, centred at %3,%4"_s.arg(frame.left())
                            .arg(frame.top())
                            .arg(centred.x())
                            .arg(centred.y())));
}

void TestWindowManager::informationWindowCentredOnMainWindow_data() {
    QTest::addColumn<QString>("command");
    QTest::newRow("Form4, the tallest") << u"N9"_s;
    QTest::newRow("Form7, the widest") << u"N6"_s;
}

void TestWindowManager::informationWindowCentredOnMainWindow() {
    QFETCH(QString, command);
    // Off the centre of the desktop, so that centring on the desktop cannot pass.
    const QRect before = outerFrame(main_->winId());
    const QPoint by(60, 50);
    main_->move(main_->pos() - by);
    QTRY_VERIFY(near(outerFrame(main_->winId()).topLeft(),
                     before.topLeft() - by * main_->devicePixelRatioF(), slack(main_.get())));
    QWidget *window = show(command);
    QVERIFY(window);
    const QRect owner = outerFrame(main_->winId());
    const QRect frame = outerFrame(window->winId());
    QVERIFY(frame.height() > window->height() * window->devicePixelRatioF());
    const QPoint centred = CenteredFramePosition(owner, frame.size(), rootGeometry());
    QVERIFY2(near(frame.topLeft(), centred, slack(window)),
             qPrintable(u"frame at %1,%2, centred at %3,%4"_s.arg(frame.left())
                            .arg(frame.top())
                            .arg(centred.x())
                            .arg(centred.y())));
}

void TestWindowManager::captionsAndWindowManagerHints_data() {
    QTest::addColumn<QString>("command"); // empty: the main window
    QTest::addColumn<QString>("caption");
    QTest::newRow("main window")
        << QString()
        << u"Лексария. Часть 3. Электричество и магнетизм. Физический лабораторный практикум"_s;
    QTest::newRow("Form4") << u"N9"_s << u"Программные требования"_s;
    QTest::newRow("Form7") << u"N6"_s << u"Рецензенты"_s;
    QTest::newRow("Form3") << u"N7"_s << u"Дизайн и программное обеспечение"_s;
    QTest::newRow("Form5") << u"N8"_s << u"Контакт"_s;
}

void TestWindowManager::captionsAndWindowManagerHints() {
    QFETCH(QString, command);
    QFETCH(QString, caption);
    QWidget *window = command.isEmpty() ? main_.get() : show(command);
    QVERIFY(window);
    const WId id = window->winId();
    QCOMPARE(quoted(xprop(id, u"WM_NAME"_s)), caption);
    QCOMPARE(quoted(xprop(id, u"_NET_WM_NAME"_s)), caption);

    const QStringList allowed = xprop(id, u"_NET_WM_ALLOWED_ACTIONS"_s).split(u", "_s);
    QVERIFY(allowed.contains(u"_NET_WM_ACTION_CLOSE"_s));
    QVERIFY(allowed.contains(u"_NET_WM_ACTION_MOVE"_s));
    const bool dialog = !command.isEmpty();
    QCOMPARE(allowed.contains(u"_NET_WM_ACTION_RESIZE"_s), !dialog);
    QCOMPARE(allowed.contains(u"_NET_WM_ACTION_MAXIMIZE_HORZ"_s), !dialog);
    // Minimising an owned window minimises its owner with it.
    QCOMPARE(allowed.contains(u"_NET_WM_ACTION_MINIMIZE"_s), !dialog);
    // One taskbar button, the main window's.
    const QStringList state = xprop(id, u"_NET_WM_STATE"_s).split(u", "_s);
    QCOMPARE(state.contains(u"_NET_WM_STATE_SKIP_TASKBAR"_s), dialog);
    if (!dialog)
        return;
    // In front of its owner.
    QCOMPARE(xprop(id, u"WM_TRANSIENT_FOR"_s), windowId(main_->winId()));
    // Shown, it has the keyboard, so that Escape closes it.
    QTRY_COMPARE(QApplication::activeWindow(), window);
    QTest::keyClick(window, Qt::Key_Escape);
    QTRY_VERIFY(!window->isVisible());
    // The Motif hints of a fixed dialog: move and close only; a title,
    // border and system menu without resize handles, minimise or maximise.
    const QStringList motif = xprop(id, u"_MOTIF_WM_HINTS"_s).split(u", "_s);
    QCOMPARE(motif.size(), 5);
    QCOMPARE(motif.at(1).toUInt(nullptr, 16), 4u | 32u);
    QCOMPARE(motif.at(2).toUInt(nullptr, 16), 2u | 8u | 16u);
}

// The window manager drops a window's state when it is hidden: closed and
// shown again, the window still has no taskbar button.
void TestWindowManager::noTaskbarButtonOnEveryShow() {
    QWidget *window = show(u"N8"_s);
    QVERIFY(window);
    window->close();
    QTRY_VERIFY(!run(u"xprop"_s, {u"-id"_s, windowId(window->winId()), u"WM_STATE"_s})
                     .contains(u"Normal"_s)); // withdrawn by the window manager
    QVERIFY(show(u"N8"_s) == window);
    QTRY_VERIFY(
        xprop(window->winId(), u"_NET_WM_STATE"_s).contains(u"_NET_WM_STATE_SKIP_TASKBAR"_s));
}

QTEST_MAIN(TestWindowManager)
#include "tst_window_manager.moc"
