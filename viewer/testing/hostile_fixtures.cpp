#include "viewer/testing/hostile_fixtures.h"

#include "viewer/testing/fixtures.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace hostile {

namespace {

QByteArray number(qint64 value) {
    return QByteArray::number(value);
}

QByteArray ref(qint64 object) {
    return number(object) + " 0 R";
}

QByteArray stream(const QByteArray &dictionary, const QByteArray &data) {
    return "<< " + dictionary + " /Length " + number(data.size()) + " >>\nstream\n" + data +
           "\nendstream";
}

// Bits go out least significant first; Huffman codes most significant first.
class BitWriter {
public:
    explicit BitWriter(QByteArray *out)
        : out_(out) {}

    void bits(std::uint32_t value, int count) {
        accumulator_ |= std::uint64_t(value) << filled_;
        filled_ += count;
        while (filled_ >= 8) {
            out_->append(char(accumulator_ & 0xff));
            accumulator_ >>= 8;
            filled_ -= 8;
        }
    }
    void code(std::uint32_t value, int length) {
        std::uint32_t reversed = 0;
        for (int i = 0; i < length; ++i)
            reversed |= ((value >> i) & 1u) << (length - 1 - i);
        bits(reversed, length);
    }
    void flush() {
        if (filled_ > 0)
            bits(0, 8 - filled_);
    }

private:
    QByteArray *out_;
    std::uint64_t accumulator_ = 0;
    int filled_ = 0;
};

QImage picture() {
    QImage image(96, 64, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.fillRect(10, 10, 40, 30, Qt::darkRed);
    painter.drawEllipse(50, 20, 30, 30);
    return image;
}

QByteArray encoded(const QImage &image, const char *format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A page drawing a blue bar, which every case that opens can be checked by.
const QByteArray barContents = "0 0 0.6 rg 50 600 400 80 re f";

} // namespace

QByteArray goodDocument() {
    QTemporaryDir dir;
    fixtures::PdfContent content;
    content.pages = 3;
    content.title = u"Хороший документ"_s;
    const QString file = dir.filePath(u"good.pdf"_s);
    return fixtures::writePdf(file, content) ? fixtures::readBytes(file) : QByteArray();
}

QByteArray emptyFile() {
    return {};
}

QByteArray truncated(const QByteArray &document, qsizetype length) {
    return document.left(length);
}

QByteArray randomBytes(qsizetype size, std::uint32_t seed) {
    QRandomGenerator random(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &c : bytes)
        c = char(random.bounded(256));
    return bytes;
}

QByteArray randomBytesWithHeader(qsizetype size, std::uint32_t seed) {
    return "%PDF-1.7\n" + randomBytes(size, seed) + "\n%%EOF\n";
}

QByteArray pngImage() {
    return encoded(picture(), "PNG");
}

QByteArray jpegImage() {
    const QByteArray jpeg = encoded(picture(), "JPEG");
    // Without Qt's JPEG plugin, a hand-made start of a JFIF file will do.
    return jpeg.isEmpty() ? QByteArray("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00", 11) + QByteArray(512, 0)
                          : jpeg;
}

QByteArray manyPages(int pages) {
    // 1 catalogue, 2 root, 3 contents, then the branches, then the pages.
    constexpr int perBranch = 100;
    const int branches = (pages + perBranch - 1) / perBranch;
    const int firstBranch = 4;
    const int firstPage = firstBranch + branches;
    QList<QByteArray> objects;
    objects.reserve(firstPage + pages);
    objects << "<< /Type /Catalog /Pages 2 0 R >>";
    QByteArray kids;
    for (int b = 0; b < branches; ++b)
        kids += ref(firstBranch + b) + ' ';
    objects << "<< /Type /Pages /Kids [" + kids + "] /Count " + number(pages) +
                   " /MediaBox [0 0 595 842] >>";
    objects << stream("", barContents);
    for (int b = 0; b < branches; ++b) {
        const int first = b * perBranch;
        const int count = std::min(perBranch, pages - first);
        QByteArray branchKids;
        for (int p = 0; p < count; ++p)
            branchKids += ref(firstPage + first + p) + ' ';
        objects << "<< /Type /Pages /Parent 2 0 R /Kids [" + branchKids + "] /Count " +
                       number(count) + " >>";
    }
    for (int p = 0; p < pages; ++p)
        objects << "<< /Type /Page /Parent " + ref(firstBranch + p / perBranch) +
                       " /Contents 3 0 R >>";
    return fixtures::assemblePdf(objects);
}

QByteArray hugePage(int side) {
    const QByteArray s = number(side);
    const QByteArray half = number(side / 2);
    return fixtures::assemblePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + s + ' ' + s + "] /Contents 4 0 R >>",
        stream("", "0 0 0.6 rg 0 " + half + ' ' + half + ' ' + half + " re f 0 w 0 0 m " + s + ' ' +
                       s + " l S"),
    });
}

