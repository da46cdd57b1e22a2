// Grabs the viewer pane showing a location into a PNG, to look at by eye:
//   viewer_snapshot <location> <out.png> [width height [option...]]
// options: zoom:<steps> (negative zooms out), fit-page, page:<n> (1-based),
//          find:<words>, next (hit), select-all, dark, no-outline,
//          hover:<x>,<y> and click:<x>,<y> (points on the current page),
//          rotate:<quarter turns> (negative turns left), thumbnails,
//          password:<text> (typed into a protected document's field, then
//          "Открыть"), print:<copies> (all pages to a PDF file, grabbed
//          while the progress shows), wait:<ms> (after the last step,
//          default 1500)
//   viewer_snapshot --fixture <file.pdf>   writes the tests' sample document
//   viewer_snapshot --text-fixture <file.pdf>, --links-fixture <file.pdf>,
//                   --columns-fixture, --notes-fixture, --labels-fixture
//                                          the reading tests' documents

#include "viewer/testing/fixtures.h"

#include "viewer/page/page_view.h"
#include "viewer/viewer_pane.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

using namespace Qt::StringLiterals;

// Drives a viewer pane from the command line and saves what it looks like, or writes one of the
// sample PDF documents and exits. A snapshot run shows the pane, navigates, waits for a document
// or a message, applies the options from left to right, then prints a state line and grabs the
// image. Two signal spies on the pane carry the load result and are reused when a password is
// submitted. The exit code is 0 on success, 2 for too few arguments and 1 for other failures.
int main(int argc, char **argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The count must be exactly three, so a mode given without its file name falls through to the
    // usage text.
    if (args.size() == 3 && args[1] == u"--fixture"_s) {
        fixtures::PdfContent content;
        content.pages = 4;
        content.title = u"Изучение электростатического поля"_s;
        return fixtures::writePdf(args[2], content) ? 0 : 1;
    }
    if (args.size() == 3 && args[1] == u"--text-fixture"_s) {
        // The same words recur with Е and Ё and in different letter cases, which lets a search
        // over this document show how it treats such variants.
        const QList<QStringList> pages = {
            {u"Закон Ома для участка цепи"_s, u"Ohm's law holds for metals"_s,
             u"Емкость конденсатора измеряют мостом"_s},
            {u"Ёмкость зависит от площади пластин"_s, u"OHM and ohm are one word"_s,
             u"ЁМКОСТЬ батареи конденсаторов"_s},
        };
        return fixtures::writeTextPdf(args[2], pages) ? 0 : 1;
    }
    if (args.size() == 3 && args[1] == u"--links-fixture"_s)
        return fixtures::writeBytes(args[2], fixtures::pdfWithLinksAndOutline()) ? 0 : 1;
    if (args.size() == 3 && args[1] == u"--columns-fixture"_s)
        return fixtures::writeBytes(args[2], fixtures::twoColumnPdf()) ? 0 : 1;
    if (args.size() == 3 && args[1] == u"--notes-fixture"_s)
        return fixtures::writeBytes(args[2], fixtures::pdfWithNotes()) ? 0 : 1;
    if (args.size() == 3 && args[1] == u"--labels-fixture"_s)
        return fixtures::writeBytes(args[2], fixtures::pdfWithPageLabels()) ? 0 : 1;
    if (args.size() < 3) {
        QTextStream(stderr) << "usage: viewer_snapshot <location> <out.png> [width height "
                               "[zoom:<steps>|fit-page|page:<n>|wait:<ms>]...]\n";
        return 2;
    }
    viewer::ViewerPane pane;
    pane.setObjectName(u"WebBrowser1"_s);
    // Both numbers must be present: with a width alone the size stays 400 by 550.
    pane.resize(args.size() > 4 ? args[3].toInt() : 400, args.size() > 4 ? args[4].toInt() : 550);
    pane.show();
    if (!QTest::qWaitForWindowExposed(&pane))
        return 1;
    // The spies must exist before Navigate, since a signal emitted during that call would
    // otherwise be lost and the wait below would run its full minute.
    QSignalSpy shown(&pane, &viewer::ViewerPane::documentShown);
    QSignalSpy message(&pane, &viewer::ViewerPane::messageShown);
    QElapsedTimer timer;
    timer.start();
    pane.Navigate(args[1]);
    // A message counts as a result too, so a pane that shows one instead of a document can still
    // be grabbed.
    if (!QTest::qWaitFor([&] { return !shown.isEmpty() || !message.isEmpty(); }, 60000))
        return 1;
    // Read before the options run, so their steps and waits don't count towards the load time.
    const qint64 shownAfter = timer.elapsed();
    int wait = 200;
    // Printing can still be running after print() returns, so the folder and the printer live
    // until main ends rather than inside the option's branch.
    QTemporaryDir printed;
    QPrinter printer;
    // Options start at index 5, so width and height must come before them.
    for (qsizetype i = 5; i < args.size(); ++i) {
        const QString option = args[i];
        // Reset for each option, so wait:<ms> holds only as the last one: "wait:3000 dark" ends
        // with 1500.
        wait = 1500;
        if (option == u"fit-page"_s) {
            pane.fitPage();
        } else if (option.startsWith(u"zoom:"_s)) {
            // For zoom:-2 the loop runs twice and zooms out each time; zero or text that isn't a
            // number does nothing.
            const int steps = option.mid(5).toInt();
            for (int step = 0; step < std::abs(steps); ++step)
                steps > 0 ? pane.zoomIn() : pane.zoomOut();
        } else if (option.startsWith(u"page:"_s)) {
            pane.goToPage(option.mid(5).toInt() - 1);
        } else if (option.startsWith(u"find:"_s)) {
            pane.find(option.mid(5));
        } else if (option == u"next"_s) {
            QTest::qWait(500); // the hits arrive
            pane.findNext();
        } else if (option.startsWith(u"hover:"_s) || option.startsWith(u"click:"_s)) {
            QTest::qWait(500); // the page's links arrive
            auto *view = pane.findChild<viewer::PageView *>();
            // Both prefixes are six characters long. A missing coordinate reads as 0, so
            // "click:120" means 120,0.
            const QStringList xy = option.mid(6).split(u',');
            const QPoint at = view->toScreen(pane.currentPage(), QPointF(xy.value(0).toDouble(),
                                                                         xy.value(1).toDouble()))
                                  .toPoint();
            QTest::mouseMove(view->viewport(), at);
            if (option.startsWith(u"click:"_s))
                QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        } else if (option == u"select-all"_s) {
            pane.selectAll();
        } else if (option == u"dark"_s) {
            pane.setDarkPages(true);
        } else if (option.startsWith(u"rotate:"_s)) {
            const int turns = option.mid(7).toInt();
            for (int turn = 0; turn < std::abs(turns); ++turn)
                turns > 0 ? pane.rotateRight() : pane.rotateLeft();
        } else if (option == u"thumbnails"_s) {
            pane.setThumbnailsVisible(true);
        } else if (option == u"no-outline"_s) {
            pane.setOutlineVisible(false);
        } else if (option.startsWith(u"password:"_s)) {
            auto *field = pane.findChild<QLineEdit *>(u"PasswordEdit"_s);
            if (!field)
                return 1;
            field->setFocus();
            field->setText(option.mid(9));
            // The first load has already filled a spy, so without clearing them before the click
            // the wait would end at once on the old result.
            shown.clear();
            message.clear();
            QTest::mouseClick(pane.findChild<QPushButton *>(u"PasswordOpenButton"_s),
                              Qt::LeftButton);
            if (!QTest::qWaitFor([&] { return !shown.isEmpty() || !message.isEmpty(); }, 60000))
                return 1;
        } else if (option.startsWith(u"print:"_s)) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(printed.filePath(u"printed.pdf"_s));
            // print:0, a negative count or a non-number still prints one copy.
            printer.setCopyCount(std::max(1, option.mid(6).toInt()));
            if (!pane.print(&printer))
                return 1;
            auto *progress = pane.findChild<QWidget *>(u"PrintProgress"_s);
            if (!QTest::qWaitFor([&] { return progress->isVisible(); }, 10000))
                return 1;
            // Kept short so that the grab comes while the progress is still up.
            wait = 300;
        } else if (option.startsWith(u"wait:"_s)) {
            wait = option.mid(5).toInt();
        }
    }
    QTest::qWait(wait); // the redrawn pages arrive
    // Line breaks in the message become bars to keep the report on one line.
    QTextStream(stdout) << "shown after " << shownAfter << " ms, pages " << pane.pageCount()
                        << ", page " << pane.currentPage() + 1 << ", found " << pane.findCountText()
                        << ", selected " << pane.selectedText().size() << " characters, outline "
                        << pane.isOutlineVisible() << ", message "
                        << pane.messageText().replace(u'\n', u" | "_s) << ", accessible name "
                        << pane.accessibleName() << '\n';
    const bool saved = pane.grab().save(args[2]);
    // Waits only after the grab, so the image can show the progress, and before main returns,
    // because the printer and its temporary folder are destroyed there.
    if (pane.isPrinting()) {
        QSignalSpy finished(&pane, &viewer::ViewerPane::printFinished);
        finished.wait(120000);
    }
    return saved ? 0 : 1;
}
