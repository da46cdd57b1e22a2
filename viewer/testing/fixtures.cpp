/*
 * Makes PDF documents for tests, either on disk or as bytes. Some are painted through QPdfWriter;
 * the others are written object by object and put together by assemblePdf(), which numbers the
 * objects by their place in the list. References such as "4 0 R" inside the object texts therefore
 * depend on the order of the lists, and moving an entry means renumbering them. Positions are
 * mostly given in points from the top-left corner and turned into PDF's upward y by taking them
 * from the page height of 842.
 */
#include "viewer/testing/fixtures.h"

#include <QFile>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include <cstring>
#include <functional>

using namespace Qt::StringLiterals;

namespace fixtures {

// Writes content.pages pages, each with its number in large digits, the given text and a dark bar
// near the foot. Sizes repeat in turn: with two of them, page index 2 gets the first again.
// Without sizes each page is 595 x 842 pt.
bool writePdf(const QString &path, const PdfContent &content) {
    QPdfWriter writer(path);
    writer.setResolution(72); // one unit is one point
    writer.setTitle(content.title);
    writer.setCreator(u"lexaria tests"_s);
    const auto sizeOf = [&content](int page) {
        return content.sizes.isEmpty() ? QSizeF(595, 842)
                                       : content.sizes[page % content.sizes.size()];
    };
    // The first page is opened by painter.begin(), so its size and margins must be set before
    // that.
    writer.setPageSize(QPageSize(sizeOf(0), QPageSize::Point));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter;
    if (!painter.begin(&writer))
        return false;
    for (int page = 0; page < content.pages; ++page) {
        if (page > 0) {
            // Set before newPage(), because a new size applies to the page opened next.
            writer.setPageSize(QPageSize(sizeOf(page), QPageSize::Point));
            writer.newPage();
        }
        const QSizeF size = sizeOf(page);
        QFont font = painter.font();
        // A sixth of the height, so on an 842 pt page the digits are set at 140 pixels, which at
        // 72 dpi are points.
        font.setPixelSize(int(size.height() / 6));
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(QRectF(0, 0, size.width(), size.height() / 2), Qt::AlignCenter,
                         QString::number(page + 1));
        font.setPixelSize(18);
        painter.setFont(font);
        painter.drawText(QRectF(36, size.height() / 2, size.width() - 72, 40), Qt::AlignCenter,
                         content.text);
        painter.fillRect(QRectF(36, size.height() - 80, size.width() - 72, 20), Qt::darkBlue);
    }
    return painter.end();
}

// Saves a copy of source under AES-256, with password as the user password needed to open it.
// Failures inside MuPDF come back as false.
bool writeEncryptedCopy(const QString &source, const QString &target, const QByteArray &password) {
    fz_context *ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    if (!ctx)
        return false;
    const QByteArray from = QFile::encodeName(source);
    const QByteArray to = QFile::encodeName(target);
    pdf_document *doc = nullptr;
    bool ok = true;
    // MuPDF's fz_try leaves by a long jump, so doc, which is assigned inside the block, must be
    // marked or fz_always could see an old value.
    fz_var(doc);
    fz_try(ctx) {
        doc = pdf_open_document(ctx, from.constData());
        pdf_write_options options = pdf_default_write_options;
        options.do_encrypt = PDF_ENCRYPT_AES_256;
        // Sets all the permission bits, so the copy forbids nothing to those who open it.
        options.permissions = -1;
        // Copies at most one byte less than the field holds, leaving the zero byte of the default
        // options as the end of the string; a longer password is cut.
        std::strncpy(options.upwd_utf8, password.constData(), sizeof options.upwd_utf8 - 1);
        std::strncpy(options.opwd_utf8, "owner-secret", sizeof options.opwd_utf8 - 1);
        pdf_save_document(ctx, doc, to.constData(), &options);
    }
    fz_always(ctx) {
        // Runs after success and failure alike. If opening failed doc is still null, which MuPDF's
        // drop functions accept.
        pdf_drop_document(ctx, doc);
    }
    fz_catch(ctx) {
        ok = false;
    }
    fz_drop_context(ctx);
    return ok;
}

// Joins object bodies into a whole file: objects[i] becomes object i + 1. The first must be the
// catalogue, since the trailer names object 1 as the root.
QByteArray assemblePdf(const QList<QByteArray> &objects) {
    // The comment with bytes above 127 tells tools that the file holds binary data.
    QByteArray out = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        // Taken before the object is appended, so it points at the object's "obj" line, as the
        // cross-reference table requires.
        offsets.append(out.size());
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    // The count includes the free entry 0 that heads the table, so five objects give "0 6".
    out += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    // Each entry must be exactly 20 bytes, the space before the line end included, because readers
    // find entry n by multiplying.
    for (qsizetype offset : offsets)
        out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

namespace {

// /Length covers the data alone; the line break before endstream is not part of it. A wrong length
// would make a reader cut the data or search for its end.
QByteArray stream(const QByteArray &dictionary, const QByteArray &data) {
    return "<< " + dictionary + " /Length " + QByteArray::number(data.size()) + " >>\nstream\n" +
           data + "\nendstream";
}

} // namespace

// The page tree claims count pages while /Kids holds a single one, so the claim and the real
// number differ for any count but 1.
QByteArray pdfClaimingPages(qint64 count) {
    return assemblePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count " + QByteArray::number(count) + " >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
    });
}

