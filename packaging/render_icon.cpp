// Renders the program icon from its SVG drawings into the files a desktop
// wants: one PNG per size for the icon theme, or one Windows .ico holding
// every size.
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

// The 256-pixel image goes in as PNG, as Windows expects for that size; the
// smaller ones as DIBs, which every reader understands.
QByteArray ico(const std::vector<Frame> &frames) {
    std::vector<QByteArray> images;
    for (const Frame &frame : frames)
        images.push_back(frame.size >= 256 ? png(frame.image) : dib(frame.image));

    QByteArray out;
    put16(out, 0);
    put16(out, 1); // icon
    put16(out, quint16(frames.size()));
    quint32 offset = quint32(6 + 16 * frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const int side = frames[i].size >= 256 ? 0 : frames[i].size; // 0 means 256
        out.append(char(side));
        out.append(char(side));
        out.append('\0'); // no palette
        out.append('\0');
        put16(out, 1);  // planes
        put16(out, 32); // bits per pixel
        put32(out, quint32(images[i].size()));
        put32(out, offset);
        offset += quint32(images[i].size());
    }
    for (const QByteArray &image : images)
        out.append(image);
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
