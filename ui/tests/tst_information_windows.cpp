// SPDX-License-Identifier: AGPL-3.0-or-later
#include "ui/face.h"
#include "ui/information_windows.h"
#include "ui/main_window.h"
#include "ui/window_placement.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontInfo>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <memory>

using namespace Qt::StringLiterals;

// Drives the four information windows through the main window's menu actions and checks their
// placement, texts, fonts and label sizes. Before each test init() builds a new main window, sets
// the global Form1 and has CreateInformationWindows() make the others as its children, reached
// through Form3, Form4, Form5 and Form7. Actions are found by object name and mapped to their
// window by windowFor(). The tests share one empty course folder, so they see placeholder texts,
// except courseTextsFile(), which builds its own folder and main window. Label sizes are only
// valid after a window's first show, so the measuring tests show it first.
class TestInformationWindows : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void commandShowsOneWindow_data();
    void commandShowsOneWindow();
    void closeHidesAndKeepsPlace_data();
    void closeHidesAndKeepsPlace();
    void severalOpenAndMainWindowUsable();
    void closingMainWindowClosesAll();
    void firstShowPlacement_data();
    void firstShowPlacement();
    void textsWhereSpacingMatters();
    void courseTextsFile_data();
    void courseTextsFile();
    void labelBoxes_data();
    void labelBoxes();
    void labelFontAndColour_data();
    void labelFontAndColour();
    void noTextClipped_data();
    void noTextClipped();

private:
    QAction *command(const QString &name) const;
    QWidget *windowFor(const QString &name) const;

    QTemporaryDir course_;
    // Owns the information windows too, as their parent: resetting it destroys them all.
    std::unique_ptr<TForm1> main_;
};

void TestInformationWindows::initTestCase() {
    // As the program starts: the face put in place on the fonts' own thread,
    // which the windows below must then be drawn in.
    FontsAhead fonts;
    // QTEST_MAIN has already made the application by the time this runs. The wait must come before
    // any window is built, or labels could be measured in another face.
    fonts.applicationMade();
    fonts.waitForFace();
    // QFontInfo names the face the system really resolved, whereas QFont would just repeat the
    // requested "Tahoma". The list holds the faces accepted in its place; with any other the test
    // case stops here, before the pixel checks.
    const QString family = QFontInfo(QFont(u"Tahoma"_s)).family();
    const QStringList fitting{u"Tahoma"_s, u"Nimbus Sans"_s, u"Liberation Sans"_s,
                              u"DejaVu Sans Condensed"_s, u"DejaVu Sans"_s};
    QVERIFY2(fitting.contains(family), qPrintable(family));
}

// Form1 is set before the information windows are made, and they are made before the main window
// is shown. The folder is passed with a slash at its end.
void TestInformationWindows::init() {
    main_ = std::make_unique<TForm1>((course_.path() + u'/').toStdU16String());
    Form1 = main_.get();
    CreateInformationWindows(Form1, ReadCourseTexts(course_.path()).texts);
    main_->show();
    QVERIFY(QTest::qWaitForWindowExposed(main_.get()));
}

// Destroying the main window must leave all four globals null, so that no test can reach a window
// of the one before it.
void TestInformationWindows::cleanup() {
    main_.reset();
    QVERIFY(!Form3 && !Form4 && !Form5 && !Form7);
}

QAction *TestInformationWindows::command(const QString &name) const {
    return main_->findChild<QAction *>(name);
}

// Any name other than N9, N6 and N7 gives Form5, so N8 needs no line of its own.
QWidget *TestInformationWindows::windowFor(const QString &name) const {
    if (name == u"N9")
        return Form4;
    if (name == u"N6")
        return Form7;
    if (name == u"N7")
        return Form3;
    return Form5;
}