// Makes a small file that unpacks to a large picture: a side of 10000 means 100 million grey
// bytes, all zero, which deflate to a tiny part of that. The product is computed in qsizetype, as
// a side of 50000 would already overflow an int.
QByteArray pdfWithHugeImage(int side) {
    // qCompress puts the length in front of a zlib stream; FlateDecode wants
    // the zlib stream alone.
    const QByteArray pixels(qsizetype(side) * side, '\0');
    const QByteArray deflated = qCompress(pixels, 9).mid(4);
    // An image fills the unit square, so the matrix makes it 500 x 500 pt and sets it 50 pt in
    // from the edges of the 600 pt page.
    const QByteArray contents = "q 500 0 0 500 50 50 cm /Im0 Do Q";
    return assemblePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 600] /Contents 4 0 R "
        "/Resources << /XObject << /Im0 5 0 R >> >> >>",
        stream("", contents),
        stream("/Type /XObject /Subtype /Image /Width " + QByteArray::number(side) + " /Height " +
                   QByteArray::number(side) +
                   " /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode",
               deflated),
    });
}

// Makes a page that is slow to draw in proportion to strokes. Each line joins a point to its
// mirror image through the centre of the page: stroke 1 runs from 37 53 to 563 747.
QByteArray pdfWithManyStrokes(int strokes) {
    QByteArray contents = "0.2 w\n";
    // A stroke takes at most 22 bytes, so this much room spares the string from growing again and
    // again.
    contents.reserve(strokes * 40);
    for (int i = 0; i < strokes; ++i) {
        // 37 shares no factor with 600, nor 53 with 800, so the starting points repeat only after
        // 2400 strokes.
        const int x = (i * 37) % 600;
        const int y = (i * 53) % 800;
        contents += QByteArray::number(x) + ' ' + QByteArray::number(y) + " m " +
                    QByteArray::number(600 - x) + ' ' + QByteArray::number(800 - y) + " l S\n";
    }
    return assemblePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] /Contents 4 0 R >>",
        stream("", contents),
    });
}

namespace {

// Text pages on A4 at 72 dpi in black 18 px DejaVu Sans, drawn by draw.
bool paintTextPages(const QString &path,
                    const std::function<void(QPdfWriter &, QPainter &)> &draw) {
    QPdfWriter writer(path);
    writer.setResolution(72);
    writer.setCreator(u"lexaria tests"_s);
    writer.setPageSize(QPageSize(QSizeF(595, 842), QPageSize::Point));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter;
    if (!painter.begin(&writer))
        return false;
    QFont font(u"DejaVu Sans"_s);
    font.setPixelSize(18);
    painter.setFont(font);
    painter.setPen(Qt::black);
    // draw starts on an open first page with the font and pen set, and gets the writer as well so
    // that it can add pages.
    draw(writer, painter);
    return painter.end();
}

} // namespace

