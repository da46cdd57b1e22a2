#pragma once

// Small PDF files made by the tests themselves.

#include <QByteArray>
#include <QList>
#include <QSizeF>
#include <QString>

namespace fixtures {

struct PdfContent {
    int pages = 1;
    QString title;
    QString text = QStringLiteral("Лабораторная работа");
    // Page sizes in points, cycled through; A4 portrait when empty.
    QList<QSizeF> sizes;
};

// Writes a PDF with QPdfWriter: each page has a big page number and a line of
// text. Returns false when the file cannot be written.
bool writePdf(const QString &path, const PdfContent &content = {});

// Copies source to target, encrypted with a user password.
bool writeEncryptedCopy(const QString &source, const QString &target, const QByteArray &password);

// A PDF put together from object bodies (object i + 1 is objects[i]; object 1
// must be the catalogue), with a correct cross-reference table.
QByteArray assemblePdf(const QList<QByteArray> &objects);

// One page whose page tree claims count pages.
QByteArray pdfClaimingPages(qint64 count);
// One page drawing an image of side × side grey pixels, all zero, deflated:
// tiny on disk, side² bytes once decoded.
QByteArray pdfWithHugeImage(int side);
// One page with many thin strokes: slow to draw.
QByteArray pdfWithManyStrokes(int strokes);

bool writeBytes(const QString &path, const QByteArray &bytes);
QByteArray readBytes(const QString &path);

} // namespace fixtures