// client is the size inside the frame, which is what QWidget::size() returns.
void TestInformationWindows::commandShowsOneWindow_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QSize>("client");
    QTest::newRow("О программе") << u"N9"_s << u"Программные требования"_s << QSize(290, 334);
    QTest::newRow("Рецензенты") << u"N6"_s << u"Рецензенты"_s << QSize(462, 106);
    QTest::newRow("Дизайн и программное обеспечение")
        << u"N7"_s << u"Дизайн и программное обеспечение"_s << QSize(222, 133);
    QTest::newRow("Контакт") << u"N8"_s << u"Контакт"_s << QSize(258, 140);
}

void TestInformationWindows::commandShowsOneWindow() {
    QFETCH(QString, action);
    QFETCH(QString, caption);
    QFETCH(QSize, client);
    QWidget *window = windowFor(action);
    // The window exists from init() on but stays hidden until its command is triggered.
    QVERIFY(window && !window->isVisible());

    command(action)->trigger();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QCOMPARE(window->windowTitle(), caption);
    QCOMPARE(window->size(), client);
    QCOMPARE(window->minimumSize(), window->maximumSize()); // not resizable
    QCOMPARE(window->parentWidget(), main_.get());          // owned by the main window
    QVERIFY(
        !(window->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QVERIFY(window->windowFlags() & Qt::WindowCloseButtonHint);

    // A second command brings the same window to the front; no copy is made.
    main_->activateWindow();
    // The main window was activated just before, so the command meets a window that is already
    // open but not in front.
    command(action)->trigger();
    QVERIFY(window->isVisible());
    // Each comparison adds 1 or 0, so only visible windows with this caption count. A second copy
    // would make it 2.
    int withCaption = 0;
    for (QWidget *w : QApplication::topLevelWidgets())
        withCaption += w->isVisible() && w->windowTitle() == caption;
    QCOMPARE(withCaption, 1);
}

void TestInformationWindows::closeHidesAndKeepsPlace_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("close button") << u"close"_s;
    QTest::newRow("Escape") << u"escape"_s;
}

void TestInformationWindows::closeHidesAndKeepsPlace() {
    QFETCH(QString, how);
    command(u"N6"_s)->trigger();
    QVERIFY(QTest::qWaitForWindowExposed(Form7));
    const QString text = Form7->Label1->text();
    // Moved away from where the first show put it, so that centring it again on the second show
    // would be noticed.
    Form7->move(Form7->pos() + QPoint(37, 21));
    const QPoint moved = Form7->pos();

    // Both ways must end the same: close() returns true when the window accepts, and Escape has to
    // lead to hiding as well.
    if (how == u"close")
        QVERIFY(Form7->close());
    else
        QTest::keyClick(Form7, Qt::Key_Escape);
    QVERIFY(!Form7->isVisible());
    QVERIFY(Form7); // hidden, not destroyed

    command(u"N6"_s)->trigger();
    QVERIFY(QTest::qWaitForWindowExposed(Form7));
    // Placement is for the first show only; later shows keep the user's position and the same
    // texts.
    QCOMPARE(Form7->pos(), moved);
    QCOMPARE(Form7->Label1->text(), text);
}

void TestInformationWindows::severalOpenAndMainWindowUsable() {
    for (const QString &name : {u"N9"_s, u"N6"_s, u"N7"_s, u"N8"_s})
        command(name)->trigger();
    // The casts give the list a single element type; pointers to four different classes could not
    // be deduced as one.
    for (QWidget *w : {static_cast<QWidget *>(Form3), static_cast<QWidget *>(Form4),
                       static_cast<QWidget *>(Form5), static_cast<QWidget *>(Form7)})
        QVERIFY(w->isVisible());
    // Modeless: the main window takes input while they are open.
    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY(main_->isEnabled());
}

void TestInformationWindows::closingMainWindowClosesAll() {
    command(u"N8"_s)->trigger();
    command(u"N9"_s)->trigger();
    QVERIFY(Form5->isVisible() && Form4->isVisible());
    // The information windows are open at this point, so closing the main window has to take them
    // along: a single one left visible would keep the program running.
    QVERIFY(main_->close());
    // With no window left the event loop ends and the program with it.
    for (const QWindow *w : QGuiApplication::topLevelWindows())
        QVERIFY(!w->isVisible());
}

// The expected point is the owner's corner plus half the difference in size, then held to the
// desktop's left and top edges. First row: x = 100 + (745 - 300) / 2 = 322, with the half pixel
// dropped, and y = 100 + (600 - 360) / 2 = 220.
void TestInformationWindows::firstShowPlacement_data() {
    QTest::addColumn<QRect>("owner");
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<QRect>("desktop");
    QTest::addColumn<QPoint>("expected");
    const QRect desktop(0, 0, 1920, 1080);
    QTest::newRow("centred on the owner")
        << QRect(100, 100, 745, 600) << QSize(300, 360) << desktop << QPoint(322, 220);
    QTest::newRow("owner near the top-left corner: clamped")
        << QRect(-50, -40, 200, 150) << QSize(300, 360) << desktop << QPoint(0, 0);
    // x = -200 + (400 - 480) / 2 = -240, raised to 0; y = 300 + (400 - 130) / 2 = 435 stays as it
    // is.
    QTest::newRow("left clamp only")
        << QRect(-200, 300, 400, 400) << QSize(480, 130) << desktop << QPoint(0, 435);
    // x = -1500 + (300 - 480) / 2 = -1590 is kept, because this desktop begins at -1920. The clamp
    // has to use the desktop's own left edge and not 0.
    QTest::newRow("desktop starting left of the primary screen")
        << QRect(-1500, 10, 300, 200) << QSize(480, 130) << QRect(-1920, 0, 3840, 1080)
        << QPoint(-1590, 45);
    QTest::newRow("main window centred on the desktop")
        << desktop << QSize(745, 600) << desktop << QPoint(587, 240);
    // Centring would give (-40, -60). The clamp to the top-left corner keeps the caption in reach,
    // and the window runs over on the right and at the bottom.
    QTest::newRow("window larger than the desktop")
        << desktop << QSize(2000, 1200) << desktop << QPoint(0, 0);
}

// Tests the calculation alone: no window is moved, so the result doesn't depend on the real
// screen.
void TestInformationWindows::firstShowPlacement() {
    QFETCH(QRect, owner);
    QFETCH(QSize, frame);
    QFETCH(QRect, desktop);
    QFETCH(QPoint, expected);
    QCOMPARE(CenteredFramePosition(owner, frame, desktop), expected);
}

void TestInformationWindows::textsWhereSpacingMatters() {
    // The run of five spaces and the space at the end belong to the text; trimming or simplifying
    // white space would break this.
    QCOMPARE(Form4->Label1->text(),
             u"Для работы программы необходимы     Adobe Reader, технология Java "_s);
    QCOMPARE(Form4->Label4->text(), u"Для увеличения (уменьшения)  размера шрифта текста в окне "
                                    u"вывода выберите одно из действий:"_s);
    QVERIFY(Form3->Label1->text().startsWith(u"Разработчик: "_s));
    const QString contact = Form5->Label1->text();
    // count() also counts overlapping matches, so one run of twelve spaces would give 2 as well.
    // Only together with the next check, which rules out twelve in a row, does it prove two
    // separate runs of eleven.
    QCOMPARE(contact.count(u"           "_s), 2); // two runs of eleven spaces
    QVERIFY(!contact.contains(QString(12, u' ')));
    QVERIFY(contact.contains(u"тел. "_s));
    QVERIFY(!Form7->Label1->text().isEmpty() && !Form7->Label2->text().isEmpty());
}

namespace {

// These four texts meet the rules the reader checks, so a file made of them is Good. Each bad row
// below departs from them in a stated way.
const QString kDeveloper =
    u"Разработчик: доцент кафедры общей физики канд. физ.-мат. наук А. Б. Иванова"_s;
// Has two runs of exactly eleven spaces, the spacing a contact must have to be taken from the
// file.
const QString kContact = u"БГУ, физфак           кафедра общей физики           тел. 209-51-00"_s;
const QString kReviewer1 = u"Кафедра физики БНТУ, профессор В. Г. Петров"_s;
const QString kReviewer2 = u"Кафедра физики твёрдого тела ГГУ, доцент Д. Е. Сидоров"_s;

// Builds the file with different freedom for each field. developer and contact are put between
// quotes here, reviewer1 goes in raw, so the caller brings the quotes or passes a bare number, and
// reviewer2Field is the whole member, so that its name can be misspelt too.
QByteArray textsJson(const QString &developer, const QString &contact,
                     const QString &reviewer1 = kReviewer1,
                     const QString &reviewer2Field = u"\"reviewer2\": \"%1\""_s.arg(kReviewer2)) {
    // arg() with several strings replaces all the markers in one pass, so a percent sign within a
    // text is not taken for a marker.
    return u"{\"_about\": \"тексты курса\", \"developer\": \"%1\", \"contact\": \"%2\", "
           u"\"reviewer1\": %3, %4}"_s.arg(developer, contact, reviewer1, reviewer2Field)
               .toUtf8();
}

} // namespace

// Each row gives the file, the state it must be read as and the fields that survive. A fault in
// one field costs only that field, while a file that can't be read or parsed as an object costs
// all four.
void TestInformationWindows::courseTextsFile_data() {
    using State = CourseTextsFile::State;
    QTest::addColumn<QByteArray>("file"); // "-" none, "/" a folder in its place
    // Carried as int, so the enum needs no metatype declaration.
    QTest::addColumn<int>("state");
    QTest::addColumn<QStringList>("fromFile"); // the fields the windows take from the file
    const QString reviewer1 = u"\"%1\""_s.arg(kReviewer1);
    const QStringList all{u"developer"_s, u"contact"_s, u"reviewer1"_s, u"reviewer2"_s};

    QTest::newRow("no file: placeholders")
        << QByteArray("-") << int(State::Absent) << QStringList();
    QTest::newRow("the course's texts")
        << textsJson(kDeveloper, kContact, reviewer1) << int(State::Good) << all;
    // Only one run of eleven spaces is left, so the contact falls back and the other three are
    // still taken.
    QTest::newRow("contact with one break")
        << textsJson(kDeveloper, u"БГУ, физфак кафедра общей физики           тел. 209-51-00"_s,
                     reviewer1)
        << int(State::BadFields) << QStringList{u"developer"_s, u"reviewer1"_s, u"reviewer2"_s};
    // Adds one space after the first part, which makes the first run twelve long instead of
    // eleven.
    QTest::newRow("contact with a longer run")
        << textsJson(kDeveloper, QString(kContact).replace(u"физфак "_s, u"физфак  "_s), reviewer1)
        << int(State::BadFields) << QStringList{u"developer"_s, u"reviewer1"_s, u"reviewer2"_s};
    QTest::newRow("developer without its opening")
        << textsJson(u"А. Б. Иванова"_s, kContact, reviewer1) << int(State::BadFields)
        << QStringList{u"contact"_s, u"reviewer1"_s, u"reviewer2"_s};
    // Three faults at once: the escaped \n becomes a real line break once the JSON is decoded, 17
    // is not a string, and the misspelt name leaves reviewer2 without a value. Only the contact is
    // left to take.
    QTest::newRow("a line break, a number and a misspelt field")
        << textsJson(u"Разработчик: доцент\\nА. Б. Иванова"_s, kContact, u"17"_s,
                     u"\"reviewr2\": \"%1\""_s.arg(kReviewer2))
        << int(State::BadFields) << QStringList{u"contact"_s};
    // Placeholders handed back as the course's own texts are refused in all four fields, so an
    // example file that was never filled in is reported and not taken as Good.
    const CourseTexts example = PlaceholderCourseTexts();
    QTest::newRow("the example copied unchanged")
        << textsJson(example.developer, example.contact, u"\"%1\""_s.arg(example.reviewer1),
                     u"\"reviewer2\": \"%1\""_s.arg(example.reviewer2))
        << int(State::BadFields) << QStringList();
    QTest::newRow("not JSON") << QByteArray("developer = Иванова\n") << int(State::Damaged)
                              << QStringList();
    // This is valid JSON, but the top level must be an object, so it counts as Damaged like text
    // that doesn't parse.
    QTest::newRow("an array") << QByteArray("[\"Разработчик: А. Б. Иванова\"]")
                              << int(State::Damaged) << QStringList();
    QTest::newRow("a folder in its place")
        << QByteArray("/") << int(State::Unreadable) << QStringList();
}

// The windows show the texts file beside the course; what is wrong in it falls
// back to the placeholders and is named, and the program starts either way.
void TestInformationWindows::courseTextsFile() {
    QFETCH(QByteArray, file);
    QFETCH(int, state);
    QFETCH(QStringList, fromFile);
    QTemporaryDir course;
    const QString path = QDir(course.path()).filePath(u"course-texts.json"_s);
    if (file == "/") {
        QVERIFY(QDir().mkpath(path));
    } else if (file != "-") {
        // The QFile lives only in this block: its destructor closes it and writes out the buffer
        // before the texts are read below.
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly) && out.write(file) == file.size());
    }

    // Assigning alone would build the new main window while the old one still existed. The reset
    // first takes down the old one together with its information windows.
    main_.reset();
    main_ = std::make_unique<TForm1>((course.path() + u'/').toStdU16String());
    Form1 = main_.get();
    // The folder is asked back from the window and not taken from course, so the path is tested as
    // it comes through the main window.
    const CourseTextsFile read = ReadCourseTexts(QString::fromStdU16String(Form1->programFolder()));
    CreateInformationWindows(Form1, read.texts);
    QCOMPARE(int(read.state), state);
    // A missing file is no fault: the placeholders are used and no problem is listed. Every other
    // state except Good must name at least one.
    const bool faulty =
        state != int(CourseTextsFile::State::Absent) && state != int(CourseTextsFile::State::Good);
    QCOMPARE(read.problems.isEmpty(), !faulty);

    // N9 is left out because its window shows none of the four course texts.
    for (const QString &name : {u"N7"_s, u"N8"_s, u"N6"_s})
        command(name)->trigger();
    const CourseTexts placeholders = PlaceholderCourseTexts();
    // Pairs each field with the label that shows it, the text expected from a file and the text it
    // falls back to.
    const struct {
        QString key;
        QLabel *label;
        QString text, placeholder;
    } shown[] = {
        {u"developer"_s, Form3->Label1, kDeveloper, placeholders.developer},
        {u"contact"_s, Form5->Label1, kContact, placeholders.contact},
        {u"reviewer1"_s, Form7->Label1, kReviewer1, placeholders.reviewer1},
        {u"reviewer2"_s, Form7->Label2, kReviewer2, placeholders.reviewer2},
    };
    for (const auto &field : shown) {
        QVERIFY2(field.label->isVisible(), qPrintable(field.key));
        QCOMPARE(field.label->text(),
                 fromFile.contains(field.key) ? field.text : field.placeholder);
    }
    // The bracket sets the placeholder apart from kDeveloper, so the comparison above can tell a
    // text from the file from a fallback.
    QVERIFY(placeholders.developer.startsWith(u"Разработчик: ["_s));
}