// Each inner list is a page and each string a line on it. Line n starts at textTop + n * textStep,
// so its place can be worked out from the same constants. An empty outer list still gives one
// blank page.
bool writeTextPdf(const QString &path, const QList<QStringList> &pages) {
    return paintTextPages(path, [&pages](QPdfWriter &writer, QPainter &painter) {
        for (qsizetype page = 0; page < pages.size(); ++page) {
            if (page > 0)
                writer.newPage();
            for (qsizetype line = 0; line < pages[page].size(); ++line) {
                const QRectF box(textLeft, textTop + double(line) * textStep, 595 - 2 * textLeft,
                                 textStep);
                painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, pages[page][line]);
            }
            // A coloured figure, for the dark page to keep its hue.
            painter.fillRect(QRectF(textLeft, 700, 200, 60), QColor(200, 30, 30));
        }
    });
}

// Puts the items on one page, each with its number at the left margin and its text set in by
// listIndent.
bool writeNumberedListPdf(const QString &path, const QStringList &items) {
    return paintTextPages(path, [&items](QPdfWriter &, QPainter &painter) {
        for (qsizetype i = 0; i < items.size(); ++i) {
            const double top = textTop + double(i) * textStep;
            // The text is drawn before its number, so the order in the file is the reverse of the
            // order on the line, and a reader has to go by position to get "1." first.
            painter.drawText(QRectF(textLeft + listIndent, top, 595 - 2 * textLeft, textStep),
                             Qt::AlignLeft | Qt::AlignVCenter, items[i]);
            painter.drawText(QRectF(textLeft, top, listIndent, textStep),
                             Qt::AlignLeft | Qt::AlignVCenter, u"%1."_s.arg(i + 1));
        }
    });
}

// Gives the label and place of the link of a kind, for drawing it and for finding it later. Kind 2
// is "Mail" and lies between 160 and 190 pt from the top.
LinkBox linkBox(LinkKind kind) {
    // Indexed by LinkKind, so the names must keep the order of its values.
    static const char *const names[] = {"Internal",  "Web",         "Mail",      "File",
                                        "Script",    "Launch",      "OtherFile", "ScriptUri",
                                        "LookAlike", "EncodedMail", "Print",     "Quit"};
    // Boxes 30 pt high, one under another from 60 pt down.
    return {QString::fromLatin1(names[kind]), QRectF(72, 60 + 50.0 * kind, 300, 30)};
}

