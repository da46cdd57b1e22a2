// SPDX-License-Identifier: AGPL-3.0-or-later
// bench-bare-window: the least a Qt Widgets program can do to show a PDF's
// first page: open it with the engine, draw the page, show it in a plain
// window. The reference for the program's start, timed the same way: on a
// real X server, until the server shows the page's ink.
//
// Usage: bench-bare-window <pdf> <scale>
// Prints: painted <clock ns> <width>x<height>
//         memory <kB, proportional set size>

#include "bench/bench_support.h"
#include "bench/engine_reference.h"

#include <QApplication>
#include <QPainter>
#include <QTimer>
#include <QWidget>
#include <QWindow>

using namespace Qt::StringLiterals;

namespace {

class PageWindow : public QWidget {
public:
    explicit PageWindow(QImage page)
        : page_(std::move(page)) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        resize(page_.size());
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.drawImage(0, 0, page_);
        painter.end();
        if (reported_)
            return;
        reported_ = true;
        // After the paint has gone to the window, as the viewer pane reports.
        QMetaObject::invokeMethod(
            this,
            [this] {
                const qint64 inked = bench::inkOnScreen(windowHandle(), rect());
                const qint64 memory = bench::proportionalKb();
                if (inked == 0) {
                    bench::emitLine(u"failed no ink on screen"_s);
                    bench::quitNow(1);
                }
                bench::emitLine(
                    u"painted %1 %2x%3"_s.arg(inked).arg(page_.width()).arg(page_.height()));
                bench::emitLine(u"memory %1"_s.arg(memory));
                bench::quitNow(0);
            },
            Qt::QueuedConnection);
    }

private:
    QImage page_;
    bool reported_ = false;
};

} // namespace

int main(int argc, char *argv[]) {
    const qint64 entered = bench::nowNs();
    QApplication app(argc, argv);
    const qint64 application = bench::nowNs();
    const QStringList args = QApplication::arguments();
    bool ok = false;
    const double scale = args.value(2).toDouble(&ok);
    if (args.size() != 3 || !ok || scale <= 0) {
        bench::emitLine(u"failed usage: bench-bare-window <pdf> <scale>"_s);
        return 2;
    }
    bench::BareEngine engine;
    QImage page;
    QString error;
    if (!engine.renderPage(args[1], 0, scale, &page, &error)) {
        bench::emitLine(u"failed %1"_s.arg(error));
        return 1;
    }
    const qint64 drawn = bench::nowNs();
    PageWindow window(std::move(page));
    window.setWindowTitle(args[1]);
    QTimer::singleShot(60000, &window, [] {
        bench::emitLine(u"failed timeout"_s);
        bench::quitNow(2);
    });
    window.show();
    bench::emitLine(u"step %1 main"_s.arg(entered));
    bench::emitLine(u"step %1 application"_s.arg(application));
    bench::emitLine(u"step %1 page drawn"_s.arg(drawn));
    bench::emitLine(u"step %1 shown"_s.arg(bench::nowNs()));
    return QApplication::exec();
}
