#pragma once

// Small PDF files made by the tests themselves.

#include <QByteArray>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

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

// Pages of text lines drawn with QPdfWriter on A4 at 72 dpi: line i of a page
// sits in the box (textLeft, textTop + i * textStep, width, textStep), in
// points from the top-left corner, set 18 px high.
constexpr double textLeft = 72;
constexpr double textTop = 100;
constexpr double textStep = 40;
bool writeTextPdf(const QString &path, const QList<QStringList> &pages);
// One page of a numbered list laid out as writeTextPdf's lines, item i's
// text from textLeft + listIndent, its number "i." at textLeft drawn after
// the text, so that the page's content gives each number after its item.
constexpr double listIndent = 30;
bool writeNumberedListPdf(const QString &path, const QStringList &items);

// A two-page A4 document written by hand: page 1 holds one link of each kind
// below, each a box with its name written in it; the bookmarks lead to both
// pages ("Introduction", "Measurements" and under it "Results table") and to
// a web page ("Laboratory site", https://example.org/lab).
struct LinkBox {
    QString name;
    QRectF rect; // points from the top-left corner of page 1
};
enum LinkKind {
    InternalLink,    // to page 2, at 400 pt from its bottom
    WebLink,         // https://example.org/lab
    MailLink,        // mailto:lab@example.org
    FileLink,        // file:///etc/passwd
    ScriptLink,      // a JavaScript action
    LaunchLink,      // a launch action
    OtherFileLink,   // to a page of another PDF file
    ScriptUriLink,   // a "javascript:" address
    LookAlikeLink,   // https://exаmple.org/lab, with a Cyrillic "а"
    EncodedMailLink, // mailto:lab@example.org%3Fattach=/etc/passwd
    PrintLink,       // the document's command to print
    QuitLink,        // the document's command to quit
    LinkKindCount
};
LinkBox linkBox(LinkKind kind);
QByteArray pdfWithLinksAndOutline();
// The same pages without links or bookmarks.
QByteArray pdfWithoutOutline();

// One A4 page in two columns under a heading across both, in Helvetica 10 on
// lines 14 pt apart; its content draws the columns' lines in turn, left and
// right, as some makers do. Line i of a column has its baseline at
// columnTop + i * columnStep points from the top, the left column starting at
// leftColumn, the right one at rightColumn; the heading's baseline is at
// headingTop.
constexpr double headingTop = 60;
constexpr double columnTop = 100;
constexpr double columnStep = 14;
constexpr double leftColumn = 50;
constexpr double rightColumn = 310;
extern const QString twoColumnHeading;
extern const QStringList leftColumnLines;
extern const QStringList rightColumnLines;
QByteArray twoColumnPdf();
// The same page, then a second laid out alike with these lines.
extern const QString secondPageHeading;
extern const QStringList secondPageLeftLines;
extern const QStringList secondPageRightLines;
QByteArray twoColumnTwoPagePdf();

// Eight pages labelled through a two-level number tree: "i" to "iv", then
// "Прил. 1" and "Прил. 2" (a prefix in Unicode), then "10" and "11".
extern const QStringList pageLabelsOfFixture;
QByteArray pdfWithPageLabels();

// One A4 page of text lines with notes on it, each as the engine gives it
// back (points from the top-left corner): a sticky note, a highlight with a
// comment over the first line, and a box of text.
struct NoteOnPage {
    QString text;
    QString author;
    QRectF rect;
};
extern const QString notedLine;
extern const NoteOnPage stickyNote;
extern const NoteOnPage highlightComment;
extern const NoteOnPage freeTextNote;
QByteArray pdfWithNotes();

bool writeBytes(const QString &path, const QByteArray &bytes);
QByteArray readBytes(const QString &path);

} // namespace fixtures