QByteArray brokenXref(const QByteArray &document) {
    // Every offset in the table points a little past its object.
    const qsizetype table = document.lastIndexOf("\nxref");
    if (table < 0)
        return document;
    QString tail = QString::fromLatin1(document.mid(table));
    static const QRegularExpression entry(u"(\\d{10}) (\\d{5}) n"_s);
    QString out;
    qsizetype last = 0;
    for (const QRegularExpressionMatch &m : entry.globalMatch(tail)) {
        out += tail.mid(last, m.capturedStart() - last);
        const qint64 wrong = (m.captured(1).toLongLong() + 13) % document.size();
        out += QString::number(wrong).rightJustified(10, u'0') + u' ' + m.captured(2) + u" n"_s;
        last = m.capturedEnd();
    }
    out += tail.mid(last);
    return document.left(table) + out.toLatin1();
}

QByteArray missingXref(const QByteArray &document) {
    const qsizetype table = document.lastIndexOf("\nxref");
    if (table < 0)
        return document;
    return document.left(table) + "\nstartxref\n" + number(document.size() * 2) + "\n%%EOF\n";
}

QByteArray deepPageTree(int depth) {
    // 1 catalogue, 2 contents, 3 .. depth + 2 the nodes, then the page. The
    // page's size is on the root only, so finding it climbs the whole chain.
    QList<QByteArray> objects;
    objects.reserve(depth + 3);
    objects << "<< /Type /Catalog /Pages 3 0 R >>";
    objects << stream("", barContents);
    const int page = depth + 3;
    for (int level = 0; level < depth; ++level) {
        const int self = 3 + level;
        QByteArray node = "<< /Type /Pages /Kids [" + ref(self + 1) + "] /Count 1";
        if (level == 0)
            node += " /MediaBox [0 0 595 842]";
        else
            node += " /Parent " + ref(self - 1);
        objects << node + " >>";
    }
    objects << "<< /Type /Page /Parent " + ref(page - 1) + " /Contents 2 0 R >>";
    return fixtures::assemblePdf(objects);
}

QByteArray cyclicPageTree() {
    return fixtures::assemblePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 2 0 R] /Count 2 /MediaBox [0 0 595 842] >>",
        "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>",
        stream("", barContents),
    });
}

QByteArray zlibZeros(std::uint64_t bytes) {
    QByteArray out;
    out.reserve(qsizetype(bytes / 258 * 13 / 8 + 64));
    out.append(char(0x78));
    out.append(char(0x01));
    BitWriter writer(&out);
    writer.bits(1, 1); // the last block
    writer.bits(1, 2); // fixed Huffman codes
    std::uint64_t left = bytes;
    if (left > 0) {
        writer.code(0x30, 8); // literal 0
        --left;
    }
    // Length 258 (code 285) at distance 1 (code 0): 13 bits for 258 bytes.
    for (; left >= 258; left -= 258) {
        writer.code(0xC5, 8);
        writer.code(0, 5);
    }
    for (; left > 0; --left)
        writer.code(0x30, 8);
    writer.code(0, 7); // end of block
    writer.flush();
    const std::uint32_t a = 1;
    const std::uint32_t b = std::uint32_t(bytes % 65521);
    const std::uint32_t adler = (b << 16) | a;
    for (int shift = 24; shift >= 0; shift -= 8)
        out.append(char((adler >> shift) & 0xff));
    return out;
}

