// SPDX-License-Identifier: AGPL-3.0-or-later
#include "samplecourse/page_writer.h"

#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace samplecourse {
namespace {

// Lays out text, figures and tables top to bottom on A4 pages of a PDF, with positions in device
// pixels and sizes given in millimetres. block() picks the method for a content block; most of the
// text kinds fill in a style and go through text(), while figure() and table() draw directly and
// use text() for their captions. They share the vertical position m_y, which moves down past
// whatever was drawn, and m_pageEmpty, which suppresses leading space and needless page breaks at
// the top of a page. A page's footer is drawn as the page is left, so finish(), also run by the
// destructor, has to close the last one.
constexpr int kResolution = 300; // dots per inch of the page coordinates
constexpr qreal kPageWidthMm = 210;
constexpr qreal kPageHeightMm = 297;
constexpr qreal kLeftMm = 22;
constexpr qreal kRightMm = 18;
constexpr qreal kTopMm = 18;
constexpr qreal kBottomMm = 22;

const QString kSerif = u"DejaVu Serif"_s;
const QString kSans = u"DejaVu Sans"_s;

} // namespace

// The painter draws on the writer until finish(), so the writer must outlive this object.
// Resolution and page layout are set before begin(), since the painter takes its coordinate system
// from them. At 300 dots per inch one millimetre is 300 / 25.4, about 11.8 pixels.
PageWriter::PageWriter(QPdfWriter &writer, const QString &runningTitle)
    : m_writer(writer)
    , m_runningTitle(runningTitle)
    , m_pxPerMm(kResolution / 25.4) {
    m_writer.setResolution(kResolution);
    // With zero page margins the painter's origin is the corner of the paper; the visible margins
    // come from m_body alone, which lets the footer be drawn below the body.
    m_writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                       QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
    // The body is 210 - 22 - 18 = 170 mm wide and 297 - 18 - 22 = 257 mm high, ending 275 mm from
    // the top edge.
    m_body = QRectF(mm(kLeftMm), mm(kTopMm), mm(kPageWidthMm - kLeftMm - kRightMm),
                    mm(kPageHeightMm - kTopMm - kBottomMm));
    m_y = m_body.top();
    m_painter.begin(&m_writer);
    m_painter.setRenderHint(QPainter::Antialiasing);
}

PageWriter::~PageWriter() {
    finish();
}

QFont PageWriter::font(const QString &family, qreal pointSize, bool bold, bool italic) const {
    QFont f(family);
    f.setPointSizeF(pointSize);
    f.setBold(bold);
    f.setItalic(italic);
    // Glyph shapes and advances must not depend on the screen.
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setStyleStrategy(QFont::PreferOutline);
    return f;
}

qreal PageWriter::bottom() const {
    return m_body.bottom();
}

// Draws in the bottom margin: the rule lies at 297 - 22 + 8 = 283 mm, 8 mm below the body. The
// painter state is saved because a page can end in the middle of a paragraph or table, whose pen
// and font must survive.
void PageWriter::drawFooter() {
    const qreal y = mm(kPageHeightMm - kBottomMm + 8);
    m_painter.save();
    m_painter.setPen(QPen(QColor(120, 120, 120), mm(0.2)));
    m_painter.drawLine(QPointF(m_body.left(), y), QPointF(m_body.right(), y));
    m_painter.setFont(font(kSans, 8));
    const QRectF band(m_body.left(), y + mm(1.2), m_body.width(), mm(5));
    // Metrics are taken for the writer, so the widths are in its pixels and not the screen's.
    // Cutting the title at 80 % of the body, 136 mm, leaves 34 mm for the page number on the same
    // line.
    const QString left = QFontMetricsF(m_painter.font(), &m_writer)
                             .elidedText(m_runningTitle, Qt::ElideRight, m_body.width() * 0.8);
    m_painter.drawText(band, Qt::AlignLeft | Qt::AlignTop, left);
    m_painter.drawText(band, Qt::AlignRight | Qt::AlignTop, QString::number(m_page));
    m_painter.restore();
}

