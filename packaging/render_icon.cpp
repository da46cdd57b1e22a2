// SPDX-License-Identifier: AGPL-3.0-or-later
// Renders the program icon from its SVG drawings into the files a desktop
// wants: one PNG per size for the icon theme, or one Windows .ico holding
// every size (and the small ones in 256 colours too).
//
//   lexaria-render-icon <out.png> <size>:<drawing.svg>
//   lexaria-render-icon <out.ico> <size>:<drawing.svg> [<size>:<drawing.svg> ...]

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <QString>
#include <QSvgRenderer>

#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

struct Frame {
    int size = 0;
    QImage image;
};

void fail(const QString &message) {
    std::fprintf(stderr, "lexaria-render-icon: %s\n", qPrintable(message));
}

QImage render(const QString &svgPath, int size) {
    QSvgRenderer renderer(svgPath);
    if (!renderer.isValid())
        return {};
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter, QRectF(0, 0, size, size));
    painter.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

QByteArray png(const QImage &image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

void put16(QByteArray &out, quint16 value) {
    out.append(char(value & 0xff));
    out.append(char(value >> 8));
}

void put32(QByteArray &out, quint32 value) {
    put16(out, quint16(value & 0xffff));
    put16(out, quint16(value >> 16));
}

// A 32-bit DIB as an icon directory entry stores it: the header gives twice the
// height (colour rows then mask rows), rows run bottom-up, pixels are BGRA, and
// the 1-bit mask marks fully transparent pixels for old readers.
QByteArray dib(const QImage &image) {
    const int side = image.width();
    QByteArray out;
    put32(out, 40);
    put32(out, quint32(side));
    put32(out, quint32(side * 2));
    put16(out, 1);
    put16(out, 32);
    put32(out, 0); // BI_RGB
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);
    for (int y = side - 1; y >= 0; --y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < side; ++x) {
            out.append(char(qBlue(line[x])));
            out.append(char(qGreen(line[x])));
            out.append(char(qRed(line[x])));
            out.append(char(qAlpha(line[x])));
        }
    }
    const int maskStride = ((side + 31) / 32) * 4;
    for (int y = side - 1; y >= 0; --y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        QByteArray row(maskStride, '\0');
        for (int x = 0; x < side; ++x) {
            if (qAlpha(line[x]) == 0)
                row[x / 8] = char(row[x / 8] | (0x80 >> (x % 8)));
        }
        out.append(row);
    }
    return out;
}

// The same picture in 256 colours, as an 8-bit DIB with its palette: pixels
// at least half opaque keep their colour (reduced to the palette), the others
// are transparent through the mask. Rows padded to four bytes, bottom-up.
QByteArray dib256(const QImage &image) {
    const int side = image.width();
    QImage opaque(side, side, QImage::Format_RGB32);
    for (int y = 0; y < side; ++y) {
        const auto *from = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        auto *to = reinterpret_cast<QRgb *>(opaque.scanLine(y));
        for (int x = 0; x < side; ++x)
            to[x] = qRgb(qRed(from[x]), qGreen(from[x]), qBlue(from[x]));
    }
    const QImage indexed = opaque.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
    QList<QRgb> palette = indexed.colorTable();
    palette.resize(256, qRgb(0, 0, 0));

    QByteArray out;
    put32(out, 40);
    put32(out, quint32(side));
    put32(out, quint32(side * 2));
    put16(out, 1);
    put16(out, 8);
    put32(out, 0); // BI_RGB
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);
    put32(out, 256); // colours used
    put32(out, 0);
    for (const QRgb colour : palette) {
        out.append(char(qBlue(colour)));
        out.append(char(qGreen(colour)));
        out.append(char(qRed(colour)));
        out.append('\0');
    }
    const int stride = (side + 3) / 4 * 4;
    for (int y = side - 1; y >= 0; --y) {
        QByteArray row(stride, '\0');
        for (int x = 0; x < side; ++x)
            row[x] = char(indexed.pixelIndex(x, y));
        out.append(row);
    }
    const int maskStride = ((side + 31) / 32) * 4;
    for (int y = side - 1; y >= 0; --y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        QByteArray row(maskStride, '\0');
        for (int x = 0; x < side; ++x) {
            if (qAlpha(line[x]) < 128)
                row[x / 8] = char(row[x / 8] | (0x80 >> (x % 8)));
        }
        out.append(row);
    }
    return out;
}

// Every size in 32-bit colour with alpha; the sizes up to 48 also in 256
// colours, for displays and readers that take no alpha. The 256-pixel image
// goes in as PNG, as Windows expects for that size; the others as DIBs, which
// every reader understands.
QByteArray ico(const std::vector<Frame> &frames) {
    struct Entry {
        int size;
        int bits;
        QByteArray data;
    };
    std::vector<Entry> entries;
    for (const Frame &frame : frames)
        entries.push_back(
            {frame.size, 32, frame.size >= 256 ? png(frame.image) : dib(frame.image)});
    for (const Frame &frame : frames) {
        if (frame.size <= 48)
            entries.push_back({frame.size, 8, dib256(frame.image)});
    }

    QByteArray out;
    put16(out, 0);
    put16(out, 1); // icon
    put16(out, quint16(entries.size()));
    quint32 offset = quint32(6 + 16 * entries.size());
    for (const Entry &entry : entries) {
        const int side = entry.size >= 256 ? 0 : entry.size; // 0 means 256
        out.append(char(side));
        out.append(char(side));
        out.append('\0'); // colours in the palette: none, or 256 (also written 0)
        out.append('\0');
        put16(out, 1); // planes
        put16(out, quint16(entry.bits));
        put32(out, quint32(entry.data.size()));
        put32(out, offset);
        offset += quint32(entry.data.size());
    }
    for (const Entry &entry : entries)
        out.append(entry.data);
    return out;
}

bool write(const QString &path, const QByteArray &bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        fail(u"cannot write %1"_s.arg(path));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char *argv[]) {
    if (argc < 3) {
        fail(u"usage: lexaria-render-icon <out.png|out.ico> <size>:<drawing.svg> ..."_s);
        return 2;
    }
    const QString out = QFile::decodeName(argv[1]);
    const bool toIco = out.endsWith(u".ico"_s, Qt::CaseInsensitive);
    if (!toIco && argc != 3) {
        fail(u"a PNG takes exactly one size"_s);
        return 2;
    }

    std::vector<Frame> frames;
    for (int i = 2; i < argc; ++i) {
        const QString argument = QFile::decodeName(argv[i]);
        const qsizetype colon = argument.indexOf(u':');
        bool ok = false;
        const int size = colon > 0 ? argument.left(colon).toInt(&ok) : 0;
        if (!ok || size < 1 || size > 256) {
            fail(u"bad size in %1"_s.arg(argument));
            return 2;
        }
        const QString svg = argument.mid(colon + 1);
        QImage image = render(svg, size);
        if (image.isNull()) {
            fail(u"cannot render %1"_s.arg(svg));
            return 1;
        }
        frames.push_back({size, std::move(image)});
    }

    return write(out, toIco ? ico(frames) : png(frames.front().image)) ? 0 : 1;
}
