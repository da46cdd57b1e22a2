// bench-bare-window: the least a Qt Widgets program can do to show a PDF's
// first page: open it with the engine, draw the page, show it in a plain
// window with the page at its top left. Timed from outside, as the program
// is: from its spawn to the page's ink on the screen.
//
// Usage: bench-bare-window <pdf> <scale>

#include "bench/engine_reference.h"

#include <QApplication>
#include <QPainter>
#include <QWidget>

#include <cstdio>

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
    }

private:
    QImage page_;
};

} // namespace

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    bool ok = false;
    const double scale = args.value(2).toDouble(&ok);
    if (args.size() != 3 || !ok || scale <= 0) {
        std::fprintf(stderr, "usage: bench-bare-window <pdf> <scale>\n");
        return 2;
    }
    bench::BareEngine engine;
    QImage page;
    QString error;
    if (!engine.renderPage(args[1], 0, scale, &page, &error)) {
        std::fprintf(stderr, "bench-bare-window: %s\n", qPrintable(error));
        return 1;
    }
    PageWindow window(std::move(page));
    window.setWindowTitle(args[1]);
    window.show();
    return QApplication::exec();
}