QByteArray inflatingContents(std::uint64_t gigabytes) {
    const QByteArray inner = zlibZeros(gigabytes << 30);
    // qCompress puts the length in front of the zlib stream.
    const QByteArray outer = qCompress(inner, 9).mid(4);
    return fixtures::assemblePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents [4 0 R 5 0 R] >>",
        stream("/Filter [/FlateDecode /FlateDecode]", outer),
        stream("", barContents),
    });
}

namespace {

QByteArray formDocument(bool scripts) {
    // A text field showing "before"; the scripts would set it to "AFTER".
    const QByteArray script = "this.getField('status').value = 'AFTER';";
    QByteArray catalogue = "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] "
                           "/DA (/Helv 24 Tf 0 g) /NeedAppearances true "
                           "/DR << /Font << /Helv 5 0 R >> >> >>";
    if (scripts)
        catalogue += " /OpenAction 6 0 R /Names << /JavaScript 7 0 R >>";
    catalogue += " >>";
    QList<QByteArray> objects = {
        catalogue,
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Annots [4 0 R] /Contents 8 0 R >>",
        "<< /Type /Annot /Subtype /Widget /FT /Tx /T (status) /V (before) /Rect [50 600 545 700] "
        "/F 4 /P 3 0 R /DA (/Helv 48 Tf 0 g) /MK << /BG [1 1 1] >> >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        "<< /S /JavaScript /JS (" + script + ") >>",
        "<< /Names [(setup) << /S /JavaScript /JS (" + script + ") >>] >>",
        stream("", barContents),
    };
    return fixtures::assemblePdf(objects);
}

} // namespace

QByteArray withJavaScript() {
    return formDocument(true);
}

QByteArray withoutJavaScript() {
    return formDocument(false);
}

QImage renderRunningScripts(const QString &path, double scale) {
    fz_context *ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    if (!ctx)
        return {};
    const QByteArray file = QFile::encodeName(path);
    pdf_document *doc = nullptr;
    fz_page *page = nullptr;
    fz_pixmap *pixmap = nullptr;
    QImage image;
    fz_var(doc);
    fz_var(page);
    fz_var(pixmap);
    fz_try(ctx) {
        doc = pdf_open_document(ctx, file.constData());
        pdf_enable_js(ctx, doc); // runs the document-level scripts
        page = fz_load_page(ctx, &doc->super, 0);
        pdf_update_page(ctx, reinterpret_cast<pdf_page *>(page));
        pixmap = fz_new_pixmap_from_page(ctx, page, fz_scale(float(scale), float(scale)),
                                         fz_device_rgb(ctx), 0);
        image = QImage(pixmap->samples, pixmap->w, pixmap->h, int(pixmap->stride),
                       QImage::Format_RGB888)
                    .copy();
    }
    fz_always(ctx) {
        fz_drop_pixmap(ctx, pixmap);
        fz_drop_page(ctx, page);
        pdf_drop_document(ctx, doc);
    }
    fz_catch(ctx) {
        image = QImage();
    }
    fz_drop_context(ctx);
    return image;
}

QByteArray withOutline(const OutlineShape &shape) {
    // Objects: 1 catalogue, 2 pages, 3 the page, 4 the outline root, 5 the
    // shared title, then the entries from 6.
    const int first = 6;
    const int count = std::max(1, shape.entries);
    const QByteArray title = '(' + QByteArray(std::max(0, shape.titleChars), 'T') + ')';
    QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R /Outlines 4 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
        "<< /Type /Outlines /First " + ref(first) + " /Last " +
            ref(shape.deep ? first : first + count - 1) + " /Count " + number(count) + " >>",
        title,
    };
    objects.reserve(first - 1 + count);
    for (int i = 0; i < count; ++i) {
        const int self = first + i;
        const bool last = i == count - 1;
        QByteArray entry = "<< /Title " + (shape.sharedTitle ? ref(5) : title) + " /Parent " +
                           ref(shape.deep && i > 0 ? self - 1 : 4) + " /Dest [3 0 R /Fit]";
        if (!last)
            entry += shape.deep
                         ? " /First " + ref(self + 1) + " /Last " + ref(self + 1) + " /Count 1"
                         : " /Next " + ref(self + 1);
        else if (shape.looping)
            entry += " /Next " + ref(first);
        objects.append(entry + " >>");
    }
    return fixtures::assemblePdf(objects);
}

} // namespace hostile
