// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include "samplecourse/course_text.h"

#include <QFont>
#include <QPainter>
#include <QPdfWriter>
#include <QString>

#include <functional>

namespace samplecourse {

// Lays text, figures and tables out on A4 pages one after another, starting a
// new page whenever the next piece does not fit, and numbers the pages.
class PageWriter {
public:
    PageWriter(QPdfWriter &writer, const QString &runningTitle);
    ~PageWriter();
    PageWriter(const PageWriter &) = delete;
    PageWriter &operator=(const PageWriter &) = delete;

    bool isActive() const { return m_painter.isActive(); }

    void titleBlock(const QString &kicker, const QString &title);
    void heading(const QString &text);
    void paragraph(const QString &text);
    void formula(const QString &text);
    void numbered(const QStringList &items, int first = 1);
    void bullets(const QStringList &items);
    void display(const QString &text, qreal pointSize);
    void space(qreal mm);
    void figure(qreal heightMm, const std::function<void(Canvas &)> &draw, const QString &caption);
    void table(const Table &table);
    void newPage();
    void block(const Block &b);
    // Draws the last footer and closes the document.
    void finish();

    int pageCount() const { return m_page; }

private:
    struct TextStyle {
        QFont font;
        Qt::Alignment align = Qt::AlignJustify;
        qreal firstIndentMm = 0;
        qreal leftMm = 0;
        qreal spaceBeforeMm = 0;
        qreal spaceAfterMm = 2;
        QString label; // drawn in the left margin of the first line
        QColor color = Qt::black;
    };
    void text(const QString &text, const TextStyle &style);
    void list(const QStringList &items, bool numbers, int first);
    void drawFooter();
    qreal mm(qreal v) const { return v * m_pxPerMm; }
    qreal bottom() const;
    qreal remaining() const { return bottom() - m_y; }
    QFont font(const QString &family, qreal pointSize, bool bold = false,
               bool italic = false) const;

    QPdfWriter &m_writer;
    QPainter m_painter;
    QString m_runningTitle;
    qreal m_pxPerMm;
    QRectF m_body; // device units
    qreal m_y = 0;
    int m_page = 1;
    bool m_pageEmpty = true;
    bool m_finished = false;
};

} // namespace samplecourse