// The footer has to come before the writer moves on, and before m_page is raised, so that it lands
// on the page being left with that page's number.
void PageWriter::newPage() {
    drawFooter();
    m_writer.newPage();
    ++m_page;
    m_y = m_body.top();
    m_pageEmpty = true;
}

// Draws the last page's footer and ends the painter. A second call does nothing, so calling it
// explicitly and then letting the destructor run is fine; it also does nothing if the painter
// never became active.
void PageWriter::finish() {
    if (m_finished || !m_painter.isActive())
        return;
    m_finished = true;
    drawFooter();
    m_painter.end();
}

// Breaks the whole string into lines first, then draws them one by one, starting a new page
// wherever the next line would not fit. Line positions inside the layout stay at height 0, because
// the real height is known only when m_y is added during drawing.
void PageWriter::text(const QString &s, const TextStyle &style) {
    const qreal left = m_body.left() + mm(style.leftMm);
    const qreal width = m_body.width() - mm(style.leftMm);

    QTextLayout layout(s, style.font, &m_writer);
    QTextOption option(style.align);
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    std::vector<QTextLine> lines;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // Only the first line is indented; its width shrinks by the same amount, so that its right
        // edge agrees with the other lines.
        const qreal indent = lines.empty() ? mm(style.firstIndentMm) : 0;
        line.setLineWidth(width - indent);
        line.setPosition(QPointF(indent, 0));
        lines.push_back(line);
    }
    layout.endLayout();

    // Extra space between lines, 18 % of the font height. It is also added after the last line,
    // ahead of spaceAfterMm.
    const qreal leading = QFontMetricsF(style.font, &m_writer).height() * 0.18;
    if (!m_pageEmpty)
        m_y += mm(style.spaceBeforeMm);
    // A paragraph's first two lines stay together.
    const qreal firstTwo = lines.empty() ? 0
                                         : (lines.front().height() + leading) *
                                               qreal(std::min<std::size_t>(2, lines.size()));
    // Space before the paragraph is already in m_y here, but newPage() resets m_y, so a paragraph
    // moved to a new page starts right at the top. A one-line paragraph needs room for that line
    // only.
    if (m_y + firstTwo > bottom() && !m_pageEmpty)
        newPage();

    m_painter.save();
    m_painter.setPen(style.color);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const QTextLine &line = lines[i];
        if (m_y + line.height() > bottom())
            newPage();
        line.draw(&m_painter, QPointF(left, m_y));
        if (i == 0 && !style.label.isEmpty()) {
            m_painter.setFont(style.font);
            // The label sits on the first line's baseline, 7 mm left of the text. For list items,
            // indented by 9 mm, that is 2 mm inside the body's left edge.
            m_painter.drawText(QPointF(left - mm(7), m_y + line.ascent()), style.label);
        }
        m_y += line.height() + leading;
        m_pageEmpty = false;
    }
    m_painter.restore();
    m_y += mm(style.spaceAfterMm);
}

// The rule under the title is drawn at the m_y that text() leaves behind, so it follows a title of
// several lines. An empty kicker takes no space.
void PageWriter::titleBlock(const QString &kicker, const QString &title) {
    if (!kicker.isEmpty()) {
        TextStyle k;
        k.font = font(kSans, 10.5);
        k.align = Qt::AlignHCenter;
        k.color = QColor(70, 70, 70);
        k.spaceAfterMm = 1.5;
        text(kicker, k);
    }
    TextStyle t;
    t.font = font(kSans, 16, true);
    t.align = Qt::AlignHCenter;
    t.spaceAfterMm = 3;
    text(title, t);
    m_painter.save();
    m_painter.setPen(QPen(Qt::black, mm(0.4)));
    m_painter.drawLine(QPointF(m_body.left(), m_y), QPointF(m_body.right(), m_y));
    m_painter.restore();
    m_y += mm(5);
}

void PageWriter::heading(const QString &s) {
    TextStyle h;
    h.font = font(kSans, 12.5, true);
    h.align = Qt::AlignLeft;
    h.spaceBeforeMm = 3;
    h.spaceAfterMm = 2;
    // Keep a heading with a few lines of what follows it.
    if (!m_pageEmpty && remaining() < mm(30))
        newPage();
    text(s, h);
}