namespace {

// A box at 72, 60 of 300 x 30 becomes [72 752 372 782]. As y is turned over, the bottom edge gives
// the smaller value and comes first.
QByteArray pdfRect(const QRectF &rect) {
    // Top-left points to the page's own space, y up on an 842 pt page.
    return "[" + QByteArray::number(rect.left()) + ' ' + QByteArray::number(842 - rect.bottom()) +
           ' ' + QByteArray::number(rect.right()) + ' ' + QByteArray::number(842 - rect.top()) +
           "]";
}

// A PDF text string in UTF-16, big-endian after its byte order mark, in hex.
QByteArray utf16Hex(const QString &text) {
    QByteArray bytes = "\xFE\xFF";
    for (const QChar c : text) {
        // The high byte goes first. A character beyond U+FFFF comes as two QChars and is written
        // as its surrogate pair, as UTF-16 has it.
        bytes += char(c.unicode() >> 8);
        bytes += char(c.unicode() & 0xFF);
    }
    return bytes.toHex().toUpper();
}

// Builds the same two pages with or without links and bookmarks. Without them the catalogue names
// no outline and the first page no annotations; the outline objects 8 to 11 are still written, but
// nothing leads to them.
QByteArray twoPagePdf(bool withLinks) {
    QByteArray page1 = "BT /F1 16 Tf\n";
    for (int kind = 0; kind < LinkKindCount; ++kind) {
        const LinkBox box = linkBox(LinkKind(kind));
        // Tm sets the position afresh for each label, so none depends on the one before. The text
        // starts 4 pt inside the box with its baseline 9 pt above the bottom, at 76 761 for the
        // first kind.
        page1 += "1 0 0 1 " + QByteArray::number(box.rect.left() + 4) + ' ' +
                 QByteArray::number(842 - box.rect.bottom() + 9) + " Tm (" + box.name.toLatin1() +
                 " link) Tj\n";
    }
    page1 += "ET\n";
    // The baseline is at y 420, 20 pt above the y 400 that the first link and the "Results table"
    // bookmark aim at.
    const QByteArray page2 = "BT /F1 24 Tf 72 420 Td (Second page target) Tj ET\n";

    // Indexed by LinkKind like the names in linkBox(), so both lists must change together. The
    // address in UTF-16 has a Cyrillic letter, U+0430, in its host name, which a plain string in
    // this file's style could not carry.
    const QByteArray actions[] = {
        "/Dest [4 0 R /XYZ 0 400 0]",
        "/A << /S /URI /URI (https://example.org/lab) >>",
        "/A << /S /URI /URI (mailto:lab@example.org) >>",
        "/A << /S /URI /URI (file:///etc/passwd) >>",
        "/A << /S /JavaScript /JS (app.alert(1)) >>",
        "/A << /S /Launch /F (calc.exe) >>",
        "/A << /S /GoToR /F (other.pdf) /D [0 /Fit] >>",
        "/A << /S /URI /URI (javascript:alert(1)) >>",
        // The address in UTF-16, as a document may write any text string.
        "/A << /S /URI /URI <" + utf16Hex(u"https://ex\u0430mple.org/lab"_s) + "> >>",
        "/A << /S /URI /URI (mailto:lab@example.org%3Fattach=/etc/passwd) >>",
        "/A << /S /Named /N /Print >>",
        "/A << /S /Named /N /Quit >>",
    };
    // Objects: 1 catalogue, 2 pages, 3 and 4 the pages, 5 and 6 their
    // contents, 7 the font, 8 the outline root, 9-11 its entries, then the
    // links and the outline's last entry.
    QByteArray annots;
    QList<QByteArray> links;
    // The last bookmark, after the links: a web page.
    const QByteArray site = QByteArray::number(12 + LinkKindCount) + " 0 R";
    // Writes the reference and the object for each kind in step: kind 0 is object 12, kind 1 is 13
    // and so on. This holds only while exactly 11 objects come before the links.
    for (int kind = 0; kind < LinkKindCount; ++kind) {
        annots += QByteArray::number(12 + kind) + " 0 R ";
        links.append("<< /Type /Annot /Subtype /Link /Border [0 0 0] /Rect " +
                     pdfRect(linkBox(LinkKind(kind)).rect) + ' ' + actions[kind] + " >>");
    }
    // The outline's /Count of 4 is its three top entries and the one open child under
    // "Measurements".
    QList<QByteArray> objects = {
        withLinks ? "<< /Type /Catalog /Pages 2 0 R /Outlines 8 0 R >>"
                  : "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 5 0 R "
        "/Resources << /Font << /F1 7 0 R >> >>" +
            (withLinks ? " /Annots [" + annots + "]" : QByteArray()) + " >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 6 0 R "
        "/Resources << /Font << /F1 7 0 R >> >> >>",
        "<< /Length " + QByteArray::number(page1.size()) + " >>\nstream\n" + page1 + "\nendstream",
        "<< /Length " + QByteArray::number(page2.size()) + " >>\nstream\n" + page2 + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        "<< /Type /Outlines /First 9 0 R /Last " + site + " /Count 4 >>",
        "<< /Title (Introduction) /Parent 8 0 R /Next 10 0 R /Dest [3 0 R /XYZ 0 842 0] >>",
        "<< /Title (Measurements) /Parent 8 0 R /Prev 9 0 R /Next " + site +
            " /First 11 0 R /Last 11 0 R /Count 1 /Dest [4 0 R /XYZ 0 842 0] >>",
        "<< /Title (Results table) /Parent 10 0 R /Dest [4 0 R /XYZ 0 400 0] >>",
    };
    // The links must come first and the web bookmark last, because its number was taken as 12 +
    // LinkKindCount.
    if (withLinks) {
        objects += links;
        objects += "<< /Title (Laboratory site) /Parent 8 0 R /Prev 10 0 R "
                   "/A << /S /URI /URI (https://example.org/lab) >> >>";
    }
    return assemblePdf(objects);
}

} // namespace

QByteArray pdfWithLinksAndOutline() {
    return twoPagePdf(true);
}

QByteArray pdfWithoutOutline() {
    return twoPagePdf(false);
}

// These lines are written into PDF strings as Latin-1 without escaping, so they must stay within
// that character set and hold no parentheses or backslashes.
const QString twoColumnHeading =
    u"Two columns of running text under one heading that runs across both of them"_s;
