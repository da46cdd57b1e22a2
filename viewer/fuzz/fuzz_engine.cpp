// libFuzzer target over the engine layer: a file opened, its first page sized,
// drawn and read (text and links), and its bookmarks, as the viewer asks for
// them. Every call must return a value; the engine's errors never escape.

#include "viewer/engine/mupdf_document.h"
#include "viewer/engine/watchdog.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstddef>
#include <cstdint>

using namespace Qt::StringLiterals;
namespace mupdf = viewer::engine::mupdf;

namespace {

// The engine opens files by name, so each input goes through one file.
QString inputFile() {
    return QDir::temp().filePath(u"lexaria-fuzz-%1.pdf"_s.arg(QCoreApplication::applicationPid()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static const QString file = inputFile();
    // A slow page is stopped as the viewer stops it, so that it does not
    // count as a hang; a real hang still runs into libFuzzer's -timeout.
    static viewer::engine::Watchdog watchdog;
    {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        out.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    viewer::engine::Error error;
    const auto family =
        mupdf::ContextFamily::create(std::size_t(256) << 20, std::size_t(64) << 20, &error);
    if (!family)
        return 0;
    const mupdf::ThreadContext ctx(family);
    std::unique_ptr<mupdf::Document> document;
    if (!mupdf::Document::open(ctx, file, 200000, &document).ok())
        return 0;

    QSizeF size0;
    (void)document->pageSize(ctx, 0, &size0);
    mupdf::Cookie cookie;
    const std::uint64_t token = watchdog.arm(&cookie, 2000);
    std::shared_ptr<mupdf::DisplayList> list;
    if (document->recordPage(ctx, 0, &cookie, &list).ok()) {
        QImage image;
        QRect drawn;
        (void)list->render(ctx, 0.25, {}, &cookie, &image, &drawn);
        (void)list->render(ctx, 1.0, QRect(0, 0, 256, 256), &cookie, &image, &drawn);
    }
    watchdog.disarm(token);

    mupdf::Cookie reading;
    const std::uint64_t readToken = watchdog.arm(&reading, 2000);
    QSizeF pageSize;
    viewer::engine::PageText text;
    QList<viewer::engine::Link> links;
    (void)document->pageContent(ctx, 0, &reading, &pageSize, &text, &links);
    watchdog.disarm(readToken);
    QList<viewer::engine::OutlineEntry> outline;
    bool cut = false;
    (void)document->outline(ctx, &outline, &cut);
    return 0;
}
