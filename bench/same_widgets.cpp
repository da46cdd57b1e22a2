// SPDX-License-Identifier: AGPL-3.0-or-later
// bench-same-widgets: the program's window written the plain Qt way, as the
// floor of its start: a menu bar with five items, the 78-entry contents tree
// with its pictures, a toolbar with a page field, and the document's first
// page, drawn by the engine on a thread of its own while the widgets are
// built, at the scale the program draws it. It never shows a page box before
// the page: the page area keeps its background until the image is there.
//
// Usage: bench-same-widgets [--report] <pdf> <scale>
//   --report  prints "page <x> <y> <width> <height>" (the page's visible part
//             in the window) at the first paint that shows it, then exits;
//             without it nothing is printed and the window stays.

#include "bench/engine_reference.h"
#include "contents/contents_tree.h"
#include "resources/artwork.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstdio>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

// The page at the top of the area, centred across it, on a dark background.
class PageArea : public QWidget {
public:
    explicit PageArea(bool report, QWidget *parent)
        : QWidget(parent)
        , report_(report) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setBackgroundRole(QPalette::Dark);
    }

    void setPage(QImage page) {
        page_ = std::move(page);
        update();
    }

protected:
    void paintEvent(QPaintEvent *event) override {
        QPainter painter(this);
        painter.fillRect(event->rect(), palette().color(QPalette::Dark));
        if (page_.isNull())
            return;
        const QRect rect = pageRect();
        painter.fillRect(rect.adjusted(-1, -1, 1, 1), palette().color(QPalette::Shadow));
        painter.drawImage(rect.topLeft(), page_);
        painter.end();
        if (report_ && !reported_) {
            reported_ = true;
            const QRect shown = rect.intersected(this->rect());
            const QPoint at = mapTo(window(), shown.topLeft());
            std::printf("page %d %d %d %d\n", at.x(), at.y(), shown.width(), shown.height());
            std::fflush(stdout);
            std::_Exit(0);
        }
    }

private:
    QRect pageRect() const {
        const QSize size = page_.deviceIndependentSize().toSize();
        return QRect(QPoint(std::max(4, (width() - size.width()) / 2), 4), size);
    }

    const bool report_;
    bool reported_ = false;
    QImage page_;
};

void addEntries(QTreeWidget *tree, QTreeWidgetItem *parent,
                const std::vector<contents::ContentsEntry> &entries, const QList<QIcon> &icons) {
    for (const contents::ContentsEntry &entry : entries) {
        auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
        item->setText(0, QString::fromStdU16String(entry.Text));
        item->setIcon(0, icons.value(entry.ImageIndex));
        addEntries(tree, item, entry.children, icons);
    }
}

} // namespace

int main(int argc, char *argv[]) {
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    const bool report = args.removeAll(u"--report"_s) > 0;
    bool ok = false;
    const double scale = args.value(1).toDouble(&ok);
    if (args.size() != 2 || !ok || scale <= 0) {
        std::fprintf(stderr, "usage: bench-same-widgets [--report] <pdf> <scale>\n");
        return 2;
    }

    // The page is drawn while the toolkit starts and the widgets are built.
    QImage page;
    QPointer<PageArea> area;
    std::thread drawing([&page, file = args[0], scale] {
        bench::BareEngine engine;
        if (!engine.renderPage(file, 0, scale, &page))
            std::fprintf(stderr, "bench-same-widgets: cannot draw %s\n", qPrintable(file));
    });

    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(u"Лабораторный практикум"_s);
    QMenuBar *menu = window.menuBar();
    menu->addMenu(u"Файл"_s)->addAction(u"Выход"_s);
    menu->addAction(u"О программе"_s);
    menu->addAction(u"Рецензенты"_s);
    menu->addMenu(u"Авторская справка"_s)->addAction(u"Дизайн и программное обеспечение"_s);
    menu->addAction(u"Контакт"_s);

    auto *client = new QWidget(&window);
    auto *layout = new QHBoxLayout(client);
    layout->setContentsMargins(3, 3, 0, 3);
    layout->setSpacing(6);
    auto *tree = new QTreeWidget(client);
    tree->setHeaderHidden(true);
    tree->setFixedWidth(334);
    QFont font(u"Tahoma"_s);
    font.setPixelSize(14);
    tree->setFont(font);
    tree->setIndentation(19);
    tree->setIconSize(QSize(16, 16));
    const QList<QIcon> icons = {QIcon(artwork::treePicture(0, window.devicePixelRatio())),
                                QIcon(artwork::treePicture(1, window.devicePixelRatio()))};
    addEntries(tree, nullptr, contents::BuildContentsTree(), icons);
    layout->addWidget(tree);

    auto *right = new QWidget(client);
    auto *column = new QVBoxLayout(right);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *toolbar = new QToolBar(right);
    toolbar->setIconSize(QSize(16, 16));
    for (const QString &glyph : {u"←"_s, u"→"_s})
        toolbar->addAction(glyph);
    auto *pageField = new QLineEdit(u"1"_s, toolbar);
    pageField->setAlignment(Qt::AlignRight);
    pageField->setMaximumWidth(pageField->fontMetrics().horizontalAdvance(u"000000"_s) + 12);
    toolbar->addWidget(pageField);
    toolbar->addWidget(new QLabel(u"/ 1"_s, toolbar));
    auto *spacer = new QWidget(toolbar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolbar->addWidget(spacer);
    for (const QString &glyph : {u"−"_s, u"+"_s, u"↔"_s, u"▣"_s})
        toolbar->addAction(glyph);
    column->addWidget(toolbar);
    area = new PageArea(report, right);
    column->addWidget(area, 1);
    layout->addWidget(right, 1);
    window.setCentralWidget(client);
    window.resize(729, 554 + menu->sizeHint().height());
    window.show();

    // The image goes to the window once both are there.
    drawing.join();
    page.setDevicePixelRatio(window.devicePixelRatioF());
    area->setPage(std::move(page));
    return QApplication::exec();
}
