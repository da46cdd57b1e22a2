// SPDX-License-Identifier: AGPL-3.0-or-later
#include "bench/bench_documents.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QSaveFile>

#include <cmath>

using namespace Qt::StringLiterals;

namespace bench {

namespace {

// The prefix and the suffix apply to all the joined literals, which make one QString, laid out
// three to five times a page.
const QString kParagraph =
    u"При замыкании цепи ток в катушке нарастает не мгновенно: ЭДС самоиндукции "
    "препятствует изменению магнитного потока. Постоянная времени цепи τ = L/R "
    "определяется по осциллограмме как время, за которое ток достигает 63 % "
    "установившегося значения. Измерения повторяют для пяти значений сопротивления "
    "магазина и строят график зависимости τ от 1/R; по наклону прямой находят "
    "индуктивность катушки и сравнивают её с паспортным значением."_s;

// A picture that differs from page to page, so that every page carries an
// image object of its own.
QImage pagePicture(int page) {
    QImage image(160, 120, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const double r = std::hypot(x - 80.0, y - 60.0);
            // The rings stay within a byte: 127 plus or minus 120 gives 7 to 247. The page sets
            // both their spacing, through a divisor of 4 to 10, and their phase. On page 0 the
            // centre pixel has r = 0 and so v = 127.
            const int v = int(127 + 120 * std::sin(r / (4.0 + page % 7) + page));
            // Green runs from 0 to 253 across the 160 columns. Blue wraps at 256: on page 0, row 1
            // has 255 and row 2 has 510 % 256 = 254.
            line[x] = qRgb(v, (x * 255) / image.width(), (y * 255 + page * 13) % 256);
        }
    }
    return image;
}

// Axes, a damped oscillation and a small circuit, all as paths.
void drawFigure(QPainter &p, const QRectF &box, int page) {
    p.save();
    p.setPen(QPen(Qt::black, 1.2));
    p.drawRect(box);
    const QRectF plot = box.adjusted(30, 10, -10, -25);
    p.drawLine(plot.bottomLeft(), plot.bottomRight());
    p.drawLine(plot.bottomLeft(), plot.topLeft());
    for (int i = 1; i <= 10; ++i) {
        const double x = plot.left() + plot.width() * i / 10;
        p.drawLine(QPointF(x, plot.bottom()), QPointF(x, plot.bottom() + 4));
    }
    QPainterPath curve;
    const double decay = 2.0 + page % 5;
    for (int i = 0; i <= 200; ++i) {
        const double t = i / 200.0;
        // The cosine fades from at most 1, so with the factor 0.45 below the curve stays inside
        // the plot. On page 0, t = 0 gives y = 1, a point 45 % of the height above the centre
        // line.
        const double y = std::exp(-decay * t) * std::cos(25 * t + page);
        const QPointF point(plot.left() + plot.width() * t,
                            plot.center().y() - y * plot.height() * 0.45);
        if (i == 0)
            curve.moveTo(point);
        else
            curve.lineTo(point);
    }
    p.setPen(QPen(QColor(0, 0, 160), 1.5));
    p.drawPath(curve);
    p.setPen(QPen(QColor(160, 0, 0), 1, Qt::DashLine));
    p.drawLine(QPointF(plot.left(), plot.center().y()), QPointF(plot.right(), plot.center().y()));
    p.restore();
}

} // namespace

// Lays out each page from top to bottom with a running y, which each block moves down. error may
// be null; it is set only where false is returned.
bool writeBenchDocument(const QString &path, int pages, QString *error) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Written aside and renamed, so that a run cut short leaves no half file
    // that a later run would take for finished.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    {
        // The block ends the painter and the writer before commit(), so that the PDF is complete
        // by then; the painter is declared second and therefore goes first.
        QPdfWriter writer(&file);
        // At 72 dots an inch one unit is one point, so the offsets below are in points and an A4
        // page is about 595 by 842.
        writer.setResolution(72);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setTitle(u"Документ для измерений: %1 стр."_s.arg(pages));
        writer.setCreator(u"lexaria-bench"_s);
        QPainter p(&writer);
        if (!p.isActive()) {
            if (error)
                *error = u"cannot start painting"_s;
            return false;
        }
        const QRectF page(0, 0, writer.width(), writer.height());
        const QRectF body = page.adjusted(56, 56, -56, -56);
        QFont heading(u"DejaVu Serif"_s);
        heading.setPointSizeF(16);
        heading.setBold(true);
        QFont text(u"DejaVu Serif"_s);
        text.setPointSizeF(10.5);
        for (int n = 0; n < pages; ++n) {
            // The writer begins on a first page of its own; a newPage() for n = 0 would leave that
            // one blank.
            if (n > 0)
                writer.newPage();
            double y = body.top();
            p.setFont(heading);
            p.drawText(QRectF(body.left(), y, body.width(), 30), Qt::AlignLeft | Qt::AlignTop,
                       u"Лабораторная работа. Страница %1"_s.arg(n + 1));
            y += 36;
            p.setFont(text);
            for (int i = 0; i < 3; ++i) {
                const QRectF box(body.left(), y, body.width(), 90);
                QRectF used;
                p.drawText(box, Qt::AlignJustify | Qt::TextWordWrap, kParagraph, &used);
                // used receives the height the text really took, so the next block follows it
                // closely instead of the full 90 units of the box.
                y += used.height() + 8;
            }
            drawFigure(p, QRectF(body.left(), y, body.width() * 0.58, 170), n);
            p.drawImage(QRectF(body.left() + body.width() * 0.62, y, body.width() * 0.38, 170),
                        pagePicture(n));
            y += 180;
            p.drawText(QRectF(body.left(), y, body.width(), 20), Qt::AlignLeft,
                       u"Рис. %1. Затухающие колебания в контуре и осциллограмма."_s.arg(n + 1));
            y += 28;
            // A paragraph starts only while more than 100 units remain above the body's bottom
            // edge, enough for the 90-unit box.
            for (int i = 0; i < 2 && y < body.bottom() - 100; ++i) {
                const QRectF box(body.left(), y, body.width(), 90);
                QRectF used;
                p.drawText(box, Qt::AlignJustify | Qt::TextWordWrap, kParagraph, &used);
                y += used.height() + 8;
            }
            p.drawText(QRectF(body.left(), page.bottom() - 40, body.width(), 20), Qt::AlignCenter,
                       QString::number(n + 1));
        }
        p.end();
    }
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace bench
