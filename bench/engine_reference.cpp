/*
 * Draws document pages with MuPDF alone, as a baseline for timing. Each drawing call opens the
 * document, passes its pages to one shared routine that renders into a fresh image, and drops the
 * document before returning. MuPDF reports errors by long jumps, so each call that may throw sits
 * in an fz_try block and comes out as a null, false or zero result. The serial methods share the
 * object's one context and its cache, while the parallel one builds a separate engine in each
 * thread.
 */
#include "bench/engine_reference.h"

#include <QFile>

#include <mupdf/fitz.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace bench {

struct BareEngine::Context {
    fz_context *ctx = nullptr;
};

namespace {

fz_document *openDocument(fz_context *ctx, const QString &path, QString *error) {
    const QByteArray name = QFile::encodeName(path);
    // Declared outside fz_try because the block must run to its end: returning from inside it
    // would leave MuPDF's exception stack unbalanced.
    fz_document *doc = nullptr;
    fz_try(ctx) {
        doc = fz_open_document(ctx, name.constData());
    }
    fz_catch(ctx) {
        if (error)
            *error = QString::fromUtf8(fz_caught_message(ctx));
        return nullptr;
    }
    return doc;
}

// Draws one page into image (or a scratch buffer) on white.
bool drawPage(fz_context *ctx, fz_document *doc, int number, double scale, QImage *image,
              QString *error) {
    fz_page *page = nullptr;
    fz_pixmap *pixmap = nullptr;
    fz_device *device = nullptr;
    bool ok = true;
    QImage result;
    // fz_try is built on setjmp, so locals changed inside it and read after a throw need fz_var,
    // or the cleanup could see stale register copies.
    fz_var(ok);
    fz_var(page);
    fz_var(pixmap);
    fz_var(device);
    fz_try(ctx) {
        page = fz_load_page(ctx, doc, number);
        const fz_matrix ctm = fz_scale(float(scale), float(scale));
        // Rounds outwards to whole pixels: a 595 x 842 point page at scale 1.5 measures 892.5 x
        // 1263 and gets an 893 x 1263 box.
        const fz_irect box = fz_round_rect(fz_transform_rect(fz_bound_page(ctx, page), ctm));
        result = QImage(box.x1 - box.x0, box.y1 - box.y0, QImage::Format_ARGB32_Premultiplied);
        if (result.isNull())
            fz_throw(ctx, FZ_ERROR_MEMORY, "cannot allocate the image");
        // The pixmap draws straight into the QImage's memory, so result must outlive it. BGR plus
        // alpha matches the byte order of ARGB32 on little-endian machines.
        pixmap = fz_new_pixmap_with_bbox_and_data(ctx, fz_device_bgr(ctx), box, nullptr, 1,
                                                  result.bits());
        fz_clear_pixmap_with_value(ctx, pixmap, 0xff);
        device = fz_new_draw_device(ctx, fz_identity, pixmap);
        fz_run_page(ctx, page, device, ctm, nullptr);
        // Closing flushes what the device still holds; dropping it alone does not finish the
        // drawing.
        fz_close_device(ctx, device);
    }
    // Runs after success and after a throw alike; the drop functions accept null for whatever was
    // not created yet.
    fz_always(ctx) {
        fz_drop_device(ctx, device);
        fz_drop_pixmap(ctx, pixmap);
        fz_drop_page(ctx, page);
    }
    fz_catch(ctx) {
        if (error)
            *error = QString::fromUtf8(fz_caught_message(ctx));
        ok = false;
    }
    // The caller's image is replaced only after a complete draw and keeps its old content on
    // failure.
    if (ok && image)
        *image = result;
    return ok;
}

} // namespace

BareEngine::BareEngine()
    : d(std::make_unique<Context>()) {
    d->ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    if (!d->ctx)
        return;
    // Without the handlers no document format is recognised, so a failure here discards the
    // context and leaves the engine invalid.
    fz_try(d->ctx) {
        fz_register_document_handlers(d->ctx);
    }
    fz_catch(d->ctx) {
        fz_drop_context(d->ctx);
        d->ctx = nullptr;
    }
    if (d->ctx)
        fz_set_warning_callback(
            d->ctx, [](void *, const char *) {}, nullptr);
}

BareEngine::~BareEngine() {
    fz_drop_context(d->ctx);
}

bool BareEngine::isValid() const {
    return d->ctx != nullptr;
}

bool BareEngine::renderPage(const QString &path, int page, double scale, QImage *image,
                            QString *error) {
    if (!d->ctx)
        return false;
    fz_document *doc = openDocument(d->ctx, path, error);
    if (!doc)
        return false;
    const bool ok = drawPage(d->ctx, doc, page, scale, image, error);
    fz_drop_document(d->ctx, doc);
    return ok;
}

int BareEngine::renderPages(const QString &path, int count, double scale, QString *error) {
    if (!d->ctx)
        return 0;
    fz_document *doc = openDocument(d->ctx, path, error);
    if (!doc)
        return 0;
    int pages = 0;
    fz_try(d->ctx) {
        pages = fz_count_pages(d->ctx, doc);
    }
    fz_catch(d->ctx) {
        pages = 0;
    }
    int drawn = 0;
    // Asking for 20 pages of a 12-page document draws 12. If page 3 fails, the loop stops and 3 is
    // returned, for pages 0 to 2.
    for (int page = 0; page < std::min(pages, count); ++page) {
        if (!drawPage(d->ctx, doc, page, scale, nullptr, error))
            break;
        ++drawn;
    }
    fz_drop_document(d->ctx, doc);
    return drawn;
}

int BareEngine::renderPagesInParallel(const QString &path, int count, double scale, int workers,
                                      QString *error) {
    std::atomic<int> next{0};
    std::atomic<int> drawn{0};
    std::mutex errorLock;
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w) {
        // A context of its own each, as the viewer's workers have: one
        // shared by all would make them take turns at its allocation lock.
        threads.emplace_back([&] {
            BareEngine engine;
            if (!engine.isValid())
                return;
            fz_context *ctx = engine.d->ctx;
            QString why;
            if (fz_document *doc = openDocument(ctx, path, &why)) {
                // The atomic increment hands each index to one worker only. count should not
                // exceed the document's pages, as loading a page past the end throws and ends that
                // worker's loop.
                for (int page = next++; page < count; page = next++) {
                    if (!drawPage(ctx, doc, page, scale, nullptr, &why))
                        break;
                    ++drawn;
                }
                fz_drop_document(ctx, doc);
            }
            if (!why.isEmpty() && error) {
                // Several workers may fail at once; the last to take the lock leaves its message.
                const std::lock_guard<std::mutex> hold(errorLock);
                *error = why;
            }
        });
    }
    // The threads use this function's locals by reference, so all must finish before it returns.
    for (std::thread &thread : threads)
        thread.join();
    return drawn;
}

int BareEngine::pageCount(const QString &path) {
    if (!d->ctx)
        return 0;
    fz_document *doc = openDocument(d->ctx, path, nullptr);
    if (!doc)
        return 0;
    int pages = 0;
    fz_try(d->ctx) {
        pages = fz_count_pages(d->ctx, doc);
    }
    fz_catch(d->ctx) {
        pages = 0;
    }
    fz_drop_document(d->ctx, doc);
    return pages;
}

void BareEngine::dropCaches() {
    if (d->ctx)
        fz_empty_store(d->ctx);
}

} // namespace bench