void TestInformationWindows::labelBoxes_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QSize>("box");
    QTest::addColumn<int>("line");  // pixels per line
    QTest::addColumn<int>("lines"); // 0: as many as the course's text needs
    QTest::addColumn<bool>("widthFromText");
    // A line is as high as the face's Windows ascent plus descent: 13, 14, 16,
    // 17 and 18 pixels at character heights 11 to 15.
    const auto row = [](const char *name, const QString &window, const QString &label, QSize box,
                        int line, int lines, bool widthFromText) {
        QTest::newRow(name) << window << label << box << line << lines << widthFromText;
    };
    // With widthFromText the width may differ by 5 %: for 174 that is up to 8 pixels either way.
    // The other rows must match exactly.
    row("Form4 Label2, 14 px, one line", u"Form4"_s, u"Label2"_s, {174, 17}, 17, 1, true);
    row("Form4 Label3, 14 px, wrapped", u"Form4"_s, u"Label3"_s, {216, 17}, 17, 1, false);
    row("Form4 Label1, 14 px, fixed box", u"Form4"_s, u"Label1"_s, {241, 50}, 17, 2, false);
    row("Form4 Label4, 12 px, fixed box", u"Form4"_s, u"Label4"_s, {241, 42}, 14, 3, false);
    row("Form4 Label6, 12 px, one line", u"Form4"_s, u"Label6"_s, {166, 14}, 14, 1, true);
    row("Form4 Label5, 12 px, one line", u"Form4"_s, u"Label5"_s, {256, 14}, 14, 1, true);
    row("Form4 Label7, 12 px, one line", u"Form4"_s, u"Label7"_s, {248, 14}, 14, 1, true);
    row("Form3 Label1, 13 px, wrapped", u"Form3"_s, u"Label1"_s, {137, 0}, 16, 0, false);
    row("Form5 Label1, 15 px, wrapped", u"Form5"_s, u"Label1"_s, {150, 0}, 18, 0, false);
    row("Form7 Label1, 11 px, wrapped", u"Form7"_s, u"Label1"_s, {371, 0}, 13, 0, false);
    row("Form7 Label2, 11 px, wrapped", u"Form7"_s, u"Label2"_s, {426, 0}, 13, 0, false);
}

