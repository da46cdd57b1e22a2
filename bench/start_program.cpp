// SPDX-License-Identifier: AGPL-3.0-or-later
// bench-start-program: starts the way the program does (app/main.cpp) and
// ends the moment the title page is on screen. The runner times it from the
// fork; this process says when the page was painted, on the shared clock, and
// at what scale, so that the bare window can draw the same pixels. On a real
// X server "on screen" is the first answer of the server to a request for the
// page's pixels that shows its ink.
//
// Prints: painted <clock ns> <scale> <file>
//         memory <kB: this process and its helper, proportional set size>
//         step <name> <clock ns>, for each step of the start

#include "bench/bench_support.h"
#include "contents/document_table.h"
#include "ui/face.h"
#include "ui/information_windows.h"
#include "ui/main_window.h"
#include "ui/toolkit.h"
#include "viewer/engine/document_engine.h"
#include "viewer/page/page_view.h"
#include "viewer/viewer_pane.h"

#include <QApplication>
#include <QTimer>
#include <QWindow>

#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

std::vector<std::pair<const char *, qint64>> steps;

void step(const char *name) {
    steps.emplace_back(name, bench::nowNs());
}

// Notes the first time the watched object gets an event of the type.
class FirstEvent : public QObject {
public:
    FirstEvent(QObject *watched, QEvent::Type type, const char *name)
        : QObject(watched)
        , type_(type)
        , name_(name) {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == type_) {
            step(name_);
            watched->removeEventFilter(this);
        }
        return false;
    }

private:
    const QEvent::Type type_;
    const char *const name_;
};

} // namespace

int main(int, char *argv[]) {
    step("main");
    FontsAhead fonts;
    ToolkitArguments arguments(argv[0]);
    QApplication app(arguments.argc(), arguments.argv());
    QApplication::setApplicationName(u"lexaria"_s);
    InstallToolkitTranslation(&app);
    InstallToolkitStyle();
    fonts.applicationMade();
    WindowPicturesAhead pictures;
    step("application");
    auto engine = viewer::engine::createProcessEngine();
    OpenStartDocumentAhead(*engine, contents::ProgramFolder());
    step("engine");
    fonts.waitForFace();
    pictures.collect();
    step("face");

    TForm1 form1(contents::ProgramFolder(), std::move(engine));
    Form1 = &form1;
    step("main window");
    CreateInformationWindows(
        Form1, ReadCourseTexts(QString::fromStdU16String(Form1->programFolder())).texts);
    step("information windows");

    viewer::ViewerPane *pane = form1.WebBrowser1;
    new FirstEvent(&form1, QEvent::Paint, "window painted");
    // The document's layout, at the open's reply, sets the zoom.
    auto *opened = new QObject(&form1);
    QObject::connect(pane, &viewer::ViewerPane::zoomChanged, opened, [opened] {
        step("document opened");
        delete opened;
    });
    QObject::connect(pane, &viewer::ViewerPane::firstPagePainted, &form1, [pane, &form1] {
        const qint64 painted = bench::nowNs();
        step("page painted");
        const double scale = pane->zoomFactor() * 96.0 / 72.0 * pane->devicePixelRatioF();
        auto *view = pane->findChild<viewer::PageView *>();
        QRect page = view->pageRectOnScreen(0).toAlignedRect();
        page.moveTopLeft(view->viewport()->mapTo(&form1, page.topLeft()));
        page = page.intersected(form1.rect());
        const qint64 inked = bench::inkOnScreen(form1.windowHandle(), page);
        if (inked == 0) {
            bench::emitLine(u"failed no ink on screen"_s);
            bench::quitNow(1);
        }
        step("ink on screen");
        // After the ink: reading both processes' memory takes milliseconds.
        const qint64 memory = bench::familyProportionalKb();
        bench::emitLine(
            u"painted %1 %2 %3"_s.arg(inked).arg(scale, 0, 'f', 6).arg(pane->openFile()));
        bench::emitLine(u"drawn %1"_s.arg(painted));
        bench::emitLine(u"memory %1"_s.arg(memory));
        for (const auto &[name, at] : steps)
            bench::emitLine(u"step %1 %2"_s.arg(at).arg(QString::fromLatin1(name)));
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

    WindowMemoryAhead memory(Form1);
    step("window made");
    Form1->show();
    new FirstEvent(Form1->windowHandle(), QEvent::Expose, "window exposed");
    step("shown");
    return QApplication::exec();
}