const QStringList leftColumnLines = {
    u"Left one: the cell is charged through a resistor"_s,
    u"Left two: the voltage is read every ten seconds"_s,
    u"Left three: the readings go into the table below"_s,
    u"Left four: the resistor is changed and all again"_s,
    u"Left five: the time constant is found from a plot"_s,
};
const QStringList rightColumnLines = {
    u"Right one: a capacitor keeps its charge for hours"_s,
    u"Right two: its leakage depends on the dielectric"_s,
    u"Right three: the plates are kept clean and dry"_s,
    u"Right four: the meter itself draws some current"_s,
    u"Right five: that current is taken into account"_s,
};

// The second page repeats the layout with fewer lines, so that text running from one page to the
// next can be told apart by its words.
const QString secondPageHeading = u"The second page goes on in two columns as well"_s;
const QStringList secondPageLeftLines = {
    u"Page two, left: the charge is measured again"_s,
    u"Page two, left: and the results are compared"_s,
};
const QStringList secondPageRightLines = {
    u"Page two, right: the error comes from the meter"_s,
    u"Page two, right: and from the timing by hand"_s,
};

namespace {

// A page's contents: the heading across it, then the columns' lines in turn.
QByteArray twoColumnContents(const QString &heading, const QStringList &left,
                             const QStringList &right) {
    // top is the distance of the baseline from the top of the page, so 842 - top gives PDF's y.
    const auto line = [](double x, double top, const QString &text) {
        return "1 0 0 1 " + QByteArray::number(x) + ' ' + QByteArray::number(842 - top) + " Tm (" +
               text.toLatin1() + ") Tj\n";
    };
    QByteArray contents = "BT /F1 10 Tf\n" + line(leftColumn, headingTop, heading);
    // The left column sets the number of rows. A missing right line comes out empty through
    // value(), while right lines beyond the left ones are not written.
    for (qsizetype i = 0; i < left.size(); ++i) {
        const double top = columnTop + double(i) * columnStep;
        // The lines go into the file across the page, left one, right one, left two, so the order
        // of the columns can be found only from their positions.
        contents += line(leftColumn, top, left[i]);
        contents += line(rightColumn, top, right.value(i));
    }
    return contents + "ET";
}

// Wraps each page's contents into a document. The first three objects are fixed and each page then
// adds two: page index p is object 4 + 2p and its contents 5 + 2p.
QByteArray twoColumnPages(const QList<QByteArray> &pages) {
    QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "", // the page tree, below
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
    };
    QByteArray kids;
    for (const QByteArray &contents : pages) {
        // One more than the present size is the number the page gets when it is appended next.
        kids += QByteArray::number(objects.size() + 1) + " 0 R ";
        objects.append("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents " +
                       QByteArray::number(objects.size() + 2) +
                       " 0 R /Resources << /Font << /F1 3 0 R >> >> >>");
        objects.append(stream("", contents));
    }
    // Filled in last, because the page numbers are known only now; the empty entry kept its place
    // so that the tree is object 2.
    objects[1] =
        "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages.size()) + " >>";
    return assemblePdf(objects);
}

} // namespace

QByteArray twoColumnPdf() {
    return twoColumnPages({twoColumnContents(twoColumnHeading, leftColumnLines, rightColumnLines)});
}

QByteArray twoColumnTwoPagePdf() {
    return twoColumnPages(
        {twoColumnContents(twoColumnHeading, leftColumnLines, rightColumnLines),
         twoColumnContents(secondPageHeading, secondPageLeftLines, secondPageRightLines)});
}

namespace {

// A PDF text string in UTF-16 with its byte order mark.
QByteArray pdfText(const QString &text) {
    // Each UTF-16 unit must be four digits, so short values are padded: "i" becomes 0069. Written
    // in hex, the text needs no escaping.
    QByteArray hex = "<FEFF";
    for (const QChar c : text)
        hex += QByteArray::number(c.unicode(), 16).rightJustified(4, '0').toUpper();
    return hex + '>';
}

} // namespace

// What the rules in pdfWithPageLabels() give for its eight pages, in page order.
const QStringList pageLabelsOfFixture = {u"i"_s,       u"ii"_s,      u"iii"_s, u"iv"_s,
                                         u"Прил. 1"_s, u"Прил. 2"_s, u"10"_s,  u"11"_s};