void TestInformationWindows::labelBoxes() {
    QFETCH(QString, window);
    QFETCH(QString, label);
    QFETCH(QSize, box);
    QFETCH(int, line);
    QFETCH(int, lines);
    QFETCH(bool, widthFromText);
    // The information windows are direct children of the main window, found by object name. A
    // missing window gives a null label, so the one check below covers both.
    QWidget *w = main_->findChild<QWidget *>(window, Qt::FindDirectChildrenOnly);
    QLabel *l = w ? w->findChild<QLabel *>(label) : nullptr;
    QVERIFY(l);
    // The boxes are sized to the text when the window is first shown.
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    // The height must be a whole number of lines: 48 at 16 per line gives 3, which then serves for
    // the ink check below, while 50 would fail.
    if (lines == 0) { // the course's text, in lines of the stated height
        QVERIFY2(l->height() >= line && l->height() % line == 0,
                 qPrintable(QString::number(l->height())));
        lines = l->height() / line;
    } else {
        QCOMPARE(l->height(), box.height());
    }
    // A box sized to its text is as wide as the face draws it: the Tahoma
    // twin's Cyrillic runs up to 5 % narrower than the face the layout was
    // drawn with.
    if (widthFromText)
        QVERIFY2(qAbs(l->width() - box.width()) * 100 <= box.width() * 5,
                 qPrintable(QString::number(l->width())));
    else
        QCOMPARE(l->width(), box.width());

    // The text is drawn on those lines: ink in the top half of the first line,
    // and in the bottom half of the last.
    const QImage shot = l->grab().toImage();
    // Taken from the label's own palette, so the search for ink works for blue, dark red and black
    // text alike.
    const QColor ink = l->palette().color(l->foregroundRole());
    int firstInk = -1;
    int lastInk = -1;
    // Goes through the rows from the top: firstInk is set once, at the first row with ink, and
    // lastInk is overwritten until the last. Both stay -1 when nothing is drawn, which fails the
    // first check.
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            // Adds up the differences of the three channels, so that smoothed edges count only
            // when close to the text colour. For blue on white, a half-blended pixel differs by
            // about 255 and is passed over.
            if (qAbs(c.red() - ink.red()) + qAbs(c.green() - ink.green()) +
                    qAbs(c.blue() - ink.blue()) <
                200) {
                lastInk = y;
                if (firstInk < 0)
                    firstInk = y;
            }
        }
    }
    QVERIFY2(firstInk >= 0 && firstInk < line / 2, qPrintable(QString::number(firstInk)));
    // For 2 lines of 17 the last ink must lie in rows 25 to 33. Less means that the text took
    // fewer lines or was cut off, more that it ran past them.
    QVERIFY2(lastInk >= (lines - 1) * line + line / 2 && lastInk < lines * line,
             qPrintable(QString::number(lastInk)));
}

