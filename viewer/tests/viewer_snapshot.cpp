// Grabs the viewer pane showing a location into a PNG, to look at by eye:
//   viewer_snapshot <location> <out.png> [width height [zoom-steps]]
//   viewer_snapshot --fixture <file.pdf>   writes the tests' sample document

#include "fixtures.h"

#include "viewer/viewer_pane.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QTextStream>

using namespace Qt::StringLiterals;

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Tested before the usage check because both forms can have three arguments; otherwise
    // "--fixture" would be taken as the location to show.
    if (args.size() == 3 && args[1] == u"--fixture"_s) {
        fixtures::PdfSpec spec;
        spec.pages = 4;
        spec.title = u"Изучение электростатического поля"_s;
        return fixtures::writePdf(args[2], spec) ? 0 : 1;
    }
    if (args.size() < 3) {
        QTextStream(stderr) << "usage: viewer_snapshot <location> <out.png> [width height "
                               "[zoom-steps]]\n";
        // Exit code 2 means wrong usage, 1 a failure while running, 0 a written file.
        return 2;
    }
    viewer::ViewerPane pane;
    pane.setObjectName(u"WebBrowser1"_s);
    // The size counts only when both numbers are given: a lone width leaves 400 by 550.
    pane.resize(args.size() > 4 ? args[3].toInt() : 400, args.size() > 4 ? args[4].toInt() : 550);
    pane.show();
    if (!QTest::qWaitForWindowExposed(&pane))
        return 1;
    // Both spies exist before Navigate(), so a signal sent during that call counts too. A message
    // page is as good a result as a document and is grabbed likewise.
    QSignalSpy shown(&pane, &viewer::ViewerPane::documentShown);
    QSignalSpy message(&pane, &viewer::ViewerPane::messageShown);
    pane.Navigate(args[1]);
    if (!QTest::qWaitFor([&] { return !shown.isEmpty() || !message.isEmpty(); }, 30000))
        return 1;
    // The sign gives the direction: -2 zooms out twice, 0 leaves the zoom alone.
    const int steps = args.size() > 5 ? args[5].toInt() : 0;
    for (int i = 0; i < std::abs(steps); ++i)
        steps > 0 ? pane.zoomIn() : pane.zoomOut();
    QTest::qWait(steps ? 1500 : 200); // the redrawn pages arrive
    // Line breaks in the message become " | " to keep the report on one line.
    QTextStream(stdout) << "pages " << pane.pageCount() << ", message "
                        << pane.messageText().replace(u'\n', u" | "_s) << ", accessible name "
                        << pane.accessibleName() << '\n';
    return pane.grab().save(args[2]) ? 0 : 1;
}