// A rule holds from its page index until the next one: lower-case Roman from 0, a prefix with
// decimals from 4, and decimals starting at 10 from 6. The rules are split between two leaves
// under /Kids, so a reader must walk the number tree and not just look for /Nums at its root.
QByteArray pdfWithPageLabels() {
    const QByteArray prefix = pdfText(u"Прил. "_s);
    QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R /PageLabels 3 0 R >>",
        "", // the page tree, below
        "<< /Kids [4 0 R 5 0 R] >>",
        "<< /Limits [0 4] /Nums [0 << /S /r >> 4 << /S /D /P " + prefix + " >>] >>",
        "<< /Limits [6 6] /Nums [6 << /S /D /St 10 >>] >>",
    };
    QByteArray kids;
    for (int page = 0; page < 8; ++page) {
        // Five objects come first, so the pages are objects 6 to 13.
        kids += QByteArray::number(objects.size() + 1) + " 0 R ";
        objects.append("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count 8 >>";
    return assemblePdf(objects);
}

// pdfWithNotes() sets this line with its baseline 100 pt from the top.
const QString notedLine = u"The internal resistance of a cell is measured twice"_s;
const NoteOnPage stickyNote = {u"One of my favourite docs!"_s, u"Лектор"_s,
                               QRectF(400, 100, 20, 20)};
// The box reaches from 88 to 104 pt, so it lies over notedLine.
const NoteOnPage highlightComment = {u"Проверьте это на опыте"_s, u"Ассистент"_s,
                                     QRectF(50, 88, 250, 16)};
// The author is empty, and the annotation is written without a /T entry to match.
const NoteOnPage freeTextNote = {u"Сдать до пятницы"_s, QString(), QRectF(50, 300, 200, 30)};

// Makes one page with a line of text and four annotations: a sticky note, a highlight, a free text
// and a hidden note. They are objects 6 to 9, and the page's /Annots lists them by number.
QByteArray pdfWithNotes() {
    const QRectF h = highlightComment.rect;
    // The corners go top left, top right, bottom left, bottom right, not around the box: [50 754
    // 300 754 50 738 300 738] for this comment.
    const QByteArray quad =
        "[" + QByteArray::number(h.left()) + ' ' + QByteArray::number(842 - h.top()) + ' ' +
        QByteArray::number(h.right()) + ' ' + QByteArray::number(842 - h.top()) + ' ' +
        QByteArray::number(h.left()) + ' ' + QByteArray::number(842 - h.bottom()) + ' ' +
        QByteArray::number(h.right()) + ' ' + QByteArray::number(842 - h.bottom()) + "]";
    const QByteArray contents = "BT /F1 10 Tf 1 0 0 1 50 " + QByteArray::number(842 - 100) +
                                " Tm (" + notedLine.toLatin1() + ") Tj ET";
    return assemblePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R "
        "/Resources << /Font << /F1 5 0 R >> >> /Annots [6 0 R 7 0 R 8 0 R 9 0 R] >>",
        stream("", contents),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        "<< /Type /Annot /Subtype /Text /Rect " + pdfRect(stickyNote.rect) + " /Contents " +
            pdfText(stickyNote.text) + " /T " + pdfText(stickyNote.author) + " /Name /Comment >>",
        "<< /Type /Annot /Subtype /Highlight /Rect " + pdfRect(h) + " /QuadPoints " + quad +
            " /C [1 1 0] /Contents " + pdfText(highlightComment.text) + " /T " +
            pdfText(highlightComment.author) + " >>",
        "<< /Type /Annot /Subtype /FreeText /Rect " + pdfRect(freeTextNote.rect) + " /Contents " +
            pdfText(freeTextNote.text) + " /DA (/Helv 12 Tf 0 0 1 rg) >>",
        // Hidden: a reader never meets it.
        "<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] /F 2 /Contents (hidden) >>",
    });
}

// Replaces what the file held. A short write counts as a failure, not only an error.
bool writeBytes(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

// Gives an empty array both for an empty file and for one that cannot be opened, so the caller
// cannot tell them apart.
QByteArray readBytes(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace fixtures