void TestInformationWindows::labelFontAndColour_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("pixels");
    QTest::addColumn<QColor>("colour");
    const QColor blue(0, 0, 255);
    // This label is expected to follow the application's palette, so the colour is looked up and
    // not written as a constant.
    const QColor windowText = QApplication::palette().color(QPalette::WindowText);
    QTest::newRow("Form4 Label2") << u"Form4"_s << u"Label2"_s << 14 << blue;
    QTest::newRow("Form4 Label1") << u"Form4"_s << u"Label1"_s << 14 << blue;
    QTest::newRow("Form4 Label7") << u"Form4"_s << u"Label7"_s << 12 << blue;
    QTest::newRow("Form3 Label1") << u"Form3"_s << u"Label1"_s << 13 << QColor(0, 0, 0);
    QTest::newRow("Form5 Label1") << u"Form5"_s << u"Label1"_s << 15 << QColor(128, 0, 0);
    QTest::newRow("Form7 Label2") << u"Form7"_s << u"Label2"_s << 11 << windowText;
}

void TestInformationWindows::labelFontAndColour() {
    QFETCH(QString, window);
    QFETCH(QString, label);
    QFETCH(int, pixels);
    QFETCH(QColor, colour);
    QWidget *w = main_->findChild<QWidget *>(window, Qt::FindDirectChildrenOnly);
    const QLabel *l = w ? w->findChild<QLabel *>(label) : nullptr;
    QVERIFY(l);
    // pixelSize() is -1 for a font set in points, so this also proves that the size was given in
    // pixels and doesn't vary with the screen's resolution.
    QCOMPARE(l->font().pixelSize(), pixels);
    // The colour the label draws its text in.
    QCOMPARE(l->palette().color(l->foregroundRole()), colour);
}

