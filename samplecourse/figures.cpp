// SPDX-License-Identifier: AGPL-3.0-or-later
#include "samplecourse/figures.h"

#include "samplecourse/course_text.h"

#include <QFontMetricsF>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace samplecourse {

// --- Canvas ------------------------------------------------------------------

Canvas::Canvas(QPainter &painter, const QRectF &area, qreal pxPerMm)
    : m_p(painter)
    , m_area(area)
    , m_k(pxPerMm) {
    // Sets a known pen and brush on the painter that was passed in. Canvases on the same painter
    // share that state, so making a new canvas also changes the pen the older one was drawing
    // with.
    pen();
    noFill();
}

// Gives a canvas for a part of this one. The rectangle is in this canvas's millimetres, the scale
// stays the same, and (0, 0) of the new canvas is the rectangle's top left corner. Painter state
// is shared and there is no clipping to the part.
Canvas Canvas::sub(const QRectF &mm) const {
    return Canvas(m_p, QRectF(at(mm.topLeft()), QSizeF(mm.width() * m_k, mm.height() * m_k)), m_k);
}

// Line widths are in millimetres like the other measures and are scaled to painter units here, so
// a line keeps its thickness on paper at different resolutions.
void Canvas::pen(qreal widthMm, Qt::PenStyle style, const QColor &color) {
    QPen p(color, widthMm * m_k, style, Qt::RoundCap, Qt::RoundJoin);
    m_p.setPen(p);
}

void Canvas::line(QPointF a, QPointF b) {
    m_p.drawLine(at(a), at(b));
}

// Draws an open line through the points. Fewer than two points make no line, so callers may pass
// an empty or one-point list.
void Canvas::polyline(const std::vector<QPointF> &points) {
    if (points.size() < 2)
        return;
    QPolygonF poly;
    for (const QPointF &p : points)
        poly << at(p);
    m_p.drawPolyline(poly);
}

// The outline is closed from the last point back to the first, and the inside is painted with the
// current brush.
void Canvas::polygon(const std::vector<QPointF> &points) {
    QPolygonF poly;
    for (const QPointF &p : points)
        poly << at(p);
    m_p.drawPolygon(poly);
}

void Canvas::circle(QPointF centre, qreal radius) {
    ellipse(centre, radius, radius);
}

void Canvas::ellipse(QPointF centre, qreal rx, qreal ry) {
    m_p.drawEllipse(at(centre), px(rx), px(ry));
}

void Canvas::rect(const QRectF &r) {
    m_p.drawRect(QRectF(at(r.topLeft()), QSizeF(px(r.width()), px(r.height()))));
}

// A filled disc in the colour of the current pen. The brush is put back afterwards, so callers do
// not have to set their fill again.
void Canvas::dot(QPointF centre, qreal radius) {
    const QBrush old = m_p.brush();
    m_p.setBrush(m_p.pen().color());
    circle(centre, radius);
    m_p.setBrush(old);
}

// Draws the shaft up to the very tip and then a filled triangle over its end. The head's base lies
// head millimetres back along the shaft and 0.35 of that to each side: a head of 2 mm is 1.4 mm
// wide.
void Canvas::arrow(QPointF from, QPointF to, qreal head) {
    line(from, to);
    const QPointF d = to - from;
    const qreal len = std::hypot(d.x(), d.y());
    // With equal ends there is no direction to point in, and dividing by the length would fail.
    if (len <= 0)
        return;
    const QPointF u = d / len;
    // A quarter turn of the unit vector, used to step sideways from the shaft.
    const QPointF n(-u.y(), u.x());
    const QBrush old = m_p.brush();
    m_p.setBrush(m_p.pen().color());
    polygon({to, to - u * head + n * head * 0.35, to - u * head - n * head * 0.35});
    m_p.setBrush(old);
}

