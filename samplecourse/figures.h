// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include <QColor>
#include <QPainter>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <vector>

namespace samplecourse {

struct Table;

// A drawing area measured in millimetres from its top-left corner, so that the
// figures can be written in paper units whatever the writer's resolution.
class Canvas {
public:
    Canvas(QPainter &painter, const QRectF &area, qreal pxPerMm);

    qreal width() const { return m_area.width() / m_k; }
    qreal height() const { return m_area.height() / m_k; }
    QPointF at(QPointF mm) const { return m_area.topLeft() + mm * m_k; }
    qreal px(qreal mm) const { return mm * m_k; }
    QPainter &painter() { return m_p; }
    // A canvas for a part of this one, in this one's millimetres.
    Canvas sub(const QRectF &mm) const;

    void pen(qreal widthMm = 0.3, Qt::PenStyle style = Qt::SolidLine,
             const QColor &color = Qt::black);
    void fill(const QColor &color) { m_p.setBrush(color); }
    void noFill() { m_p.setBrush(Qt::NoBrush); }

    void line(QPointF a, QPointF b);
    void polyline(const std::vector<QPointF> &points);
    void polygon(const std::vector<QPointF> &points);
    void circle(QPointF centre, qreal radius);
    void ellipse(QPointF centre, qreal rx, qreal ry);
    void rect(const QRectF &r);
    void dot(QPointF centre, qreal radius = 0.7);
    void arrow(QPointF from, QPointF to, qreal head = 2.0);
    // Text placed so that the point anchor sits where the alignment says, e.g.
    // AlignLeft | AlignVCenter puts the text's left middle at anchor.
    void text(QPointF anchor, const QString &s, Qt::Alignment align = Qt::AlignCenter,
              qreal pointSize = 8, bool bold = false, bool italic = false);
    qreal textWidth(const QString &s, qreal pointSize = 8, bool bold = false) const;

private:
    QPainter &m_p;
    QRectF m_area;
    qreal m_k;
};

// One line or point set on a graph, in data units.
struct Series {
    std::vector<QPointF> points;
    QString name;
    bool markers = true;
    bool line = true;
    bool dashed = false;
};

struct Plot {
    QString xLabel;
    QString yLabel;
    std::vector<Series> series;
    // Qualitative sketch: axes with arrows and no scale.
    bool sketch = false;
    // Labels in data units, drawn beside the given point.
    std::vector<std::pair<QPointF, QString>> notes;
    // Dashed guide lines from the axes to these points.
    std::vector<QPointF> guides;
};

void DrawPlot(Canvas &c, const Plot &plot);

// Where DrawPlot puts a graph on a canvas: its box in millimetres and the data
// ranges, for drawings that have to line up with the graph.
struct PlotFrame {
    QRectF box;
    double xmin = 0, xmax = 1, ymin = 0, ymax = 1;
    double xstep = 1, ystep = 1;
    bool valid = false;
    QPointF map(QPointF data) const;
};
PlotFrame FrameOf(const Canvas &c, const Plot &plot);

// A graph of table columns: the first is the abscissa, each further one a series.
// With fitLine, a single series gets its least-squares line.
Plot PlotOfTable(const Table &table, int xColumn, const std::vector<int> &yColumns,
                 bool fitLine = false);

// Horizontal bars: labels from one table column, lengths from another.
void DrawBars(Canvas &c, const Table &table, int labelColumn, int valueColumn);

// Reads a table cell as a number: decimal comma, Unicode minus, ranges "a–b"
// (their middle). NaN when the cell holds no number.
double CellValue(const QString &cell);

// Figures that belong to a laboratory work, by the work's number (document key
// without its last digit).
void DrawTheoryFigure(Canvas &c, int work);
void DrawSetupFigure(Canvas &c, int work);

// Figures of the course's other documents.
enum class Figure {
    TwoElectrodes,
    NormalDistribution,
    PrefixScale,
    SiUnits,
    PointCharge,
    PeriodicTable,
    TopicMap,
    LabCycle,
    StudyFlow,
    GradeScale,
};
void DrawFigure(Canvas &c, Figure figure);

} // namespace samplecourse