void PageWriter::paragraph(const QString &s) {
    TextStyle p;
    p.font = font(kSerif, 11);
    p.firstIndentMm = 8;
    p.spaceAfterMm = 2;
    text(s, p);
}

void PageWriter::formula(const QString &s) {
    TextStyle f;
    f.font = font(kSerif, 11.5, false, true);
    f.align = Qt::AlignHCenter;
    f.spaceBeforeMm = 0.5;
    f.spaceAfterMm = 1.5;
    text(s, f);
}

// Each item is a paragraph of its own and may break across pages. Numbers count on from first:
// with first = 4, the items are labelled 4., 5., 6.
void PageWriter::list(const QStringList &items, bool numbers, int first) {
    for (int i = 0; i < items.size(); ++i) {
        TextStyle item;
        item.font = font(kSerif, 11);
        item.align = Qt::AlignLeft; // short measure: ragged right reads better
        item.leftMm = 9;
        item.spaceAfterMm = 1.2;
        item.label = numbers ? u"%1."_s.arg(first + i) : u"–"_s;
        text(items[i], item);
    }
    m_y += mm(1);
}

void PageWriter::numbered(const QStringList &items, int first) {
    list(items, true, first);
}
void PageWriter::bullets(const QStringList &items) {
    list(items, false, 1);
}

// Each line of the string becomes a separate centred paragraph, with 1 mm after it. Sizes from 14
// points up are set bold.
void PageWriter::display(const QString &s, qreal pointSize) {
    TextStyle d;
    d.font = font(kSans, pointSize, pointSize >= 14);
    d.align = Qt::AlignHCenter;
    d.spaceAfterMm = 1;
    for (const QString &line : s.split(u'\n'))
        text(line, d);
}

// Space that would run past the body's end turns into a page break, and the rest of it is not
// carried over to the new page.
void PageWriter::space(qreal v) {
    m_y += mm(v);
    if (m_y > bottom())
        newPage();
}

// Reserves the height, then calls draw at once with a canvas whose origin is the figure's top-left
// corner. The canvas refers to this object's painter, so draw must not keep it. Saving and
// restoring the painter keeps the drawing's pens, brushes and fonts out of the text that follows.
void PageWriter::figure(qreal heightMm, const std::function<void(Canvas &)> &draw,
                        const QString &caption) {
    TextStyle c;
    c.font = font(kSerif, 9.5, false, true);
    c.align = Qt::AlignHCenter;
    c.spaceAfterMm = 3;
    // Kept free below the figure so that the caption stays on its page; it is reserved even when
    // there is no caption.
    const qreal captionRoom = mm(12);
    if (!m_pageEmpty && m_y + mm(heightMm + 3) + captionRoom > bottom())
        newPage();
    m_y += mm(2);
    const QRectF area(m_body.left(), m_y, m_body.width(), mm(heightMm));
    m_painter.save();
    Canvas canvas(m_painter, area, m_pxPerMm);
    draw(canvas);
    m_painter.restore();
    m_y += mm(heightMm + 1.5);
    m_pageEmpty = false;
    if (!caption.isEmpty())
        text(caption, c);
}

