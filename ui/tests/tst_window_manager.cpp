// SPDX-License-Identifier: AGPL-3.0-or-later
// The windows as a window manager (openbox) shows them, read back from the X
// server with xprop and xwininfo: where their outer frames are, their
// captions, and what the manager allows to be done with them.

#include "ui/face.h"
#include "ui/information_windows.h"
#include "ui/main_window.h"
#include "ui/window_placement.h"

#include <QAction>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

QString run(const QString &program, const QStringList &arguments) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"LC_ALL"_s, u"C.UTF-8"_s);
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    process.waitForFinished();
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString windowId(WId id) {
    return u"0x"_s + QString::number(id, 16);
}

// One property as xprop prints it, after the "=".
QString xprop(WId window, const QString &name) {
    const QString line = run(u"xprop"_s, {u"-id"_s, windowId(window), name}).trimmed();
    const qsizetype is = line.indexOf(u" = "_s);
    return is < 0 ? QString() : line.mid(is + 3);
}

QString quoted(const QString &value) {
    return value.startsWith(u'"') && value.endsWith(u'"') ? value.mid(1, value.size() - 2)
                                                          : QString();
}

// A window's rectangle by xwininfo: absolute position and size.
QRect serverGeometry(const QString &window) {
    const QString info = run(u"xwininfo"_s, {u"-id"_s, window});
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
    const QRegularExpressionMatch m =
        QRegularExpression(u"Width:\\s*(\\d+)\\s*Height:\\s*(\\d+)"_s).match(info);
    return m.hasMatch() ? QRect(0, 0, m.captured(1).toInt(), m.captured(2).toInt()) : QRect();
}

// Framed by the manager: the client has been given a parent below the root.
bool framed(QWidget *window) {
    return outerFrame(window->winId()).size() != window->size();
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

private:
    QWidget *show(const QString &command);

    QTemporaryDir course_;
    std::unique_ptr<TForm1> main_;
};

void TestWindowManager::initTestCase() {
    if (QGuiApplication::platformName() != u"xcb")
        QSKIP("needs an X server with a window manager");
    EnsureLayoutFace();
}

void TestWindowManager::init() {
    main_ = std::make_unique<TForm1>((course_.path() + u'/').toStdU16String());
    Form1 = main_.get();
    CreateInformationWindows(
        Form1, ReadCourseTexts(QString::fromStdU16String(Form1->programFolder())).texts);
    main_->show();
    QVERIFY(QTest::qWaitForWindowExposed(main_.get()));
    QTRY_VERIFY(framed(main_.get()));
}

void TestWindowManager::cleanup() {
    main_.reset();
}

QWidget *TestWindowManager::show(const QString &command) {
    const QHash<QString, QWidget *> shown = {
        {u"N9"_s, Form4}, {u"N6"_s, Form7}, {u"N7"_s, Form3}, {u"N8"_s, Form5}};
    QWidget *window = shown.value(command);
    main_->findChild<QAction *>(command)->trigger();
    const bool ready = window && QTest::qWaitForWindowExposed(window) &&
                       QTest::qWaitFor([window] { return framed(window); });
    return ready ? window : nullptr;
}

void TestWindowManager::mainWindowCentredOnDesktop() {
    const QRect frame = outerFrame(main_->winId());
    const QRect desktop = rootGeometry();
    QVERIFY(frame.height() > main_->height()); // a title bar at least
    QCOMPARE(frame.topLeft(), CenteredFramePosition(desktop, frame.size(), desktop));
}

void TestWindowManager::informationWindowCentredOnMainWindow_data() {
    QTest::addColumn<QString>("command");
    QTest::newRow("Form4, the tallest") << u"N9"_s;
    QTest::newRow("Form7, the widest") << u"N6"_s;
}

void TestWindowManager::informationWindowCentredOnMainWindow() {
    QFETCH(QString, command);
    // Off the centre of the desktop, so that centring on the desktop cannot pass.
    main_->move(main_->pos() - QPoint(150, 120));
    QTRY_COMPARE(outerFrame(main_->winId()).topLeft(), main_->frameGeometry().topLeft());
    QWidget *window = show(command);
    QVERIFY(window);
    const QRect owner = outerFrame(main_->winId());
    const QRect frame = outerFrame(window->winId());
    QVERIFY(frame.height() > window->height());
    QCOMPARE(frame.topLeft(), CenteredFramePosition(owner, frame.size(), rootGeometry()));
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
    if (!dialog) {
        QVERIFY(allowed.contains(u"_NET_WM_ACTION_MINIMIZE"_s));
        return;
    }
    // The Motif hints of a fixed dialog: move and close only; a title,
    // border and system menu without resize handles, minimise or maximise.
    const QStringList motif = xprop(id, u"_MOTIF_WM_HINTS"_s).split(u", "_s);
    QCOMPARE(motif.size(), 5);
    QCOMPARE(motif.at(1).toUInt(nullptr, 16), 4u | 32u);
    QCOMPARE(motif.at(2).toUInt(nullptr, 16), 2u | 8u | 16u);
}

QTEST_MAIN(TestWindowManager)
#include "tst_window_manager.moc"