void TestInformationWindows::noTextClipped_data() {
    QTest::addColumn<QString>("window");
    QTest::newRow("Form3") << u"Form3"_s;
    QTest::newRow("Form4") << u"Form4"_s;
    QTest::newRow("Form5") << u"Form5"_s;
    QTest::newRow("Form7") << u"Form7"_s;
}

// Goes through all labels of a window, including those without a row in labelBoxes_data(), so a
// label added later is covered too.
void TestInformationWindows::noTextClipped() {
    QFETCH(QString, window);
    QWidget *w = main_->findChild<QWidget *>(window, Qt::FindDirectChildrenOnly);
    QVERIFY(w);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    const QList<QLabel *> labels = w->findChildren<QLabel *>();
    QVERIFY(!labels.isEmpty());
    for (const QLabel *label : labels) {
        const QByteArray name = (window + u'.' + label->objectName()).toUtf8();
        // geometry() is in the coordinates of the label's parent, so the comparison holds for
        // labels placed directly on the window.
        QVERIFY2(w->rect().contains(label->geometry()), name);
        if (label->text().isEmpty())
            continue; // the picture
        // A wrapped text is measured at the width the label now has, since its height depends on
        // it. A single line has a fixed height, but it can also be too wide, which is why only
        // those labels get the width check below.
        const int needed =
            label->wordWrap() ? label->heightForWidth(label->width()) : label->sizeHint().height();
        QVERIFY2(needed <= label->height(), name);
        if (!label->wordWrap())
            QVERIFY2(label->sizeHint().width() <= label->width(), name);
    }
}

// The test class is declared in this .cpp, so the moc output has to be included after it for its
// slots to be found and linked.
QTEST_MAIN(TestInformationWindows)
#include "tst_information_windows.moc"