// Works in three steps: column widths from the contents, then the alignment of each column, then
// the rows, with heights measured at the final widths. Rows may have fewer cells than the header;
// missing ones are drawn empty, and cells beyond the header's columns are ignored.
void PageWriter::table(const Table &t) {
    const QFont cellFont = font(kSans, 9);
    const QFont headFont = font(kSans, 9, true);
    const QFontMetricsF cellMetrics(cellFont, &m_writer);
    const QFontMetricsF headMetrics(headFont, &m_writer);
    const qreal pad = mm(1.6);
    const int columns = int(t.header.size());
    if (columns == 0)
        return;

    // Natural widths: the longest cell, but header words may wrap.
    std::vector<qreal> natural(columns, 0);
    // Width of the longest word in the column, header included, as wrapping happens between words.
    std::vector<qreal> minimum(columns, 0);
    for (int c = 0; c < columns; ++c) {
        for (const QString &word : t.header[c].split(u' '))
            minimum[c] = std::max(minimum[c], headMetrics.horizontalAdvance(word));
        // A long header counts for at most 38 mm here, so it wraps rather than widening a column
        // of short values.
        natural[c] =
            std::max(natural[c], std::min(headMetrics.horizontalAdvance(t.header[c]), mm(38)));
        for (const QStringList &row : t.rows) {
            if (c >= row.size())
                continue;
            natural[c] = std::max(natural[c], cellMetrics.horizontalAdvance(row[c]));
            for (const QString &word : row[c].split(u' '))
                minimum[c] = std::max(minimum[c], cellMetrics.horizontalAdvance(word));
        }
        // Padding is added to both widths only now, after the text widths are final, as the later
        // steps compare whole columns.
        natural[c] = std::max(natural[c], minimum[c]) + 2 * pad;
        minimum[c] += 2 * pad;
    }
    qreal total = 0;
    for (qreal w : natural)
        total += w;
    std::vector<qreal> widths(natural);
    const qreal full = m_body.width();
    if (total > full) {
        // Shrink the wide columns, never below their longest word.
        qreal fixed = 0, flexible = 0;
        for (int c = 0; c < columns; ++c) {
            if (natural[c] > full / columns)
                flexible += natural[c];
            else
                fixed += natural[c];
        }
        // Only columns wider than an equal share give way. For example, natural widths of 100, 60,
        // 20 and 20 mm in 170 mm have a share of 42.5 mm: fixed is 40, flexible 160, and the scale
        // 130 / 160 = 0.8125 gives 81.25, 48.75, 20 and 20 mm, if no longest word needs more.
        const qreal scale = std::max(0.1, (full - fixed) / std::max(flexible, 1.0));
        for (int c = 0; c < columns; ++c)
            if (natural[c] > full / columns)
                widths[c] = std::max(minimum[c], natural[c] * scale);
    } else {
        // Spread to the full width when close to it, otherwise centre.
        const qreal stretch = total > full * 0.6 ? full / total : 1.25;
        // On the 170 mm body a table of 120 mm is stretched to all 170, while one of 80 mm grows
        // by a quarter to 100 mm.
        for (qreal &w : widths)
            w *= stretch;
    }
    total = 0;
    for (qreal w : widths)
        total += w;
    // A 100 mm table starts 35 mm in. The lower bound of 0 keeps the table at the left margin when
    // longest words have made it wider than the body.
    const qreal x0 = m_body.left() + std::max<qreal>(0, (full - total) / 2);
    // Columns of sentences read better flush left; values stay centred.
    std::vector<bool> prose(columns, false);
    // One cell of more than 24 characters that is not a number makes the whole column prose, so a
    // column never mixes alignments.
    for (int c = 0; c < columns; ++c)
        for (const QStringList &row : t.rows)
            if (c < row.size() && row[c].size() > 24 && !std::isfinite(CellValue(row[c])))
                prose[c] = true;

    // Measures with the same inner width and word wrap that drawRow uses; if the two differ, text
    // no longer fits its cell. The height of 1e6 merely leaves the wrapped text unbounded.
    auto rowHeight = [&](const QStringList &cells, const QFontMetricsF &metrics) {
        qreal h = 0;
        for (int c = 0; c < columns; ++c) {
            const QString s = c < cells.size() ? cells[c] : QString();
            const QRectF r = metrics.boundingRect(QRectF(0, 0, widths[c] - 2 * pad, 1e6),
                                                  Qt::TextWordWrap | Qt::AlignLeft, s);
            h = std::max(h, r.height());
        }
        return h + 2 * pad;
    };
    // Draws one row at m_y and moves m_y below it; checking for room is left to the caller. The
    // background is filled before the border, which it would otherwise partly cover.
    auto drawRow = [&](const QStringList &cells, bool head, qreal h) {
        qreal x = x0;
        for (int c = 0; c < columns; ++c) {
            const QRectF cell(x, m_y, widths[c], h);
            if (head)
                m_painter.fillRect(cell, QColor(232, 232, 232));
            m_painter.setPen(QPen(Qt::black, mm(0.2)));
            m_painter.drawRect(cell);
            m_painter.setFont(head ? headFont : cellFont);
            // Header cells are centred. Below them the first column is flush left whatever it
            // holds, and the others are centred unless marked as prose.
            const Qt::Alignment align =
                (head || (c > 0 && !prose[c]) ? Qt::AlignHCenter : Qt::AlignLeft) |
                Qt::AlignVCenter;
            m_painter.drawText(cell.adjusted(pad, pad, -pad, -pad), align | Qt::TextWordWrap,
                               c < cells.size() ? cells[c] : QString());
            x += widths[c];
        }
        m_y += h;
        m_pageEmpty = false;
    };

    const qreal headH = rowHeight(t.header, headMetrics);
    const qreal firstRowH = t.rows.empty() ? 0 : rowHeight(t.rows.front(), cellMetrics);
    TextStyle caption;
    caption.font = font(kSerif, 10, false, true);
    caption.align = Qt::AlignLeft;
    caption.spaceBeforeMm = 2;
    caption.spaceAfterMm = 1.5;
    // Asks for 12 mm for the caption, the header and twice the first row's height, so that a table
    // does not begin with its header alone at the foot of a page.
    if (!m_pageEmpty && m_y + mm(12) + headH + firstRowH * 2 > bottom())
        newPage();
    if (!t.caption.isEmpty())
        text(t.caption, caption);

    m_painter.save();
    drawRow(t.header, true, headH);
    for (const QStringList &row : t.rows) {
        const qreal h = rowHeight(row, cellMetrics);
        // Rows are not split between pages: one that does not fit moves over whole, below a
        // repeated header.
        if (m_y + h > bottom()) {
            newPage();
            drawRow(t.header, true, headH);
        }
        drawRow(row, false, h);
    }
    m_painter.restore();
    m_y += mm(4);
}

