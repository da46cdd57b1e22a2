// bench-start-program: starts the way the program does (app/main.cpp) and
// ends the moment the title page is on screen. The runner times it from the
// fork; this process says when the page was painted, on the shared clock, and
// at what scale, so that the bare window can draw the same pixels.
//
// Prints: painted <clock ns> <scale> <file>

#include "bench/bench_support.h"
#include "contents/document_table.h"
#include "ui/face.h"
#include "ui/information_windows.h"
#include "ui/main_window.h"
#include "ui/toolkit.h"
#include "viewer/viewer_pane.h"

#include <QApplication>
#include <QTimer>

using namespace Qt::StringLiterals;

int main(int, char *argv[]) {
    ToolkitArguments arguments(argv[0]);
    QApplication app(arguments.argc(), arguments.argv());
    QApplication::setApplicationName(u"lexaria"_s);
    InstallToolkitTranslation(&app);
    EnsureLayoutFace();

    TForm1 form1(contents::ProgramFolder());
    Form1 = &form1;
    CreateInformationWindows(
        Form1, ReadCourseTexts(QString::fromStdU16String(Form1->programFolder())).texts);

    viewer::ViewerPane *pane = form1.WebBrowser1;
    QObject::connect(pane, &viewer::ViewerPane::firstPagePainted, &form1, [pane] {
        const qint64 painted = bench::nowNs();
        const double scale = pane->zoomFactor() * 96.0 / 72.0 * pane->devicePixelRatioF();
        bench::emitLine(
            u"painted %1 %2 %3"_s.arg(painted).arg(scale, 0, 'f', 6).arg(pane->openFile()));
        // Tearing down is not part of the start.
        bench::quitNow(0);
    });
    QObject::connect(pane, &viewer::ViewerPane::messageShown, &form1,
                     [](const QString &location, viewer::MessageKind) {
                         bench::emitLine(u"failed %1"_s.arg(location));
                         bench::quitNow(1);
                     });
    QTimer::singleShot(60000, &form1, [] {
        bench::emitLine(u"failed timeout"_s);
        bench::quitNow(2);
    });

    Form1->show();
    return QApplication::exec();
}