// Both drawing and measuring take their font from here, so textWidth() agrees with text() for
// upright text. Without hinting, glyph widths follow the point size and do not jump with the
// resolution.
static QFont CanvasFont(qreal pointSize, bool bold, bool italic) {
    QFont f(u"DejaVu Sans"_s);
    f.setPointSizeF(pointSize);
    f.setBold(bold);
    f.setItalic(italic);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

void Canvas::text(QPointF anchor, const QString &s, Qt::Alignment align, qreal pointSize, bool bold,
                  bool italic) {
    // The text is laid out in a large invisible box placed around the anchor, and the alignment
    // flags are then applied inside that box. Left alignment puts the box's left edge on the
    // anchor, right alignment its right edge; with neither, the box is centred there. The same
    // holds vertically.
    const qreal w = px(300), h = px(60);
    const QPointF a = at(anchor);
    qreal x = a.x() - w / 2, y = a.y() - h / 2;
    if (align & Qt::AlignLeft)
        x = a.x();
    else if (align & Qt::AlignRight)
        x = a.x() - w;
    if (align & Qt::AlignTop)
        y = a.y();
    else if (align & Qt::AlignBottom)
        y = a.y() - h;
    // The font is set between save and restore so that it does not stay on the shared painter.
    m_p.save();
    m_p.setFont(CanvasFont(pointSize, bold, italic));
    m_p.drawText(QRectF(x, y, w, h), int(align) | Qt::TextDontClip, s);
    m_p.restore();
}

// Width in millimetres of the widest line of the text. The metrics are made for the painter's
// device, because a size in points turns into different pixel counts on a screen and on a printer.
qreal Canvas::textWidth(const QString &s, qreal pointSize, bool bold) const {
    const QFontMetricsF metrics(CanvasFont(pointSize, bold, false), m_p.device());
    qreal widest = 0;
    for (const QString &line : s.split(u'\n'))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    return widest / m_k;
}

namespace {

constexpr qreal kPi = 3.14159265358979323846;

// Unit vector along v. A zero vector has no direction, so it gives (1, 0) and spares callers a
// division by zero.
QPointF Unit(QPointF v) {
    const qreal len = std::hypot(v.x(), v.y());
    return len > 0 ? v / len : QPointF(1, 0);
}

// Text anchored beside a point in the direction n.
void TextBeside(Canvas &c, QPointF p, QPointF n, const QString &s, qreal pt = 8) {
    // The longer component of n decides the side. For n = (1, 0) the text starts at the point and
    // runs right; for n = (0, -1) it stands above, since y grows downwards here. When both are
    // equal, the vertical case is taken.
    Qt::Alignment align;
    if (std::abs(n.x()) > std::abs(n.y()))
        align = (n.x() > 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter;
    else
        align = Qt::AlignHCenter | (n.y() > 0 ? Qt::AlignTop : Qt::AlignBottom);
    c.text(p, s, align, pt);
}

// Formats a number for the Russian text: decimal comma and a real minus sign in place of the
// hyphen.
QString Number(double v, int decimals) {
    QString s = QString::number(v, 'f', decimals);
    s.replace(u'.', u',');
    s.replace(u'-', u'−');
    // A small negative value can round to zero and keep its sign: -0.04 with one decimal becomes
    // "−0,0", and the sign is cut off here.
    if (s == u"−0"_s || s == u"−0,0"_s)
        s.remove(0, 1);
    return s;
}

// Picks a step of 1, 2, 5 or 10 times a power of ten that splits the range into roughly target
// parts. For a range of 37 and a target of 6 the raw step is 6.17, which falls between 3 and 7 and
// gives 5. The range must be positive because its logarithm is taken.
double NiceStep(double range, int target) {
    const double raw = range / target;
    const double mag = std::pow(10.0, std::floor(std::log10(raw)));
    const double f = raw / mag;
    return (f < 1.5 ? 1 : f < 3 ? 2 : f < 7 ? 5 : 10) * mag;
}

// Draws the point symbol for a series. The four shapes repeat by index, so series 4 looks like
// series 0. The outline uses the pen the caller has set, and the brush is cleared at the end.
void Marker(Canvas &c, QPointF p, int kind) {
    const qreal r = 1.0;
    switch (kind % 4) {
    case 0:
        c.fill(Qt::black);
        c.circle(p, r * 0.9);
        break;
    case 1:
        c.fill(Qt::white);
        c.rect(QRectF(p.x() - r * 0.8, p.y() - r * 0.8, r * 1.6, r * 1.6));
        break;
    case 2:
        c.fill(Qt::white);
        c.polygon({p + QPointF(0, -r), p + QPointF(r, r * 0.75), p + QPointF(-r, r * 0.75)});
        break;
    default:
        c.fill(Qt::black);
        c.polygon({p + QPointF(0, -r), p + QPointF(r, 0), p + QPointF(0, r), p + QPointF(-r, 0)});
        break;
    }
    c.noFill();
}

} // namespace

// --- Graphs ------------------------------------------------------------------

double CellValue(const QString &cell) {
    QString s = cell.trimmed();
    s.replace(u'−', u'-');
    s.replace(u',', u'.');
    // An en dash between two numbers marks a range, which counts as its middle: "1,2–1,6" gives
    // 1.4. The search starts at the second character, so a dash in front of the text is not taken
    // for a separator.
    const qsizetype dash = s.indexOf(u'–', 1);
    bool ok = false;
    if (dash > 0) {
        const double a = s.left(dash).toDouble(&ok);
        bool ok2 = false;
        const double b = s.mid(dash + 1).toDouble(&ok2);
        if (ok && ok2)
            return (a + b) / 2;
        return std::numeric_limits<double>::quiet_NaN();
    }
    const double v = s.toDouble(&ok);
    return ok ? v : std::numeric_limits<double>::quiet_NaN();
}

Plot PlotOfTable(const Table &table, int xColumn, const std::vector<int> &yColumns, bool fitLine) {
    Plot plot;
    // value() returns an empty string for a column that does not exist, where operator[] would be
    // out of bounds. The cells below are read in the same way.
    plot.xLabel = table.header.value(xColumn);
    for (int y : yColumns) {
        Series s;
        const QString head = table.header.value(y);
        // A heading of the form "quantity (condition)" is split: "I, мА (нагрев)" gives the axis
        // label "I, мА" and the series name "нагрев". Without brackets the whole heading serves as
        // both.
        const qsizetype paren = head.indexOf(u" ("_s);
        s.name = paren > 0 ? head.mid(paren + 2).chopped(1) : head;
        // Several columns share one y axis, so the first heading that gives a text provides its
        // label.
        if (plot.yLabel.isEmpty())
            plot.yLabel = paren > 0 ? head.left(paren) : head;
        for (const QStringList &row : table.rows) {
            const double xv = CellValue(row.value(xColumn));
            const double yv = CellValue(row.value(y));
            // A row is used only if both of its cells are numbers, so a dash or an empty cell
            // leaves a gap in the data without moving the other points.
            if (std::isfinite(xv) && std::isfinite(yv))
                s.points.emplace_back(xv, yv);
        }
        // Sorted by x so that the joined line runs from left to right, and so that front() and
        // back() are the ends of the range for the fitted line below.
        std::sort(s.points.begin(), s.points.end(),
                  [](QPointF a, QPointF b) { return a.x() < b.x(); });
        plot.series.push_back(std::move(s));
    }
    // A fitted line is made for a single series with two or more points. In other cases the flag
    // has no effect and the points are joined as usual.
    if (fitLine && plot.series.size() == 1 && plot.series.front().points.size() >= 2) {
        Series &data = plot.series.front();
        data.line = false;
        // Sums for the least-squares line y = kx + b. For the points (1, 2), (2, 3), (3, 5) they
        // are sx = 6, sy = 10, sxx = 14, sxy = 23, so k = (69 - 60) / (42 - 36) = 1.5 and b = (10
        // - 9) / 3 = 0.33.
        double sx = 0, sy = 0, sxx = 0, sxy = 0;
        const double n = double(data.points.size());
        for (QPointF p : data.points) {
            sx += p.x();
            sy += p.y();
            sxx += p.x() * p.x();
            sxy += p.x() * p.y();
        }
        const double k = (n * sxy - sx * sy) / (n * sxx - sx * sx);
        const double b = (sy - k * sx) / n;
        Series fit;
        fit.markers = false;
        // The sign of b is written as an operator and its absolute value after it, so a negative
        // intercept reads "− 0,333" and not "+ −0,333".
        fit.name = u"прямая МНК: y = %1·x %2 %3"_s.arg(Number(k, 4), b < 0 ? u"−"_s : u"+"_s,
                                                       Number(std::abs(b), 3));
        // Drawn a little beyond the points, not to the axis, so that a small
        // negative intercept does not drag the scale below zero.
        const double x0 = data.points.front().x() * 0.5, x1 = data.points.back().x() * 1.05;
        fit.points = {{x0, b + k * x0}, {x1, b + k * x1}};
        // Has to come before the push_back: adding a series may move the vector's elements, and
        // the reference data would then point at freed memory.
        data.name = u"измерения"_s;
        plot.series.push_back(fit);
    }
    return plot;
}

// Works out which part of the data plane is shown and where the graph lies on the canvas, in
// millimetres. It draws nothing, so DrawSolenoid() can call it as well to line up its coil with
// the graph that DrawPlot() made.
PlotFrame FrameOf(const Canvas &c, const Plot &plot) {
    PlotFrame f;
    // The limits start out reversed, so the first point replaces both. If they are still reversed
    // after the loop there were no points, and the frame is returned before valid is set.
    double xmin = std::numeric_limits<double>::max(), xmax = -xmin;
    double ymin = xmin, ymax = -xmin;
    for (const Series &s : plot.series) {
        for (QPointF p : s.points) {
            xmin = std::min(xmin, p.x());
            xmax = std::max(xmax, p.x());
            ymin = std::min(ymin, p.y());
            ymax = std::max(ymax, p.y());
        }
    }
    if (xmin > xmax)
        return f;
    if (plot.sketch) {
        // A sketch has its axes through the origin, so zero is brought into both ranges. The room
        // beyond the data is 8 % in x and 10 % in y, and it is added on the negative side only
        // where the range goes below zero: x from 0 to 5 becomes 0 to 5.4.
        xmin = std::min(xmin, 0.0);
        ymin = std::min(ymin, 0.0);
        const double dx = (xmax - xmin) * 0.08, dy = (ymax - ymin) * 0.1;
        xmax += dx;
        ymax += dy;
        if (xmin < 0)
            xmin -= dx;
        if (ymin < 0)
            ymin -= dy;
    } else {
        // The axis starts from zero when the lowest value is no more than half of the highest.
        // Values from 2 to 10 get an axis from 0, while 8 to 10 keep their own range so that the
        // change stays visible.
        if (xmin >= 0 && xmin <= 0.5 * xmax)
            xmin = 0;
        if (ymin >= 0 && ymin <= 0.5 * ymax)
            ymin = 0;
        // Equal values would leave a range of zero, which NiceStep() cannot take and map() would
        // divide by.
        if (xmax - xmin <= 0)
            xmax = xmin + 1;
        if (ymax - ymin <= 0)
            ymax = ymin + 1;
        f.xstep = NiceStep(xmax - xmin, 6);
        f.ystep = NiceStep(ymax - ymin, 5);
        // Both ends move outwards to whole steps, so ticks fall on the frame: data from 0 to 37
        // with a step of 10 gives 0 to 40. The small 1e-9 keeps a limit that is already on a step
        // from moving out by another one through rounding.
        xmin = std::floor(xmin / f.xstep + 1e-9) * f.xstep;
        xmax = std::ceil(xmax / f.xstep - 1e-9) * f.xstep;
        ymin = std::floor(ymin / f.ystep + 1e-9) * f.ystep;
        ymax = std::ceil(ymax / f.ystep - 1e-9) * f.ystep;
    }
    // The graph is at most 128 mm wide and otherwise leaves 30 mm of the canvas free. It sits 6 mm
    // right of centre to make room for the numbers on the y axis; the 10 mm left below are for the
    // numbers and label of the x axis.
    const qreal plotW = std::min(c.width() - 30, 128.0);
    f.box = QRectF((c.width() - plotW) / 2 + 6, 5, plotW, c.height() - 15);
    f.xmin = xmin;
    f.xmax = xmax;
    f.ymin = ymin;
    f.ymax = ymax;
    f.valid = true;
    return f;
}

// Turns a data point into canvas millimetres. The y part is subtracted from the bottom because the
// canvas grows downwards: ymin lands on the bottom edge and ymax on the top. The frame has to be a
// valid one.
QPointF PlotFrame::map(QPointF p) const {
    return QPointF(box.left() + (p.x() - xmin) / (xmax - xmin) * box.width(),
                   box.bottom() - (p.y() - ymin) / (ymax - ymin) * box.height());
}

// Paints in layers, each over the one before: axes or grid, guide lines, the series with their
// markers, notes, and last the legend.
void DrawPlot(Canvas &c, const Plot &plot) {
    const PlotFrame frame = FrameOf(c, plot);
    if (!frame.valid)
        return;
    const QRectF box = frame.box;
    const double xmin = frame.xmin, xmax = frame.xmax, ymin = frame.ymin, ymax = frame.ymax;
    const double xstep = frame.xstep, ystep = frame.ystep;
    auto map = [&frame](QPointF p) { return frame.map(p); };

    if (plot.sketch) {
        // The range of a sketch includes zero, so the origin maps to a place inside the box and
        // the two axes can cross there. ax is the height of the horizontal axis and ay the
        // position of the vertical one.
        const qreal ax = map({0, 0}).y(), ay = map({0, 0}).x();
        c.pen(0.3);
        c.arrow({box.left(), ax}, {box.right() + 3, ax});
        c.arrow({ay, box.bottom()}, {ay, box.top() - 2});
        c.text({box.right() + 3, ax + 1.5}, plot.xLabel, Qt::AlignRight | Qt::AlignTop, 8.5, false,
               true);
        c.text({ay - 1.5, box.top() - 2}, plot.yLabel, Qt::AlignRight | Qt::AlignTop, 8.5, false,
               true);
        c.text({ay - 1, ax + 1}, u"0"_s, Qt::AlignRight | Qt::AlignTop, 7.5);
    } else {
        // Number of decimals needed to print the step: 0.5 has the logarithm -0.3, rounded down to
        // -1, so one decimal; 0.02 needs two; steps of 1 and more need none. The 1e-9 keeps an
        // exact power of ten from slipping to the next lower integer.
        const int decimalsX = std::max(0, int(-std::floor(std::log10(xstep) + 1e-9)));
        const int decimalsY = std::max(0, int(-std::floor(std::log10(ystep) + 1e-9)));
        // Adding the step again and again gathers rounding errors. The small allowance past xmax
        // keeps the last tick from being lost to them.
        for (double x = xmin; x <= xmax + xstep * 1e-6; x += xstep) {
            const qreal px = map({x, ymin}).x();
            c.pen(0.12, Qt::SolidLine, QColor(200, 200, 200));
            c.line({px, box.top()}, {px, box.bottom()});
            c.pen(0.25);
            c.line({px, box.bottom()}, {px, box.bottom() + 1});
            c.text({px, box.bottom() + 1.5}, Number(x, decimalsX), Qt::AlignHCenter | Qt::AlignTop,
                   7);
        }
        for (double y = ymin; y <= ymax + ystep * 1e-6; y += ystep) {
            const qreal py = map({xmin, y}).y();
            c.pen(0.12, Qt::SolidLine, QColor(200, 200, 200));
            c.line({box.left(), py}, {box.right(), py});
            c.pen(0.25);
            c.line({box.left() - 1, py}, {box.left(), py});
            c.text({box.left() - 1.8, py}, Number(y, decimalsY), Qt::AlignRight | Qt::AlignVCenter,
                   7);
        }
        c.pen(0.3);
        // Drawn after the grid so that the dark frame covers the grey lines on its edges.
        c.rect(box);
        c.text({box.right(), box.bottom() + 5.5}, plot.xLabel, Qt::AlignRight | Qt::AlignTop, 8,
               false, true);
        c.text({box.left() + 1.5, box.top() + 1}, plot.yLabel, Qt::AlignLeft | Qt::AlignTop, 8,
               false, true);
    }

    // Confines the curves to the graph. The 2 mm beyond the box let markers that sit on the edge
    // show whole. The matching restore() below lifts the clip again before the notes, which may
    // stand outside the box.
    c.painter().save();
    c.painter().setClipRect(
        QRectF(c.at(box.topLeft() - QPointF(2, 2)), c.at(box.bottomRight() + QPointF(2, 2))));
    for (const QPointF &g : plot.guides) {
        c.pen(0.2, Qt::DashLine, QColor(90, 90, 90));
        // A guide is a dashed drop from the point to each axis. It ends at zero, or at the edge of
        // the graph when the range starts above zero; the zeros passed for the other coordinate
        // are not used.
        const QPointF p = map(g);
        c.line(p, {p.x(), map({0, std::max(0.0, ymin)}).y()});
        c.line(p, {map({std::max(0.0, xmin), 0}).x(), p.y()});
    }
    // Counts the series without markers too, because the legend takes a series' marker shape from
    // its position in plot.series.
    int index = 0;
    for (const Series &s : plot.series) {
        std::vector<QPointF> pts;
        for (QPointF p : s.points)
            pts.push_back(map(p));
        if (s.line) {
            c.pen(plot.sketch ? 0.4 : 0.3, s.dashed ? Qt::DashLine : Qt::SolidLine);
            c.polyline(pts);
        }
        if (s.markers) {
            // Markers come after the line, so the white-filled shapes hide the part of the line
            // that runs through them.
            c.pen(0.25);
            for (QPointF p : pts)
                Marker(c, p, index);
        }
        ++index;
    }
    c.painter().restore();
    for (const auto &[where, label] : plot.notes)
        c.text(map(where), label, Qt::AlignCenter, 8, false, true);

    // Legend in whichever corner of the graph holds the fewest points.
    std::vector<const Series *> named;
    for (const Series &s : plot.series)
        if (!s.name.isEmpty())
            named.push_back(&s);
    // One name needs no legend, and a sketch carries its names as notes beside the curves.
    if (named.size() < 2 || plot.sketch)
        return;
    qreal w = 0;
    for (const Series *s : named)
        w = std::max(w, c.textWidth(s->name, 7));
    // Room for the line sample in front of a name, which starts 10 mm in, and a small margin
    // behind it.
    w += 12;
    const qreal h = 4.2 * qreal(named.size()) + 2;
    // Candidate places in order of preference. The one at the top left hangs 5 mm lower than its
    // neighbour to stay clear of the y label written in that corner.
    const QRectF corners[] = {
        {box.right() - w - 2, box.top() + 2, w, h},
        {box.left() + 2, box.top() + 7, w, h},
        {box.right() - w - 2, box.bottom() - h - 2, w, h},
        {box.left() + 2, box.bottom() - h - 2, w, h},
    };
    QRectF best = corners[0];
    int fewest = std::numeric_limits<int>::max();
    for (const QRectF &r : corners) {
        int inside = 0;
        for (const Series &s : plot.series)
            for (std::size_t i = 0; i + 1 < s.points.size(); ++i)
                for (int k = 0; k <= 8; ++k) {
                    // Tests nine places along each stretch between neighbouring points, so a line
                    // that crosses a corner counts even if no data point lies in it. The box is
                    // widened by 2 mm to keep the legend off lines that pass close by.
                    const QPointF p =
                        map(s.points[i] + (s.points[i + 1] - s.points[i]) * (k / 8.0));
                    inside += r.adjusted(-2, -2, 2, 2).contains(p);
                }
        // With a strict comparison the earlier corner wins a tie, so an empty top right corner is
        // taken first.
        if (inside < fewest) {
            fewest = inside;
            best = r;
        }
    }
    c.pen(0.2);
    c.fill(Qt::white);
    c.rect(best);
    c.noFill();
    for (std::size_t i = 0; i < named.size(); ++i) {
        const qreal y = best.top() + 3 + 4.2 * qreal(i);
        // The pointers in named lead into plot.series, so the difference from the first element is
        // the index that chose the marker in the graph.
        const int kind = int(named[i] - &plot.series.front());
        if (named[i]->line) {
            c.pen(0.3, named[i]->dashed ? Qt::DashLine : Qt::SolidLine);
            c.line({best.left() + 1.5, y}, {best.left() + 8.5, y});
        }
        if (named[i]->markers) {
            c.pen(0.25);
            Marker(c, {best.left() + 5, y}, kind);
        }
        c.text({best.left() + 10, y}, named[i]->name, Qt::AlignLeft | Qt::AlignVCenter, 7);
    }
}

void DrawBars(Canvas &c, const Table &table, int labelColumn, int valueColumn) {
    struct Bar {
        QString label, text;
        double value;
    };
    std::vector<Bar> bars;
    for (const QStringList &row : table.rows) {
        const double v = CellValue(row.value(valueColumn));
        // Zero, negative and unreadable values get no bar. This also keeps lo above zero, which
        // the ratio and the logarithms below depend on.
        if (std::isfinite(v) && v > 0)
            bars.push_back({row.value(labelColumn), row.value(valueColumn), v});
    }
    if (bars.empty())
        return;
    double lo = bars.front().value, hi = lo;
    for (const auto &b : bars) {
        lo = std::min(lo, b.value);
        hi = std::max(hi, b.value);
    }
    // When the largest value is more than 40 times the smallest, small bars would vanish on a
    // linear scale, so lengths follow the logarithm instead.
    const bool log = hi / lo > 40;
    qreal labelW = 0;
    for (const auto &b : bars)
        labelW = std::max(labelW, c.textWidth(b.label, 7.5));
    // Long labels get a smaller face rather than running off the page.
    const qreal labelPt = labelW > 70 ? 7.5 * 70 / labelW : 7.5;
    // Bars start behind the label column, which takes 70 mm at most; a label 100 mm wide at 7.5
    // points is set at 5.25 points to fit. The 22 mm taken off on the right are room for the
    // values.
    const qreal x0 = std::min(labelW, 70.0) + 4;
    const qreal maxLen = c.width() - x0 - 22;
    const qreal pitch = (c.height() - 6) / qreal(bars.size());
    auto length = [&](double v) {
        if (!log)
            return maxLen * v / hi;
        const double span = std::log10(hi) - std::log10(lo);
        // The smallest value still gets 12 % of the full length, because its logarithm alone would
        // give zero. With values from 1 to 100, a value of 10 lies half way and gets 0.12 + 0.88 x
        // 0.5 = 0.56 of the length.
        return maxLen * (0.12 + 0.88 * (std::log10(v) - std::log10(lo)) / span);
    };
    for (std::size_t i = 0; i < bars.size(); ++i) {
        const qreal y = 2 + pitch * qreal(i);
        const qreal len = length(bars[i].value);
        c.text({x0 - 2, y + pitch / 2}, bars[i].label, Qt::AlignRight | Qt::AlignVCenter, labelPt);
        c.pen(0.2);
        c.fill(QColor(120, 150, 200));
        // The bar fills 64 % of its row and leaves 18 % free above and below.
        c.rect(QRectF(x0, y + pitch * 0.18, len, pitch * 0.64));
        c.noFill();
        c.text({x0 + len + 1.5, y + pitch / 2}, bars[i].text, Qt::AlignLeft | Qt::AlignVCenter, 7);
    }
    c.pen(0.3);
    c.line({x0, 1}, {x0, c.height() - 3});
    // Lengths on a logarithmic scale are not proportional to the values, so the reader is told.
    if (log)
        c.text({c.width(), c.height() - 1}, u"логарифмическая шкала"_s,
               Qt::AlignRight | Qt::AlignBottom, 6.5, false, true);
}

// --- Circuit symbols -----------------------------------------------------------

namespace {

enum class Part {
    Battery,
    Resistor,
    Rheostat,
    Key,
    Meter,
    Capacitor,
    Inductor,
    Generator,
    Box,
    Tube
};

struct El {
    Part part;
    QString label;
    QString across = {}; // letter of a meter connected across this element
};

// Distance from a symbol's centre to its ends along the wire. Component() stops its wires there,
// so these numbers have to match the shapes in DrawPart(): too small and the wire runs into the
// symbol, too large and a gap shows.
qreal HalfLength(Part p) {
    switch (p) {
    case Part::Battery:
    case Part::Capacitor:
        return 0.9;
    case Part::Resistor:
    case Part::Rheostat:
        return 5;
    case Part::Key:
        return 4;
    case Part::Meter:
    case Part::Generator:
        return 4.5;
    case Part::Inductor:
        return 6;
    case Part::Box:
        return 8;
    case Part::Tube:
        return 6.5;
    }
    return 5;
}

// Extent of a symbol to the side of its wire. It sets how far off the label stands, how far out a
// parallel meter goes and how much margin DrawLoop() leaves.
qreal HalfWidth(Part p) {
    switch (p) {
    case Part::Battery:
        return 4;
    case Part::Resistor:
    case Part::Rheostat:
        return 2.5;
    case Part::Key:
        return 3.2;
    case Part::Meter:
    case Part::Generator:
        return 4.5;
    case Part::Capacitor:
        return 3.5;
    case Part::Inductor:
        return 2;
    case Part::Box:
        return 4;
    case Part::Tube:
        return 6.5;
    }
    return 3;
}

// Draws a symbol centred at m along direction d; n is the side its label goes.
void DrawPart(Canvas &c, Part part, const QString &label, QPointF m, QPointF d, QPointF n) {
    // Shapes are written in the symbol's own axes: u runs along the wire and v towards the label
    // side. One set of numbers then serves all four sides of a loop. d and n must be unit vectors.
    auto P = [&](qreal u, qreal v) { return m + d * u + n * v; };
    c.pen(0.3);
    switch (part) {
    case Part::Battery:
        // Two plates across the wire: the long thin one on the side the wire comes from, the short
        // thick one on the other.
        c.line(P(-0.9, -4), P(-0.9, 4));
        c.pen(0.8);
        c.line(P(0.9, -2), P(0.9, 2));
        c.pen(0.3);
        break;
    case Part::Resistor:
    case Part::Rheostat:
        c.fill(Qt::white);
        c.polygon({P(-5, -2), P(5, -2), P(5, 2), P(-5, 2)});
        c.noFill();
        // A rheostat is the resistor with a slanting arrow laid over it.
        if (part == Part::Rheostat)
            c.arrow(P(-5.5, -3.5), P(5.5, 3.8), 1.8);
        break;
    case Part::Key:
        c.dot(P(-4, 0), 0.6);
        c.dot(P(4, 0), 0.6);
        // The contact arm is drawn open: it starts on one contact and ends 3.2 mm off the wire
        // near the other.
        c.line(P(-4, 0), P(3.4, 3.2));
        break;
    case Part::Meter: {
        c.fill(Qt::white);
        c.circle(m, 4.5);
        c.noFill();
        // The letter goes inside the circle, smaller if there are two or more, and the function
        // returns at once so that the label is not written a second time beside the symbol.
        c.text(m, label, Qt::AlignCenter, label.size() > 1 ? 6.5 : 8, true);
        return;
    }
    case Part::Generator: {
        c.fill(Qt::white);
        c.circle(m, 4.5);
        c.noFill();
        std::vector<QPointF> wave;
        for (int i = 0; i <= 24; ++i) {
            const qreal x = -2.8 + 5.6 * i / 24.0;
            // The wave uses page coordinates and not P(), so it lies level even when the generator
            // sits on a vertical wire. One full period spans 5.6 mm.
            wave.push_back(m + QPointF(x, -1.4 * std::sin(2 * kPi * x / 5.6)));
        }
        c.polyline(wave);
        break;
    }
    case Part::Capacitor:
        c.pen(0.5);
        c.line(P(-0.9, -3.5), P(-0.9, 3.5));
        c.line(P(0.9, -3.5), P(0.9, 3.5));
        c.pen(0.3);
        break;
    // Four half circles, each 3 mm long, bulging to the label side. The first starts at u = -4.5 -
    // 1.5 = -6 and the last ends at 4.5 + 1.5 = 6, which are the ends HalfLength() gives.
    case Part::Inductor: {
        std::vector<QPointF> coil;
        for (int k = 0; k < 4; ++k)
            for (int i = 0; i <= 12; ++i) {
                const qreal t = kPi - kPi * i / 12.0;
                coil.push_back(P(-4.5 + 3 * k + 1.5 * std::cos(t), 1.6 * std::sin(t)));
            }
        c.polyline(coil);
        break;
    }
    case Part::Box:
        c.fill(Qt::white);
        c.polygon({P(-8, -4), P(8, -4), P(8, 4), P(-8, 4)});
        c.noFill();
        c.text(m, label, Qt::AlignCenter, 6.5);
        return;
    // A circle with a straight plate on the side the wire leaves by and a shorter electrode with
    // bent ends on the other. The white fill must come before the electrodes, or it would cover
    // them.
    case Part::Tube:
        c.fill(Qt::white);
        c.circle(m, 6.5);
        c.noFill();
        c.line(P(6.5, 0), P(2.2, 0));
        c.pen(0.6);
        c.line(P(2.2, -3), P(2.2, 3));
        c.pen(0.3);
        c.line(P(-6.5, 0), P(-2.2, 0));
        c.line(P(-2.2, -1.8), P(-2.2, 1.8));
        c.line(P(-2.2, -1.8), P(-3.2, -2.6));
        c.line(P(-2.2, 1.8), P(-3.2, 2.6));
        break;
    }
    // The label stands 1.8 mm outside the symbol. Meters and boxes have returned above with their
    // text inside.
    if (!label.isEmpty())
        TextBeside(c, m + n * (HalfWidth(part) + 1.8), n, label);
}

// How far a parallel meter stands off the element it measures.
qreal AcrossOffset(Part p) {
    // Measured from centre to centre. For a resistor it is 2.5 + 8 = 10.5 mm, and as the meter's
    // radius is 4.5 mm, 3.5 mm stay free between the two symbols.
    return HalfWidth(p) + 8;
}

// The element between a and b with wires to both ends; outward points away
// from the loop, where a parallel meter goes.
void Component(Canvas &c, const El &e, QPointF a, QPointF b, QPointF outward) {
    const QPointF d = Unit(b - a);
    const QPointF m = (a + b) / 2;
    // The wires stop at the symbol's ends, so open symbols such as the battery or the capacitor
    // show no line through their middle.
    const qreal h = HalfLength(e.part);
    c.pen(0.3);
    c.line(a, m - d * h);
    c.line(m + d * h, b);
    // If a parallel meter takes the outer side, the label moves to the inside of the loop, where
    // the two do not collide.
    DrawPart(c, e.part, e.label, m, d, e.across.isEmpty() ? outward : -outward);
    if (e.across.isEmpty())
        return;
    // Distance from the centre to the two junctions. It is 3.5 mm beyond the symbol but no less
    // than 7 mm, so the branches clear the meter's circle, and no more than half the wire, so they
    // stay between a and b. A resistor gets 8.5 mm, a battery 7 mm.
    const qreal reach =
        std::min(std::max(h + 3.5, 7.0), std::hypot(b.x() - a.x(), b.y() - a.y()) / 2);
    const QPointF j1 = m - d * reach, j2 = m + d * reach;
    const QPointF o = outward * AcrossOffset(e.part);
    const QPointF meter = m + o;
    c.pen(0.3);
    // Each branch leaves its junction at a right angle, turns parallel to the wire and ends 4.5 mm
    // from the meter's centre, on its circle.
    c.polyline({j1, j1 + o, meter - d * 4.5});
    c.polyline({meter + d * 4.5, j2 + o, j2});
    c.dot(j1);
    c.dot(j2);
    DrawPart(c, Part::Meter, e.across, meter, d, outward);
}

// The parts on the four sides of a rectangular circuit. The lists follow the loop clockwise, so
// bottom runs from right to left and left from bottom to top.
struct Loop {
    std::vector<El> top, right, bottom, left;
};

void DrawEdge(Canvas &c, const std::vector<El> &parts, QPointF a, QPointF b, QPointF outward) {
    c.pen(0.3);
    if (parts.empty()) {
        c.line(a, b);
        return;
    }
    // Parts share the edge evenly: three on an edge of 90 mm get 30 mm each, with their symbols in
    // the middle of their shares.
    const QPointF step = (b - a) / qreal(parts.size());
    for (std::size_t i = 0; i < parts.size(); ++i)
        Component(c, parts[i], a + step * qreal(i), a + step * qreal(i + 1), outward);
}

// Room an edge needs outside the loop for its symbols, labels and meters.
qreal Margin(const std::vector<El> &parts, qreal plain) {
    // The edge needs as much room as its widest part. A resistor with a meter across takes 10.5 +
    // 4.5 + 1.5 = 16.5 mm: the offset, the meter's radius and a small gap.
    qreal m = plain;
    for (const El &e : parts)
        m = std::max(m,
                     e.across.isEmpty() ? HalfWidth(e.part) + 5 : AcrossOffset(e.part) + 4.5 + 1.5);
    return m;
}

void DrawLoop(Canvas &c, const Loop &loop, const QRectF &cell) {
    // The cell is first reduced by what the symbols need outside the wires, then the edges are
    // drawn clockwise from the top left. Each edge gets the unit vector that points out of the
    // loop; up is (0, -1), as y grows downwards.
    const QRectF r = cell.adjusted(Margin(loop.left, 11), Margin(loop.top, 9),
                                   -Margin(loop.right, 11), -Margin(loop.bottom, 9));
    DrawEdge(c, loop.top, r.topLeft(), r.topRight(), {0, -1});
    DrawEdge(c, loop.right, r.topRight(), r.bottomRight(), {1, 0});
    DrawEdge(c, loop.bottom, r.bottomRight(), r.bottomLeft(), {0, 1});
    DrawEdge(c, loop.left, r.bottomLeft(), r.topLeft(), {-1, 0});
}

void DrawLoops(Canvas &c, const std::vector<Loop> &loops) {
    // A single loop is 100 mm wide. Several stand side by side and share the width with 85 mm each
    // at most; the group is centred on the canvas.
    const qreal width = loops.size() == 1 ? 100 : std::min(85.0, c.width() / qreal(loops.size()));
    const qreal x0 = (c.width() - width * qreal(loops.size())) / 2;
    for (std::size_t i = 0; i < loops.size(); ++i)
        DrawLoop(c, loops[i], QRectF(x0 + width * qreal(i), 0, width, c.height()));
}

// --- Drawings of the works -------------------------------------------------------

// Equipotentials and field lines of two opposite line charges: both families
// are circles (Apollonius circles and circles through both charges).
void DrawTwoElectrodes(Canvas &c, bool labels) {
    const QPointF o(c.width() / 2, c.height() / 2);
    // Half the distance between the charges, limited by the width and by the height so that both
    // charges fit on flat and on narrow canvases.
    const qreal a = std::min(c.width() / 5, c.height() * 0.55);
    c.painter().save();
    // Many of the circles are larger than the canvas, so the drawing is cut at its edges.
    c.painter().setClipRect(QRectF(c.at({0, 0}), c.at({c.width(), c.height()})));
    c.pen(0.3);
    // k is the ratio of the distances to the two charges, constant along an equipotential. For k =
    // 2.5 the circle has its centre at 1.38a and a radius of 0.95a, around the right charge.
    // Values below 1 give the circles around the left one; 0.4 is the mirror image of 2.5.
    for (qreal k : {0.25, 0.4, 0.62, 1.6, 2.5, 4.0}) {
        const qreal x0 = a * (k * k + 1) / (k * k - 1);
        const qreal r = 2 * a * k / std::abs(k * k - 1);
        c.circle(o + QPointF(x0, 0), r);
    }
    // The equipotential for k = 1, half way between the charges. It is a straight line, and the
    // formulas above would divide by zero for it.
    c.line(o + QPointF(0, -c.height()), o + QPointF(0, c.height()));
    c.pen(0.25, Qt::DashLine, QColor(40, 40, 40));
    c.line(o + QPointF(-c.width(), 0), o + QPointF(c.width(), 0));
    // Field lines are circles centred on the middle line. With the centre at height yc the radius
    // is the hypotenuse of a and yc, which makes the circle pass through both charges. s mirrors
    // each one to the other side of the axis.
    for (qreal y0 : {0.35, 0.9, 1.8, 4.0}) {
        for (qreal s : {-1.0, 1.0}) {
            const qreal yc = s * y0 * a;
            const qreal r = std::hypot(a, yc);
            c.pen(0.25, Qt::DashLine, QColor(40, 40, 40));
            c.circle(o + QPointF(0, yc), r);
            // Field direction at the top of the arc: from + (left) to − (right).
            const QPointF apex = o + QPointF(0, yc - s * r);
            // A solid pen, so that the arrow head is not outlined in dashes. An arc whose top is
            // less than 1 mm inside the canvas gets no arrow.
            c.pen(0.25);
            if (apex.y() > 1 && apex.y() < c.height() - 1)
                c.arrow(apex - QPointF(1.5, 0), apex + QPointF(1.0, 0), 1.8);
        }
    }
    c.painter().restore();
    // Drawn after the lines, with white inside, so that the field lines appear to end on the
    // electrodes.
    c.pen(0.3);
    c.fill(Qt::white);
    c.circle(o - QPointF(a, 0), 3);
    c.circle(o + QPointF(a, 0), 3);
    c.noFill();
    c.text(o - QPointF(a, 0), u"+"_s, Qt::AlignCenter, 10, true);
    c.text(o + QPointF(a, 0), u"−"_s, Qt::AlignCenter, 10, true);
    if (labels) {
        c.text(o - QPointF(a, 4.5), u"Э₁"_s, Qt::AlignHCenter | Qt::AlignBottom, 8);
        c.text(o + QPointF(a, -4.5), u"Э₂"_s, Qt::AlignHCenter | Qt::AlignBottom, 8);
    }
}

Plot Sketch(const QString &x, const QString &y) {
    Plot p;
    p.xLabel = x;
    p.yLabel = y;
    p.sketch = true;
    return p;
}

// Samples f at 121 evenly spaced points, both ends included. f is called only before Curve()
// returns, so the lambdas passed in may hold references to the caller's local variables.
Series Curve(double from, double to, const std::function<double(double)> &f, bool dashed = false) {
    Series s;
    s.markers = false;
    s.dashed = dashed;
    for (int i = 0; i <= 120; ++i) {
        const double x = from + (to - from) * i / 120.0;
        s.points.emplace_back(x, f(x));
    }
    return s;
}

void DrawHysteresis(Canvas &c, const QString &x, const QString &y, const QString &remanent,
                    const QString &coercive) {
    Plot p = Sketch(x, y);
    const double hc = 0.6, w = 0.75, hm = 3;
    // The two branches are the same S-curve shifted left and right by hc, so the upper one crosses
    // zero at -hc, where the label for the coercive value is placed.
    p.series.push_back(Curve(-hm, hm, [&](double h) { return std::tanh((h + hc) / w); }));
    p.series.push_back(Curve(-hm, hm, [&](double h) { return std::tanh((h - hc) / w); }));
    // The dashed first magnetisation starts at the origin. The second factor grows from 0.55 to
    // about 1, which holds the curve down at first and lets it meet the loop near hm.
    p.series.push_back(Curve(
        0, hm, [&](double h) { return std::tanh(h / w) * (0.55 + 0.45 * std::tanh(h)); }, true));
    // Height of the upper branch at zero field, tanh(0.6 / 0.75) = 0.66; the note for the remanent
    // value stands just above that crossing.
    const double br = std::tanh(hc / w);
    p.notes.push_back({{0.38, br + 0.12}, remanent});
    p.notes.push_back({{-hc - 0.3, -0.12}, coercive});
    DrawPlot(c, p);
    c.pen(0.3);
}

void DrawMagnetron(Canvas &c) {
    // The left 45 % of the canvas shows the tube from above, the rest a graph of current against
    // current.
    Canvas left = c.sub(QRectF(0, 0, c.width() * 0.45, c.height()));
    const QPointF o(left.width() / 2 + 8, left.height() / 2);
    const qreal ra = std::min(left.height() / 2 - 4, 30.0);
    left.pen(0.6);
    left.circle(o, ra);
    left.pen(0.3);
    left.fill(Qt::black);
    left.circle(o, 1.2);
    left.noFill();
    // Trajectories: circles through the cathode, leaving it radially.
    const struct {
        qreal radius, angle;
        QString label;
    } paths[] = {{0.9 * ra, 100, u"1"_s}, {0.5 * ra, 220, u"2"_s}, {0.33 * ra, 330, u"3"_s}};
    // A circular path through the cathode gets as far as twice its radius from it. With 0.9 of ra
    // it runs into the anode, with 0.5 it just comes up to it, and with 0.33 it turns back and
    // closes at the cathode.
    for (const auto &t : paths) {
        const qreal a = t.angle * kPi / 180;
        // The sine is negated because y grows downwards, so angles count anticlockwise as in a
        // textbook.
        const QPointF u(std::cos(a), -std::sin(a));
        const QPointF n(-u.y(), u.x());
        const QPointF centre = o + n * t.radius;
        std::vector<QPointF> pts;
        for (int i = 0; i <= 180; ++i) {
            const qreal phi = 2 * kPi * i / 180.0;
            // Start at the cathode, bend towards n.
            const QPointF p = centre - n * t.radius * std::cos(phi) + u * t.radius * std::sin(phi);
            // The path ends where it meets the anode, so the loop may stop before a full turn.
            if (std::hypot(p.x() - o.x(), p.y() - o.y()) > ra)
                break;
            pts.push_back(p);
        }
        left.pen(0.35, Qt::DashLine);
        left.polyline(pts);
        // The number stands a third of the way along the part that was drawn, moved 12 % further
        // from the cathode to clear the line.
        const QPointF mid = pts[pts.size() / 3];
        left.text(mid + (mid - o) * 0.12, t.label, Qt::AlignCenter, 8, true);
    }
    left.text(o + QPointF(0, ra + 1.5), u"анод"_s, Qt::AlignHCenter | Qt::AlignTop, 7.5);
    left.pen(0.3);
    const QPointF b(o.x() - ra - 7, o.y() - ra + 3);
    left.circle(b, 2);
    // A circle with a dot in it is the usual sign for a field pointing at the reader.
    left.dot(b, 0.5);
    left.text(b + QPointF(0, 3), u"B"_s, Qt::AlignHCenter | Qt::AlignTop, 8, false, true);

    Canvas right = c.sub(QRectF(c.width() * 0.45, 0, c.width() * 0.55, c.height()));
    Plot p = Sketch(u"Iс"_s, u"Iа"_s);
    // A smooth step from 1 down to 0 that passes 0.5 at x = 1. The guide lines go to that point,
    // and the critical current is marked there.
    p.series.push_back(Curve(0, 2, [](double x) { return 1 / (1 + std::exp((x - 1) * 9)); }));
    p.guides.push_back({1, 0.5});
    p.notes.push_back({{1.12, 0.06}, u"Iкр"_s});
    DrawPlot(right, p);
}

void DrawSolenoid(Canvas &c) {
    const qreal yAxis = 14, rad = 8;
    // The graph takes the canvas below the coil, from 14 + 8 + 2 = 24 mm down. It keeps the full
    // width, so x positions mean the same on both canvases.
    Canvas lower = c.sub(QRectF(0, yAxis + rad + 2, c.width(), c.height() - yAxis - rad - 2));
    Plot p = Sketch(u"x"_s, u"B"_s);
    const double l = 1.0, r = 0.1;
    p.series.push_back(Curve(-0.8, 0.8, [&](double x) {
        // Field on the axis of a coil of finite length, as a share of the field of an endless one;
        // a and b are the distances to its two ends. In the middle it gives 0.98 and at an end
        // 0.4975, which is why the guides are set at half height there.
        const double a = l / 2 - x, b = l / 2 + x;
        return 0.5 * (a / std::hypot(a, r) + b / std::hypot(b, r));
    }));
    p.guides.push_back({0.5, 0.5});
    p.guides.push_back({-0.5, 0.5});
    p.notes.push_back({{0.55, 1.07}, u"B₀ = μ₀nI"_s});
    p.notes.push_back({{0.5, -0.08}, u"l/2"_s});
    p.notes.push_back({{-0.5, -0.08}, u"−l/2"_s});
    p.notes.push_back({{0.66, 0.52}, u"B₀/2"_s});
    DrawPlot(lower, p);

    // The coil drawn above the graph with its ends over x = ±l/2.
    const PlotFrame frame = FrameOf(lower, p);
    // Takes the places of x = -0.5 and 0.5 from the frame the graph was drawn with, so the coil's
    // ends stay above the guide lines if the canvas or the range changes.
    const qreal x0 = frame.map({-0.5, 0}).x(), x1 = frame.map({0.5, 0}).x();
    c.pen(0.2, Qt::DashDotLine, QColor(90, 90, 90));
    c.line({frame.box.left(), yAxis}, {frame.box.right() + 3, yAxis});
    c.pen(0.35);
    for (int i = 0; i <= 20; ++i)
        c.ellipse({x0 + (x1 - x0) * i / 20.0, yAxis}, 1.4, rad);
    c.line({x0, yAxis - rad}, {x1, yAxis - rad});
    c.line({x0, yAxis + rad}, {x1, yAxis + rad});
    c.text({(x0 + x1) / 2, yAxis - rad - 1}, u"I"_s, Qt::AlignHCenter | Qt::AlignBottom, 8, false,
           true);
    c.pen(0.2, Qt::DashLine, QColor(90, 90, 90));
    c.line({x0, yAxis + rad}, {x0, yAxis + rad + 8});
    c.line({x1, yAxis + rad}, {x1, yAxis + rad + 8});
}

void DrawConductor(Canvas &c, bool electrons) {
    // The cylinder lies between two ellipses 28 mm from the canvas edges. Its middle is 4 mm above
    // the centre to leave room for the length dimension below.
    const qreal x0 = 28, x1 = c.width() - 28, yc = c.height() / 2 - 4, ry = 12, rx = 4.5;
    c.pen(0.35);
    c.fill(QColor(235, 235, 235));
    c.ellipse({x0, yc}, rx, ry);
    c.noFill();
    c.line({x0, yc - ry}, {x1, yc - ry});
    c.line({x0, yc + ry}, {x1, yc + ry});
    // The right end face comes after the side lines, so its fill covers the parts of them that
    // reach into the ellipse.
    c.fill(QColor(215, 215, 215));
    c.ellipse({x1, yc}, rx, ry);
    c.noFill();
    c.text({x1 + rx + 2, yc - ry + 2}, u"S"_s, Qt::AlignLeft | Qt::AlignVCenter, 9, false, true);
    if (electrons) {
        for (qreal y : {yc - 6, yc, yc + 6})
            c.arrow({x0 + 14, y}, {x1 - 14, y}, 2);
        c.text({x1 - 13, yc - 6}, u"E, j"_s, Qt::AlignLeft | Qt::AlignBottom, 8.5, false, true);
        // Electrons are negative, so their arrows point left, against the field and the current
        // density.
        for (qreal x : {x0 + 30, x0 + 55, x0 + 80}) {
            const QPointF e(x, yc + 3);
            c.fill(Qt::white);
            c.circle(e, 1.6);
            c.noFill();
            c.text(e, u"−"_s, Qt::AlignCenter, 7, true);
            c.pen(0.3);
            c.arrow(e - QPointF(2, 0), e - QPointF(9, 0), 1.6);
        }
        c.text({x0 + 21, yc + 3}, u"v"_s, Qt::AlignRight | Qt::AlignVCenter, 8, false, true);
    } else {
        c.pen(0.25, Qt::DashLine);
        // Without electrons, the end face shows its diameter as a dashed line, and an arrow leads
        // to it from the letter outside.
        c.line({x1 - rx * 0.1, yc - ry}, {x1 - rx * 0.1, yc + ry});
        c.pen(0.3);
        c.arrow({x1 + rx + 8, yc + ry + 4}, {x1, yc + ry});
        c.text({x1 + rx + 8, yc + ry + 4}, u"d"_s, Qt::AlignLeft | Qt::AlignTop, 9, false, true);
    }
    // Length dimension.
    const qreal yd = yc + ry + 7;
    c.pen(0.25);
    c.line({x0, yc + ry + 2}, {x0, yd + 2});
    c.line({x1, yc + ry + 2}, {x1, yd + 2});
    // Both arrows start in the middle and point outwards, which together gives a dimension line
    // with a head at each end.
    c.arrow({(x0 + x1) / 2, yd}, {x0, yd}, 1.8);
    c.arrow({(x0 + x1) / 2, yd}, {x1, yd}, 1.8);
    c.text({(x0 + x1) / 2, yd + 1}, u"l"_s, Qt::AlignHCenter | Qt::AlignTop, 9, false, true);
}

void DrawHallPlate(Canvas &c) {
    const QRectF plate((c.width() - 90) / 2, 16, 90, 32);
    c.pen(0.2, Qt::SolidLine, QColor(110, 110, 110));
    // Crosses spread over the plate stand for a field pointing away from the reader. They are
    // drawn first, so the charges and arrows lie on top.
    for (qreal x = plate.left() + 8; x < plate.right() - 4; x += 14)
        for (qreal y = plate.top() + 7; y < plate.bottom() - 3; y += 9) {
            c.line({x - 1.2, y - 1.2}, {x + 1.2, y + 1.2});
            c.line({x - 1.2, y + 1.2}, {x + 1.2, y - 1.2});
        }
    c.pen(0.4);
    c.rect(plate);
    c.text({plate.right(), plate.bottom() + 1.5}, u"B — от нас"_s, Qt::AlignRight | Qt::AlignTop, 7,
           false, true);
    // Current leads.
    c.pen(0.3);
    c.line({plate.left() - 14, plate.center().y()}, {plate.left(), plate.center().y()});
    c.line({plate.right(), plate.center().y()}, {plate.right() + 14, plate.center().y()});
    c.arrow({plate.left() - 14, plate.center().y()}, {plate.left() - 5, plate.center().y()});
    c.text({plate.left() - 10, plate.center().y() - 1.5}, u"I"_s,
           Qt::AlignHCenter | Qt::AlignBottom, 9, false, true);
    // Charges gathered on the faces: electrons, moving against the current,
    // are pushed to face A.
    for (qreal x = plate.left() + 10; x < plate.right() - 5; x += 12) {
        c.text({x, plate.top() + 2.5}, u"−"_s, Qt::AlignCenter, 9, true);
        c.text({x, plate.bottom() - 2.5}, u"+"_s, Qt::AlignCenter, 8, true);
    }
    // A sample electron with two arrows: its velocity to the left, against the current, and the
    // magnetic force upwards to face A, in line with the minus signs gathered there.
    const QPointF e(plate.center().x() + 18, plate.center().y() + 2);
    c.fill(Qt::white);
    c.circle(e, 1.6);
    c.noFill();
    c.text(e, u"−"_s, Qt::AlignCenter, 7, true);
    c.arrow(e - QPointF(2.2, 0), e - QPointF(12, 0), 1.6);
    c.text(e - QPointF(12, -1.5), u"v"_s, Qt::AlignHCenter | Qt::AlignTop, 8, false, true);
    c.arrow(e - QPointF(0, 2.2), e - QPointF(0, 10), 1.6);
    c.text(e - QPointF(-1.5, 8), u"Fл"_s, Qt::AlignLeft | Qt::AlignVCenter, 8, false, true);
    c.text({plate.left() + 2, plate.top() - 1}, u"A"_s, Qt::AlignLeft | Qt::AlignBottom, 8, true);
    c.text({plate.left() + 2, plate.bottom() + 1}, u"C"_s, Qt::AlignLeft | Qt::AlignTop, 8, true);
    // Hall voltmeter between the faces.
    const qreal xv = plate.center().x() - 20, xm = plate.right() + 28;
    c.pen(0.3);
    // The leads go round the right end of the plate, 8 mm above and below it, and stop 4.5 mm from
    // the meter's centre, at the edge of its circle.
    c.polyline({{xv, plate.top()},
                {xv, plate.top() - 8},
                {xm, plate.top() - 8},
                {xm, plate.center().y() - 4.5}});
    c.polyline({{xv, plate.bottom()},
                {xv, plate.bottom() + 8},
                {xm, plate.bottom() + 8},
                {xm, plate.center().y() + 4.5}});
    c.dot({xv, plate.top()});
    c.dot({xv, plate.bottom()});
    DrawPart(c, Part::Meter, u"mV"_s, {xm, plate.center().y()}, {0, 1}, {1, 0});
    c.text({xm + 5.5, plate.center().y()}, u"UH"_s, Qt::AlignLeft | Qt::AlignVCenter, 8, false,
           true);
}

void DrawBands(Canvas &c) {
    const qreal x0 = 30, x1 = c.width() - 30;
    // The bands keep a fixed height of 14 mm at the top and bottom, so a taller canvas widens the
    // gap between them and not the bands.
    const QRectF conduction(x0, 6, x1 - x0, 14);
    const QRectF valence(x0, c.height() - 20, x1 - x0, 14);
    c.pen(0.3);
    c.fill(QColor(225, 235, 250));
    c.rect(conduction);
    c.fill(QColor(190, 205, 230));
    c.rect(valence);
    c.noFill();
    c.text({x0 + 3, conduction.top() + 3}, u"Зона проводимости"_s, Qt::AlignLeft | Qt::AlignTop, 8);
    c.text({x0 + 3, valence.bottom() - 2}, u"Валентная зона"_s, Qt::AlignLeft | Qt::AlignBottom, 8);
    c.text({x0 + 3, c.height() / 2}, u"Запрещённая зона"_s, Qt::AlignLeft | Qt::AlignVCenter, 8,
           false, true);
    c.arrow({x0 - 10, c.height() - 4}, {x0 - 10, 4});
    c.text({x0 - 12, 4}, u"E"_s, Qt::AlignRight | Qt::AlignTop, 9, false, true);
    c.pen(0.25);
    // Two arrows from inside the gap touch the edges of the bands and mark its width, named beside
    // them.
    c.arrow({x1 - 8, conduction.bottom() + 9}, {x1 - 8, conduction.bottom()}, 1.6);
    c.arrow({x1 - 8, valence.top() - 9}, {x1 - 8, valence.top()}, 1.6);
    c.text({x1 - 6, c.height() / 2}, u"ΔE"_s, Qt::AlignLeft | Qt::AlignVCenter, 9, false, true);
    // Each pair is an electron, filled, in the upper band and the hole it left, white, in the
    // lower one. The dashed arrow stops short of both circles, which have a radius of 1.2 mm.
    for (qreal x : {x0 + 48, x0 + 66, x0 + 84}) {
        const QPointF e(x, conduction.bottom() - 4);
        const QPointF h(x - 4, valence.top() + 4);
        c.pen(0.25, Qt::DashLine);
        c.arrow(h + QPointF(0.8, -1.8), e + QPointF(-0.6, 1.8), 1.6);
        c.pen(0.3);
        c.fill(Qt::black);
        c.circle(e, 1.2);
        c.fill(Qt::white);
        c.circle(h, 1.2);
        c.noFill();
    }
    c.text({x0 + 88, conduction.bottom() - 4}, u"электроны"_s, Qt::AlignLeft | Qt::AlignVCenter, 7);
    c.text({x0 + 84, valence.top() + 4}, u"дырки"_s, Qt::AlignLeft | Qt::AlignVCenter, 7);
}

// The leads end at (-6, 0) for the base, (3, -6) for the collector and (3, 6) for the emitter,
// times scale, measured from m. Callers connect wires and place letters by these numbers, so they
// must change together. The arrow on the emitter points outwards, as for n-p-n.
void DrawTransistorSymbol(Canvas &c, QPointF m, qreal scale = 1) {
    c.pen(0.3);
    c.circle(m, 6 * scale);
    c.pen(0.6);
    c.line(m + QPointF(-2, -3.5) * scale, m + QPointF(-2, 3.5) * scale);
    c.pen(0.3);
    c.line(m + QPointF(-6, 0) * scale, m + QPointF(-2, 0) * scale);
    c.line(m + QPointF(-2, -1.6) * scale, m + QPointF(3, -4.5) * scale);
    c.line(m + QPointF(3, -4.5) * scale, m + QPointF(3, -6) * scale);
    c.arrow(m + QPointF(-2, 1.6) * scale, m + QPointF(3, 4.5) * scale, 1.6 * scale);
    c.line(m + QPointF(3, 4.5) * scale, m + QPointF(3, 6) * scale);
}

void DrawTransistorStructure(Canvas &c) {
    const qreal y0 = 10, h = 26, x0 = 20;
    const QRectF e(x0, y0, 42, h), b(x0 + 42, y0, 14, h), k(x0 + 56, y0, 48, h);
    c.pen(0.35);
    c.fill(QColor(225, 235, 250));
    c.rect(e);
    c.fill(QColor(250, 230, 225));
    c.rect(b);
    c.fill(QColor(225, 235, 250));
    c.rect(k);
    c.noFill();
    c.text({e.center().x(), y0 + 3.5}, u"n"_s, Qt::AlignCenter, 8, true);
    c.text({b.center().x(), y0 + 3.5}, u"p"_s, Qt::AlignCenter, 8, true);
    c.text({k.center().x(), y0 + 3.5}, u"n"_s, Qt::AlignCenter, 8, true);
    c.text({e.center().x() + 4, y0 + h - 2.5}, u"эмиттер"_s, Qt::AlignCenter, 7);
    c.text({k.center().x() + 4, y0 + h - 2.5}, u"коллектор"_s, Qt::AlignCenter, 7);
    c.text({b.center().x(), y0 - 1}, u"база"_s, Qt::AlignHCenter | Qt::AlignBottom, 8);
    c.pen(0.25, Qt::DashLine);
    // Dashed strips over the two junctions. The one at the collector is 6 mm wide, the one at the
    // emitter 4 mm.
    c.rect(QRectF(b.left() - 2, y0, 4, h));
    c.rect(QRectF(b.right() - 3, y0, 6, h));
    c.pen(0.3);
    const qreal leadY = y0 + h + 10;
    c.line({e.left() + 8, y0 + h}, {e.left() + 8, leadY});
    c.line({b.center().x(), y0 + h}, {b.center().x(), leadY});
    c.line({k.right() - 8, y0 + h}, {k.right() - 8, leadY});
    c.text({e.left() + 8, leadY + 1}, u"Э"_s, Qt::AlignHCenter | Qt::AlignTop, 8, true);
    c.text({b.center().x(), leadY + 1}, u"Б"_s, Qt::AlignHCenter | Qt::AlignTop, 8, true);
    c.text({k.right() - 8, leadY + 1}, u"К"_s, Qt::AlignHCenter | Qt::AlignTop, 8, true);
    // Electron flow from emitter to collector; a few recombine in the base.
    c.pen(0.3);
    // Two arrows cross the base into the collector, and the third bends down to the base lead,
    // showing that the emitter current is the sum of the other two.
    c.arrow({e.left() + 12, y0 + 9}, {k.right() - 10, y0 + 9}, 2);
    c.arrow({e.left() + 12, y0 + 14}, {k.right() - 10, y0 + 14}, 2);
    c.arrow({e.left() + 12, y0 + 19}, {b.center().x(), y0 + h + 6}, 2);
    c.text({k.right() - 10, y0 + 7.5}, u"Iк"_s, Qt::AlignRight | Qt::AlignBottom, 8, false, true);
    c.text({b.center().x() + 2, y0 + h + 4}, u"Iб"_s, Qt::AlignLeft | Qt::AlignVCenter, 8, false,
           true);
    c.text({e.left() + 12, y0 + 7.5}, u"Iэ"_s, Qt::AlignLeft | Qt::AlignBottom, 8, false, true);

    const QPointF m(c.width() - 26, y0 + h / 2 + 2);
    DrawTransistorSymbol(c, m, 1.5);
    // At a scale of 1.5 the leads end at (-9, 0) and (4.5, ±9), so the letters stand just beyond
    // them.
    c.text(m + QPointF(-11, 0), u"Б"_s, Qt::AlignRight | Qt::AlignVCenter, 8, true);
    c.text(m + QPointF(5.5, -9.5), u"К"_s, Qt::AlignLeft | Qt::AlignVCenter, 8, true);
    c.text(m + QPointF(5.5, 9.5), u"Э"_s, Qt::AlignLeft | Qt::AlignVCenter, 8, true);
    c.text(m + QPointF(0, 14), u"n-p-n"_s, Qt::AlignHCenter | Qt::AlignTop, 7.5);
}

void DrawFieldSetup(Canvas &c) {
    const QRectF paper(40, 16, 90, 30);
    c.pen(0.3);
    c.fill(QColor(240, 240, 240));
    c.rect(paper);
    c.noFill();
    const QPointF e1(paper.left() + 18, paper.center().y());
    const QPointF e2(paper.right() - 18, paper.center().y());
    c.text({paper.right() - 1, paper.bottom() - 1}, u"проводящая бумага"_s,
           Qt::AlignRight | Qt::AlignBottom, 6.5, false, true);
    // Source and key above the paper, wired to the electrodes.
    const qreal top = 7;
    // Source and key split the wire above the paper: the source takes the first 27 mm and the key
    // the rest up to the second electrode.
    Component(c, {Part::Battery, u"ИП"_s}, {e1.x(), top}, {e1.x() + 27, top}, {0, -1});
    Component(c, {Part::Key, u"К"_s}, {e1.x() + 27, top}, {e2.x(), top}, {0, -1});
    c.line({e1.x(), top}, e1);
    c.line({e2.x(), top}, e2);
    // Voltmeter below, between Э₂ and the probe.
    const qreal low = c.height() - 6;
    const QPointF v(paper.center().x() + 8, low);
    const QPointF probe(paper.center().x() - 10, paper.center().y() + 3);
    const QPointF grip = probe + QPointF(-5, 7);
    // The meter's wires leave from the probe's upper end and from the second electrode, and run
    // under the paper to the circle's edge 4.5 mm from its centre.
    c.polyline({grip, {grip.x(), low}, v - QPointF(4.5, 0)});
    c.polyline({v + QPointF(4.5, 0), {e2.x(), low}, e2});
    DrawPart(c, Part::Meter, u"V"_s, v, {1, 0}, {0, 1});
    c.pen(0.6);
    c.line(probe, grip);
    c.pen(0.3);
    c.dot(probe, 0.7);
    c.text(probe + QPointF(1.5, 0.5), u"З"_s, Qt::AlignLeft | Qt::AlignTop, 8);
    // The electrodes are painted last, so the ends of the wires disappear under them.
    c.fill(Qt::black);
    c.circle(e1, 2);
    c.circle(e2, 2);
    c.noFill();
    c.text(e1 + QPointF(0, 3), u"Э₁"_s, Qt::AlignHCenter | Qt::AlignTop, 8);
    c.text(e2 + QPointF(-3, 3), u"Э₂"_s, Qt::AlignRight | Qt::AlignTop, 8);
}

void DrawTransistorSetup(Canvas &c) {
    const QPointF t(92, c.height() / 2);
    const qreal top = 8, bottom = c.height() - 6;
    const qreal xl = 18, xr = 152;
    DrawTransistorSymbol(c, t, 1.2);
    // Ends of the symbol's leads at a scale of 1.2: 6 x 1.2 = 7.2 and 3 x 1.2 = 3.6. They have to
    // follow DrawTransistorSymbol().
    const QPointF base = t + QPointF(-7.2, 0), coll = t + QPointF(3.6, -7.2),
                  emitter = t + QPointF(3.6, 7.2);
    c.pen(0.3);
    // Base circuit: Eб — Rб — μA — base, back through the common wire.
    const qreal xvb = 76;
    Component(c, {Part::Battery, u"Eб"_s}, {xl, bottom}, {xl, base.y()}, {-1, 0});
    Component(c, {Part::Rheostat, u"Rб"_s}, {xl, base.y()}, {xl + 26, base.y()}, {0, -1});
    Component(c, {Part::Meter, u"μA"_s}, {xl + 26, base.y()}, {xvb - 4, base.y()}, {0, -1});
    c.line({xvb - 4, base.y()}, base);
    // The lower wire is shared: both sources, the emitter and both voltmeters return to it.
    c.line({xl, bottom}, {xr, bottom});
    c.line(emitter, {emitter.x(), bottom});
    c.dot({emitter.x(), bottom});
    // Collector circuit: collector — mA — Eк.
    const qreal xvk = coll.x() + 18;
    c.line(coll, {coll.x(), top});
    c.line({coll.x(), top}, {xvk, top});
    Component(c, {Part::Meter, u"mA"_s}, {xvk, top}, {xr, top}, {0, -1});
    Component(c, {Part::Battery, u"Eк"_s}, {xr, bottom}, {xr, top}, {1, 0});
    // Voltmeters across base–emitter and collector–emitter.
    Component(c, {Part::Meter, u"V"_s}, {xvb, base.y()}, {xvb, bottom}, {-1, 0});
    Component(c, {Part::Meter, u"V"_s}, {xvk, top}, {xvk, bottom}, {1, 0});
    // Dots mark where the voltmeter branches join, so crossing and connected wires can be told
    // apart.
    for (QPointF j :
         {QPointF(xvb, base.y()), QPointF(xvb, bottom), QPointF(xvk, top), QPointF(xvk, bottom)})
        c.dot(j);
    c.text({xvb + 5.5, (base.y() + bottom) / 2}, u"Uбэ"_s, Qt::AlignLeft | Qt::AlignVCenter, 7.5,
           false, true);
    c.text({xvk + 5.5, (top + bottom) / 2}, u"Uкэ"_s, Qt::AlignLeft | Qt::AlignVCenter, 7.5, false,
           true);
}

} // namespace

void DrawTheoryFigure(Canvas &c, int work) {
    // Chooses the drawing for the theory part by the number of the work. Numbers without a case
    // get the two-electrode field without labels.
    switch (work) {
    case 33:
        DrawTwoElectrodes(c, true);
        break;
    case 34: {
        Plot p = Sketch(u"Uа"_s, u"Iа"_s);
        const double is[] = {1.0, 1.8, 2.8};
        // At low voltage the curves follow 0.012 times u to the power 1.5, the same for each,
        // because s cancels out there. At high voltage the tanh flattens them at their own level
        // s, higher for a hotter cathode.
        for (double s : is)
            p.series.push_back(Curve(
                0, 100, [s](double u) { return s * std::tanh(0.012 * std::pow(u, 1.5) / s); }));
        p.notes = {{{96, 1.12}, u"T₁"_s}, {{96, 1.92}, u"T₂"_s}, {{96, 2.92}, u"T₃"_s}};
        DrawPlot(c, p);
        break;
    }
    case 35:
        DrawHysteresis(c, u"H"_s, u"B"_s, u"Br"_s, u"−Hc"_s);
        break;
    case 36: {
        Plot p = Sketch(u"t"_s, u"I"_s);
        // Time is counted in units of the time constant. The current rises for 5 units and then
        // decays; the second curve begins at 1 - exp(-5) = 0.993, where the first one ends, so the
        // two join without a jump.
        p.series.push_back(Curve(0, 5, [](double t) { return 1 - std::exp(-t); }));
        p.series.push_back(
            Curve(5, 10, [](double t) { return (1 - std::exp(-5.0)) * std::exp(5 - t); }));
        // After one time constant the rising current has reached 1 - 1/e = 0.63 of its final
        // value.
        p.guides.push_back({1, 1 - std::exp(-1.0)});
        p.notes = {{{1, -0.07}, u"τ"_s},
                   {{1.5, 1.08}, u"замыкание"_s},
                   {{6.6, 1.08}, u"размыкание"_s},
                   {{-0.6, 1.0}, u"I₀"_s}};
        DrawPlot(c, p);
        break;
    }
    case 37:
        DrawMagnetron(c);
        break;
    case 38:
        DrawHysteresis(c, u"E"_s, u"P"_s, u"Pr"_s, u"−Ec"_s);
        break;
    case 39:
        DrawSolenoid(c);
        break;
    case 310:
        DrawConductor(c, true);
        break;
    case 311:
        DrawHallPlate(c);
        break;
    case 312: {
        Plot p = Sketch(u"ω"_s, u"UC"_s);
        // Resonance curves over the frequency in units of ω₀. At x = 1 the first term vanishes and
        // the height equals q, so the labels are placed near 6, 3 and 1.5; larger resistance means
        // smaller q.
        for (double q : {6.0, 3.0, 1.5})
            p.series.push_back(Curve(0, 2, [q](double x) {
                return 1 / std::sqrt((1 - x * x) * (1 - x * x) + (x / q) * (x / q));
            }));
        p.notes = {{{1.13, 6.1}, u"R₁"_s},
                   {{1.13, 3.2}, u"R₂"_s},
                   {{1.2, 1.75}, u"R₃"_s},
                   {{1, -0.35}, u"ω₀"_s}};
        DrawPlot(c, p);
        break;
    }
    case 313: {
        Plot p = Sketch(u"T"_s, u"ρ"_s);
        // A constant remainder of 0.3 plus a term that grows with the fifth power of the
        // temperature far below 80 and in proportion to it far above. The guide repeats the
        // formula at 293 so that it ends on the curve, at about 3.21.
        p.series.push_back(Curve(0, 400, [](double t) {
            return 0.3 + 0.01 * std::pow(t, 5) / (std::pow(t, 4) + std::pow(80.0, 4));
        }));
        p.notes = {{{-22, 0.3}, u"ρост"_s}};
        p.guides.push_back(
            {293, 0.3 + 0.01 * std::pow(293.0, 5) / (std::pow(293.0, 4) + std::pow(80.0, 4))});
        p.notes.push_back({{293, -0.25}, u"293 К"_s});
        DrawPlot(c, p);
        break;
    }
    case 314: {
        Plot p = Sketch(u"R / r"_s, u"Pп, η"_s);
        // x is the ratio of load to inner resistance. The useful power as a share of its maximum
        // is 4x / (1 + x)², which peaks at 1 for x = 1, where the dashed efficiency x / (1 + x) is
        // one half.
        p.series.push_back(Curve(0, 6, [](double x) { return 4 * x / ((1 + x) * (1 + x)); }));
        p.series.push_back(Curve(
            0, 6, [](double x) { return x / (1 + x); }, true));
        p.guides.push_back({1, 1});
        p.notes = {{{1, -0.07}, u"1"_s},
                   {{2.3, 0.92}, u"Pп / Pmax"_s},
                   {{5.2, 0.78}, u"η"_s},
                   {{-0.35, 0.5}, u"0,5"_s}};
        DrawPlot(c, p);
        break;
    }
    case 315:
        DrawBands(c);
        break;
    case 316:
        DrawConductor(c, false);
        break;
    case 317:
        DrawTransistorStructure(c);
        break;
    default:
        DrawTwoElectrodes(c, false);
        break;
    }
}

void DrawSetupFigure(Canvas &c, int work) {
    const QString V = u"V"_s;
    // Chooses the circuit by the number of the work. In the lists, the four groups of a loop are
    // its top, right, bottom and left sides, and an empty group is a plain wire. A third text in a
    // part puts a meter with that letter across it.
    switch (work) {
    case 33:
        DrawFieldSetup(c);
        break;
    case 34:
        DrawLoops(c, {{{{Part::Battery, u"Uа"_s}, {Part::Rheostat, u"R"_s}},
                       {{Part::Meter, u"mA"_s}},
                       {{Part::Tube, u"Д"_s, V}},
                       {}},
                      {{{Part::Battery, u"Uн"_s}, {Part::Rheostat, u"Rн"_s}},
                       {{Part::Meter, u"A"_s}},
                       {{Part::Box, u"катод"_s}},
                       {}}});
        break;
    case 35:
        DrawLoops(c, {{{{Part::Generator, u"Г"_s}},
                       {{Part::Inductor, u"N₁"_s}},
                       {{Part::Resistor, u"R₁"_s, u"X"_s}},
                       {}},
                      {{{Part::Resistor, u"R₂"_s}},
                       {},
                       {{Part::Capacitor, u"C"_s, u"Y"_s}},
                       {{Part::Inductor, u"N₂"_s}}}});
        // The first loop has its coil on the right side and the second on the left, so the two
        // face each other at the middle of the canvas. The pair of grey lines between them shows
        // the common core.
        c.pen(0.7, Qt::SolidLine, QColor(90, 90, 90));
        c.line({c.width() / 2 - 3, 14}, {c.width() / 2 - 3, c.height() - 20});
        c.line({c.width() / 2 + 3, 14}, {c.width() / 2 + 3, c.height() - 20});
        c.text({c.width() / 2, c.height() - 19}, u"тороид"_s, Qt::AlignHCenter | Qt::AlignTop, 7,
               false, true);
        break;
    case 36:
        DrawLoops(c, {{{{Part::Battery, u"ε"_s}, {Part::Key, u"К"_s}},
                       {{Part::Resistor, u"R"_s, u"ЭО"_s}},
                       {{Part::Inductor, u"L"_s}},
                       {}}});
        break;
    case 37:
        DrawLoops(c, {{{{Part::Battery, u"Uа"_s}, {Part::Rheostat, u"R"_s}},
                       {{Part::Meter, u"mA"_s}},
                       {{Part::Tube, u"Л"_s, V}},
                       {}},
                      {{{Part::Battery, u"Uс"_s}, {Part::Rheostat, u"Rс"_s}},
                       {{Part::Meter, u"A"_s}},
                       {{Part::Inductor, u"соленоид"_s}},
                       {}}});
        break;
    case 38:
        DrawLoops(c, {{{{Part::Generator, u"Г"_s, u"X"_s}},
                       {{Part::Capacitor, u"Cx"_s}},
                       {{Part::Capacitor, u"C₀"_s, u"Y"_s}},
                       {}}});
        break;
    case 39:
        DrawLoops(c, {{{{Part::Battery, u"ε"_s}, {Part::Key, u"К"_s}, {Part::Rheostat, u"R"_s}},
                       {{Part::Meter, u"A"_s}},
                       {{Part::Inductor, u"соленоид"_s}},
                       {}},
                      {{{Part::Box, u"ДХ"_s}}, {{Part::Meter, u"mV"_s}}, {}, {}}});
        break;
    case 310:
        DrawLoops(c, {{{{Part::Battery, u"ε"_s}, {Part::Key, u"К"_s}, {Part::Rheostat, u"R"_s}},
                       {{Part::Meter, u"A"_s}},
                       {{Part::Resistor, u"Rx"_s, V}},
                       {}}});
        break;
    case 311:
        DrawLoops(c, {{{{Part::Battery, u"ε₁"_s}, {Part::Rheostat, u"R₁"_s}},
                       {{Part::Meter, u"mA"_s}},
                       {{Part::Box, u"образец"_s, u"mV"_s}},
                       {}},
                      {{{Part::Battery, u"ε₂"_s}, {Part::Rheostat, u"R₂"_s}},
                       {{Part::Meter, u"A"_s}},
                       {{Part::Inductor, u"ЭМ"_s}},
                       {}}});
        break;
    case 312:
        DrawLoops(c, {{{{Part::Generator, u"Г"_s}},
                       {{Part::Resistor, u"R"_s}},
                       {{Part::Capacitor, u"C"_s, V}},
                       {{Part::Inductor, u"L"_s}}}});
        break;
    case 313:
        DrawLoops(c, {{{{Part::Battery, u"ε"_s}, {Part::Key, u"К"_s}, {Part::Rheostat, u"R"_s}},
                       {{Part::Meter, u"mA"_s}},
                       {{Part::Resistor, u"Rt"_s, V}},
                       {}}});
        break;
    case 314:
        DrawLoops(c, {{{{Part::Key, u"К"_s}},
                       {{Part::Meter, u"A"_s}},
                       {{Part::Rheostat, u"R"_s}},
                       {{Part::Battery, u"ε, r"_s, V}}}});
        break;
    case 315:
        DrawLoops(c, {{{{Part::Battery, u"ε"_s}, {Part::Key, u"К"_s}},
                       {{Part::Meter, u"μA"_s}},
                       {{Part::Resistor, u"Rт"_s, V}},
                       {}}});
        break;
    case 316:
        DrawLoops(c, {{{{Part::Battery, u"ε"_s}, {Part::Key, u"К"_s}, {Part::Rheostat, u"R"_s}},
                       {{Part::Meter, u"A"_s}},
                       {{Part::Resistor, u"Rl"_s, V}},
                       {}}});
        break;
    case 317:
        DrawTransistorSetup(c);
        break;
    default:
        // Works without a circuit of their own get a simple one: source, key, ammeter and a
        // resistor with a voltmeter across it.
        DrawLoops(c, {{{{Part::Battery, u"ε"_s}, {Part::Key, u"К"_s}},
                       {{Part::Meter, u"A"_s}},
                       {{Part::Resistor, u"R"_s, V}},
                       {}}});
        break;
    }
}

// --- Figures of the other documents ------------------------------------------------

namespace {

// Writes a number in superscript digits, -12 as "⁻¹²". The sign is added first, and the digits
// come from the absolute value, because digitValue() of a minus sign would not be a valid index.
QString Superscript(int n) {
    static const char16_t digits[] = u"⁰¹²³⁴⁵⁶⁷⁸⁹";
    QString s;
    if (n < 0)
        s += u'⁻';
    for (QChar ch : QString::number(std::abs(n)))
        s += QChar(digits[ch.digitValue()]);
    return s;
}

void DrawNormal(Canvas &c) {
    const qreal x0 = 20, x1 = c.width() - 20, base = c.height() - 10, top = 6;
    // The width holds eight standard deviations, four on each side of the mean, where the curve
    // has come down to the axis.
    const qreal mid = (x0 + x1) / 2, sigma = (x1 - x0) / 8;
    // Height of the bell curve on the canvas: top at the mean and close to base far away. The
    // shading, the outline and the marker lines all use it, so they meet exactly.
    auto f = [&](qreal x) {
        const qreal z = (x - mid) / sigma;
        return base - (base - top) * std::exp(-z * z / 2);
    };
    // Shade ±2σ lightly and ±σ darker.
    for (const auto &[k, color] :
         {std::pair{2.0, QColor(225, 232, 245)}, std::pair{1.0, QColor(185, 200, 230)}}) {
        // The area starts and ends on the base line, so that closing the polygon gives a flat
        // lower edge. The wide, light area is painted before the narrow, dark one, which would
        // otherwise be hidden.
        std::vector<QPointF> area{{mid - k * sigma, base}};
        for (int i = 0; i <= 60; ++i) {
            const qreal x = mid - k * sigma + 2 * k * sigma * i / 60.0;
            area.emplace_back(x, f(x));
        }
        area.emplace_back(mid + k * sigma, base);
        // The outline has the colour of the fill, so no edge shows between the two shades.
        c.pen(0.1, Qt::SolidLine, color);
        c.fill(color);
        c.polygon(area);
        c.noFill();
    }
    std::vector<QPointF> curve;
    for (int i = 0; i <= 160; ++i) {
        const qreal x = x0 + (x1 - x0) * i / 160.0;
        curve.emplace_back(x, f(x));
    }
    c.pen(0.4);
    c.polyline(curve);
    c.pen(0.3);
    c.arrow({x0 - 4, base}, {x1 + 6, base});
    c.text({x1 + 6, base + 1.5}, u"x"_s, Qt::AlignRight | Qt::AlignTop, 9, false, true);
    c.text({x0, top}, u"f(x)"_s, Qt::AlignLeft | Qt::AlignTop, 9, false, true);
    const QString labels[] = {u"⟨x⟩ − 2σ"_s, u"⟨x⟩ − σ"_s, u"⟨x⟩"_s, u"⟨x⟩ + σ"_s, u"⟨x⟩ + 2σ"_s};
    for (int k = -2; k <= 2; ++k) {
        const qreal x = mid + k * sigma;
        c.pen(0.2, k == 0 ? Qt::SolidLine : Qt::DashLine);
        c.line({x, base}, {x, f(x)});
        c.text({x, base + 1.5}, labels[k + 2], Qt::AlignHCenter | Qt::AlignTop, 7);
    }
    c.text({mid, f(mid + sigma * 0.5) + 8}, u"68 %"_s, Qt::AlignCenter, 8, true);
    c.text({mid + 1.5 * sigma, base - 3}, u"95 %"_s, Qt::AlignCenter, 7);
}

void DrawPrefixScale(Canvas &c) {
    const qreal x0 = 8, x1 = c.width() - 8, y = c.height() / 2 + 2;
    // Places a power of ten on the line: -18 at the left end, 0 in the middle and 18 at the right
    // end.
    auto X = [&](int e) { return x0 + (x1 - x0) * (e + 18) / 36.0; };
    c.pen(0.35);
    c.arrow({x0 - 3, y}, {x1 + 4, y});
    const struct {
        int exponent;
        QString symbol;
    } marks[] = {{-18, u"а"_s}, {-15, u"ф"_s}, {-12, u"п"_s}, {-9, u"н"_s}, {-6, u"мк"_s},
                 {-3, u"м"_s},  {-2, u"с"_s},  {-1, u"д"_s},  {0, u""_s},   {1, u"да"_s},
                 {2, u"г"_s},   {3, u"к"_s},   {6, u"М"_s},   {9, u"Г"_s},  {12, u"Т"_s},
                 {15, u"П"_s},  {18, u"Э"_s}};
    for (const auto &m : marks) {
        // Multiples of three get long ticks and larger text. The remainder of a negative multiple
        // is 0 in C++ as well, so -15 counts like 15.
        const bool major = m.exponent % 3 == 0;
        c.pen(major ? 0.35 : 0.2);
        c.line({X(m.exponent), y - (major ? 2.5 : 1.5)}, {X(m.exponent), y + (major ? 2.5 : 1.5)});
        // The ticks at -2, -1, 1 and 2 stand close together, so of these only the outer two have
        // their power written out.
        if (major || m.exponent == -2 || m.exponent == 2)
            c.text({X(m.exponent), y + 3}, u"10"_s + Superscript(m.exponent),
                   Qt::AlignHCenter | Qt::AlignTop, major ? 7 : 6);
        if (!m.symbol.isEmpty())
            c.text({X(m.exponent), y - (major ? 3.5 : 2.5)}, m.symbol,
                   Qt::AlignHCenter | Qt::AlignBottom, major ? 9 : 6, major);
    }
    c.text({X(0), y - 3.5}, u"1"_s, Qt::AlignHCenter | Qt::AlignBottom, 9, true);
    c.text({X(-9), 2}, u"дольные единицы"_s, Qt::AlignHCenter | Qt::AlignTop, 7.5, false, true);
    c.text({X(9), 2}, u"кратные единицы"_s, Qt::AlignHCenter | Qt::AlignTop, 7.5, false, true);
}

void DrawSiUnits(Canvas &c) {
    const QPointF o(c.width() / 2, c.height() / 2);
    const qreal r = std::min(c.height() / 2 - 9, 26.0);
    const struct {
        QString unit, constant;
    } units[] = {{u"с"_s, u"ΔνCs"_s}, {u"м"_s, u"c"_s},     {u"кг"_s, u"h"_s},  {u"А"_s, u"e"_s},
                 {u"К"_s, u"k"_s},    {u"моль"_s, u"Nᴀ"_s}, {u"кд"_s, u"Kcd"_s}};
    c.pen(0.5);
    c.fill(QColor(235, 240, 250));
    c.circle(o, 9);
    c.noFill();
    c.text(o, u"СИ"_s, Qt::AlignCenter, 12, true);
    for (int i = 0; i < 7; ++i) {
        // Starts at the top with -90 degrees and goes clockwise in seven equal steps, as y grows
        // downwards.
        const qreal a = -kPi / 2 + 2 * kPi * i / 7;
        const QPointF d(std::cos(a), std::sin(a));
        const QPointF p = o + d * r;
        c.pen(0.25);
        // The spoke runs from the edge of the middle disc, with radius 9, to the edge of the
        // unit's disc, with radius 6.5.
        c.line(o + d * 9, p - d * 6.5);
        c.pen(0.4);
        c.fill(Qt::white);
        c.circle(p, 6.5);
        c.noFill();
        c.text(p, units[i].unit, Qt::AlignCenter, units[i].unit.size() > 2 ? 7 : 9, true);
        TextBeside(c, p + d * 7.5, d, units[i].constant, 8);
    }
}

void DrawPointCharge(Canvas &c) {
    const QPointF o(c.width() / 2, c.height() / 2);
    const qreal reach = c.height() / 2 - 2;
    c.pen(0.25, Qt::DashLine, QColor(60, 60, 60));
    for (qreal r : {reach * 0.3, reach * 0.55, reach * 0.85})
        c.circle(o, r);
    c.pen(0.3);
    for (int i = 0; i < 16; ++i) {
        const qreal a = 2 * kPi * i / 16;
        const QPointF d(std::cos(a), std::sin(a));
        c.line(o + d * 4, o + d * reach);
        // The arrow heads sit between the second and third dashed circles, at 0.7 of the reach, so
        // they do not land on an equipotential.
        c.arrow(o + d * (reach * 0.62), o + d * (reach * 0.7), 1.8);
    }
    c.fill(Qt::white);
    c.circle(o, 4);
    c.noFill();
    c.text(o, u"+q"_s, Qt::AlignCenter, 8, true);
    // The factor 0.72 is a little more than the cosine of 45 degrees, so the label stands just
    // outside the outermost circle at the upper right.
    c.text(o + QPointF(reach * 0.85 * 0.72 + 2, -reach * 0.85 * 0.72), u"φ = const"_s,
           Qt::AlignLeft | Qt::AlignBottom, 7.5, false, true);
}

void DrawPeriodicTable(Canvas &c) {
    static const char16_t *const kSymbols[] = {
        u"H",  u"He", u"Li", u"Be", u"B",  u"C",  u"N",  u"O",  u"F",  u"Ne", u"Na", u"Mg",
        u"Al", u"Si", u"P",  u"S",  u"Cl", u"Ar", u"K",  u"Ca", u"Sc", u"Ti", u"V",  u"Cr",
        u"Mn", u"Fe", u"Co", u"Ni", u"Cu", u"Zn", u"Ga", u"Ge", u"As", u"Se", u"Br", u"Kr",
        u"Rb", u"Sr", u"Y",  u"Zr", u"Nb", u"Mo", u"Tc", u"Ru", u"Rh", u"Pd", u"Ag", u"Cd",
        u"In", u"Sn", u"Sb", u"Te", u"I",  u"Xe", u"Cs", u"Ba", u"La", u"Ce", u"Pr", u"Nd",
        u"Pm", u"Sm", u"Eu", u"Gd", u"Tb", u"Dy", u"Ho", u"Er", u"Tm", u"Yb", u"Lu", u"Hf",
        u"Ta", u"W",  u"Re", u"Os", u"Ir", u"Pt", u"Au", u"Hg", u"Tl", u"Pb", u"Bi", u"Po",
        u"At", u"Rn", u"Fr", u"Ra", u"Ac", u"Th", u"Pa", u"U",  u"Np", u"Pu", u"Am", u"Cm",
        u"Bk", u"Cf", u"Es", u"Fm", u"Md", u"No", u"Lr", u"Rf", u"Db", u"Sg", u"Bh", u"Hs",
        u"Mt", u"Ds", u"Rg", u"Cn", u"Nh", u"Fl", u"Mc", u"Lv", u"Ts", u"Og"};
    // The largest square cell that fits 18 columns across and 9.6 rows down: seven periods, a gap,
    // and the two lower rows, which are moved up by 0.4 of a cell.
    const qreal cell = std::min((c.width() - 6) / 18, (c.height() - 10) / 9.6);
    const qreal x0 = (c.width() - 18 * cell) / 2 + 2, y0 = 5;
    // Period and group of element z, and its block for colouring; the
    // lanthanides and actinides go to two rows below.
    auto place = [](int z, int &row, int &col) {
        // Atomic number that opens each period. The last entry, 119, stops the search below, so z
        // must lie between 1 and 118. Iron, 26, falls between 19 and 37: period index 3, seven
        // places in, column index 7, which is group 8.
        static const int starts[] = {1, 3, 11, 19, 37, 55, 87, 119};
        int period = 0;
        while (z >= starts[period + 1])
            ++period;
        const int i = z - starts[period];
        row = period;
        if (period == 0) {
            col = z == 1 ? 0 : 17;
        } else if (period <= 2) {
            // The second and third periods have no d elements, so after two places the index jumps
            // by ten: aluminium, 13, is at i = 2 and goes to column index 12, group 13.
            col = i < 2 ? i : i + 10;
        } else if (period <= 4) {
            col = i;
        } else if (i < 2) {
            col = i;
        } else if (i < 17) {
            // The fifteen elements from 57 to 71, and from 89 to 103, leave the main table for row
            // 8 or 9 and fill column indexes 3 to 17 there.
            row = period == 5 ? 8 : 9; // f-block rows
            col = i + 1;
        } else {
            // Takes out the places of the elements moved below: hafnium, 72, has i = 17 and lands
            // on column index 3, group 4, while radon, 86, ends on 17.
            col = i - 14;
        }
    };
    for (int g = 1; g <= 18; ++g)
        c.text({x0 + (g - 0.5) * cell, y0 - 0.8}, QString::number(g),
               Qt::AlignHCenter | Qt::AlignBottom, 5.5);
    for (int p = 1; p <= 7; ++p)
        c.text({x0 - 1.2, y0 + (p - 0.5) * cell}, QString::number(p),
               Qt::AlignRight | Qt::AlignVCenter, 5.5);
    for (int z = 1; z <= 118; ++z) {
        int row = 0, col = 0;
        place(z, row, col);
        const qreal y = y0 + row * cell + (row >= 8 ? -0.4 * cell : 0);
        const QRectF r(x0 + col * cell, y, cell, cell);
        // Colour follows the block. The test for the lower rows comes first because their columns
        // reach up to 17 and would otherwise pass for p elements.
        QColor fill(248, 222, 222); // s
        if (row >= 8)
            fill = QColor(222, 240, 222); // f
        else if (col >= 12 || z == 2)
            fill = QColor(250, 242, 205); // p
        else if (col >= 2)
            fill = QColor(222, 232, 248); // d
        c.pen(0.15);
        c.fill(fill);
        c.rect(r);
        c.noFill();
        c.text(QPointF(r.left() + 0.6, r.top() + 0.4), QString::number(z),
               Qt::AlignLeft | Qt::AlignTop, 4);
        c.text(r.center() + QPointF(0, 0.7), QString::fromUtf16(kSymbols[z - 1]), Qt::AlignCenter,
               6.5, true);
    }
    // Markers where the f-block rows belong.
    for (int row : {5, 6}) {
        // The cell in the third group is empty in these two periods, as its elements stand below;
        // it shows their range of numbers in the same green.
        const QRectF r(x0 + 2 * cell, y0 + row * cell, cell, cell);
        c.pen(0.15);
        c.fill(QColor(222, 240, 222));
        c.rect(r);
        c.noFill();
        c.text(r.center(), row == 5 ? u"57–71"_s : u"89–103"_s, Qt::AlignCenter, 3.6);
    }
}

void DrawBoxes(Canvas &c, const std::vector<QString> &labels) {
    const qreal n = qreal(labels.size());
    const qreal gap = 8;
    // The boxes share the width left after the gaps and a margin of 2 mm at each end: four on 170
    // mm are (170 - 24 - 4) / 4 = 35.5 mm wide each.
    const qreal w = (c.width() - gap * (n - 1) - 4) / n, h = std::min(c.height() - 8, 20.0);
    const qreal y = (c.height() - h) / 2;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const qreal x = 2 + qreal(i) * (w + gap);
        c.pen(0.35);
        c.fill(QColor(235, 240, 250));
        c.rect(QRectF(x, y, w, h));
        c.noFill();
        c.text({x + w / 2, y + h / 2}, labels[i], Qt::AlignCenter, 8);
        // The arrow fills the gap to the next box, with 1 mm free at both ends; there is none
        // after the last box.
        if (i + 1 < labels.size())
            c.arrow({x + w + 1, y + h / 2}, {x + w + gap - 1, y + h / 2}, 2);
    }
}

void DrawTopicMap(Canvas &c) {
    const QPointF o(c.width() / 2, c.height() / 2);
    const QString topics[] = {u"Электростатика"_s,
                              u"Диэлектрики"_s,
                              u"Постоянный ток"_s,
                              u"Ток в вакууме\nи полупроводниках"_s,
                              u"Магнитное поле"_s,
                              u"Магнетики"_s,
                              u"Электромагнитная\nиндукция"_s,
                              u"Колебания"_s};
    const qreal rx = c.width() / 2 - 24, ry = c.height() / 2 - 8;
    for (int i = 0; i < 8; ++i) {
        const qreal a = -kPi / 2 + 2 * kPi * i / 8;
        // Topics lie on an ellipse that follows the shape of the canvas, starting at the top and
        // going clockwise. The radii are reduced so that the boxes stay inside.
        const QPointF p = o + QPointF(std::cos(a) * rx, std::sin(a) * ry);
        c.pen(0.25);
        // The spoke starts slightly inside the central ellipse, which is painted afterwards and
        // hides the start. The topic's box covers the other end in the same way.
        c.line(o + QPointF(std::cos(a) * 26, std::sin(a) * 8), p);
        // The box is as wide as its text plus 5 mm, so a longer topic needs no change here; for
        // two lines the wider one counts.
        const qreal w = c.textWidth(topics[i], 7.5) + 5;
        c.pen(0.3);
        c.fill(QColor(250, 245, 225));
        c.rect(QRectF(p.x() - w / 2, p.y() - 5, w, 10));
        c.noFill();
        c.text(p, topics[i], Qt::AlignCenter, 7.5);
    }
    c.pen(0.5);
    c.fill(QColor(225, 235, 250));
    c.ellipse(o, 28, 9);
    c.noFill();
    c.text(o, u"Электричество\nи магнетизм"_s, Qt::AlignCenter, 8.5, true);
}

void DrawGradeScale(Canvas &c) {
    const qreal x0 = 6, w = (c.width() - 12) / 10, y = 4, h = 10;
    const struct {
        int from, to;
        QString name;
        QColor color;
    } levels[] = {{1, 3, u"неудовлетворительно"_s, QColor(245, 210, 205)},
                  {4, 5, u"удовлетворительно"_s, QColor(250, 238, 200)},
                  {6, 8, u"хорошо"_s, QColor(215, 235, 210)},
                  {9, 10, u"отлично"_s, QColor(200, 220, 245)}};
    for (const auto &level : levels) {
        for (int g = level.from; g <= level.to; ++g) {
            // Grades start at 1, so the cell for grade g begins g - 1 cells from the left.
            const QRectF r(x0 + (g - 1) * w, y, w, h);
            c.pen(0.3);
            c.fill(level.color);
            c.rect(r);
            c.noFill();
            c.text(r.center(), QString::number(g), Qt::AlignCenter, 10, true);
        }
        // The bracket under a level spans its cells less 1 mm at each end, so neighbouring
        // brackets do not touch. For grades 4 and 5 it runs from 3 cells plus 1 mm to 5 cells
        // minus 1 mm.
        const qreal a = x0 + (level.from - 1) * w + 1, b = x0 + level.to * w - 1;
        c.pen(0.3);
        c.polyline({{a, y + h + 2}, {a, y + h + 4}, {b, y + h + 4}, {b, y + h + 2}});
        c.text({(a + b) / 2, y + h + 5.5}, level.name, Qt::AlignHCenter | Qt::AlignTop, 7.5);
    }
}

} // namespace

void DrawFigure(Canvas &c, Figure figure) {
    // Maps the course figures to their drawings. The two flow charts differ only in their texts
    // and share DrawBoxes(); a name may hold a line break, since text() centres several lines.
    switch (figure) {
    case Figure::TwoElectrodes:
        DrawTwoElectrodes(c, false);
        break;
    case Figure::NormalDistribution:
        DrawNormal(c);
        break;
    case Figure::PrefixScale:
        DrawPrefixScale(c);
        break;
    case Figure::SiUnits:
        DrawSiUnits(c);
        break;
    case Figure::PointCharge:
        DrawPointCharge(c);
        break;
    case Figure::PeriodicTable:
        DrawPeriodicTable(c);
        break;
    case Figure::TopicMap:
        DrawTopicMap(c);
        break;
    case Figure::LabCycle:
        DrawBoxes(c, {u"Допуск"_s, u"Выполнение\nизмерений"_s, u"Отчёт"_s, u"Защита"_s});
        break;
    case Figure::StudyFlow:
        DrawBoxes(c, {u"Методические\nуказания"_s, u"Порядок\nвыполнения"_s,
                      u"Контрольные\nвопросы"_s, u"Защита\nработы"_s});
        break;
    case Figure::GradeScale:
        DrawGradeScale(c);
        break;
    }
}

} // namespace samplecourse