// The meaning of size depends on the kind: first number of a numbered list, point size of a
// display, millimetres of a spacer, height of a figure. For a figure, text is the caption.
void PageWriter::block(const Block &b) {
    switch (b.kind) {
    case Block::Kind::Heading:
        heading(b.text);
        break;
    case Block::Kind::Paragraph:
        paragraph(b.text);
        break;
    case Block::Kind::Formula:
        formula(b.text);
        break;
    case Block::Kind::Numbered:
        // A size below 1 starts the list at 1; a fraction is dropped.
        numbered(b.items, b.size >= 1 ? int(b.size) : 1);
        break;
    case Block::Kind::Bullets:
        bullets(b.items);
        break;
    case Block::Kind::Display:
        display(b.text, b.size);
        break;
    case Block::Kind::Spacer:
        space(b.size);
        break;
    case Block::Kind::Table:
        table(b.table);
        break;
    case Block::Kind::PageBreak:
        // Only ever moves off the first page: a document that has already run
        // over does not get a half-empty page in the middle.
        if (m_page == 1 && !m_pageEmpty)
            newPage();
        break;
    case Block::Kind::Figure:
        figure(
            b.size,
            [&b](Canvas &c) {
                switch (b.drawing) {
                case Block::Drawing::Course:
                    DrawFigure(c, b.figure);
                    break;
                case Block::Drawing::WorkTheory:
                    DrawTheoryFigure(c, b.work);
                    break;
                case Block::Drawing::WorkSetup:
                    DrawSetupFigure(c, b.work);
                    break;
                case Block::Drawing::Graph:
                    // The first entry of columns is the abscissa and the rest are series, so
                    // columns must not be empty.
                    DrawPlot(c,
                             PlotOfTable(b.table, b.columns.front(),
                                         std::vector<int>(b.columns.begin() + 1, b.columns.end()),
                                         b.fitLine));
                    break;
                case Block::Drawing::Bars:
                    // Takes the label column first and the value column second; further entries
                    // are ignored.
                    DrawBars(c, b.table, b.columns.at(0), b.columns.at(1));
                    break;
                }
            },
            b.text);
        break;
    }
}

} // namespace samplecourse
