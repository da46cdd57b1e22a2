// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// A thin RAII layer over the MuPDF C API. Only the engine's own sources
// include this header. Nothing here throws and no engine error escapes: each
// call returns an Error value.

#include "viewer/engine/engine_types.h"
#include "viewer/engine/page_labels.h"

#include <QImage>
#include <QPointF>
#include <QRect>
#include <QSizeF>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

struct fz_context;
struct fz_document;
struct fz_display_list;
struct pdf_document;

namespace viewer::engine::mupdf {

// The engine error just caught, as an Error: out of memory and aborted as
// such, anything else as otherwise. Only inside the engine layer's fz_catch.
Error caughtError(fz_context *ctx, ErrorKind otherwise);

// A point of a page's own space as shown, from the top-left corner of the
// page drawn and never left of or above it; (-1, -1) when not a number.
QPointF shownTarget(fz_context *ctx, pdf_document *pdf, int page, float x, float y);

// One allocator with a memory budget, one set of locks and one resource store,
// shared by all contexts cloned from it. Each open document gets its own
// family, so closing it frees everything it cached.
class ContextFamily {
public:
    static std::shared_ptr<ContextFamily> create(std::size_t memoryBudget, std::size_t storeSize,
                                                 Error *error);
    ~ContextFamily();
    Q_DISABLE_COPY_MOVE(ContextFamily)

    // Another family under the same memory budget (one allocator counts
    // both), with locks, a resource store of storeSize and caches of its own:
    // a copy of a document opened in it interprets pages without taking
    // turns at this family's locks, which every allocation goes through.
    std::shared_ptr<ContextFamily> sibling(std::size_t storeSize, Error *error) const;

    // Empties the resource store and the glyph cache, on the calling thread:
    // what nothing else holds goes back to the allocator.
    void dropCaches();

    std::size_t bytesInUse() const;
    // How many allocations the budget has refused so far.
    std::uint64_t refusals() const;

private:
    friend class ThreadContext;
    struct Allocator;
    struct Locks;
    ContextFamily();

    static std::shared_ptr<ContextFamily> make(std::shared_ptr<Allocator> allocator,
                                               std::size_t storeSize, Error *error);

    std::shared_ptr<Allocator> allocator_;
    std::unique_ptr<Locks> locks_;
    fz_context *base_ = nullptr; // only ever cloned, never used for work
    std::mutex cloneMutex_;
};

// A context for the calling thread, cloned from a family. Use it on one thread
// only; objects made with it may be used and dropped with any other context of
// the same family.
class ThreadContext {
public:
    explicit ThreadContext(std::shared_ptr<ContextFamily> family);
    ~ThreadContext();
    Q_DISABLE_COPY_MOVE(ThreadContext)

    bool isValid() const { return ctx_ != nullptr; }
    fz_context *get() const { return ctx_; }
    const std::shared_ptr<ContextFamily> &family() const { return family_; }

private:
    std::shared_ptr<ContextFamily> family_;
    fz_context *ctx_ = nullptr;
};

// Lets another thread abort the recording or drawing of a page.
class Cookie {
public:
    Cookie();
    ~Cookie();
    Q_DISABLE_COPY_MOVE(Cookie)

    void abort();
    bool isAborted() const;
    int errors() const; // objects the engine skipped after an error
    void *raw() const;  // the fz_cookie

private:
    struct Data;
    std::unique_ptr<Data> d;
};

// A page recorded once; it can be drawn at any scale, on any thread, by
// several threads at once.
class DisplayList {
public:
    ~DisplayList();
    Q_DISABLE_COPY_MOVE(DisplayList)

    QSizeF pageSize() const { return pageSize_; }
    // The family whose contexts draw it: that of the document it came from.
    const std::shared_ptr<ContextFamily> &family() const { return family_; }

    // Draws the part tile (device pixels at scale; null = the whole page) on
    // white. The reply's tile is the part actually drawn. The pixels go into
    // an image from allocate when given (ARGB32 premultiplied, rows width * 4
    // bytes apart; a null image when it cannot have one), else a QImage.
    using ImageAllocator = std::function<QImage(int width, int height)>;
    Error render(const ThreadContext &ctx, double scale, const QRect &tile, Cookie *cookie,
                 QImage *image, QRect *drawn, const ImageAllocator &allocate = {}) const;

private:
    friend class Document;
    DisplayList(std::shared_ptr<ContextFamily> family, fz_display_list *list, QSizeF pageSize,
                QPointF origin);

    std::shared_ptr<ContextFamily> family_;
    fz_display_list *list_ = nullptr;
    QSizeF pageSize_;
    QPointF origin_; // the page's top-left corner in its own space
};

// An open PDF document. Not thread-safe: the caller serialises all calls.
class Document {
public:
    // Reads the document from file, which it keeps open as long as it lives.
    static Error open(const ThreadContext &ctx, const FileHandle &file, int maxPageCount,
                      std::unique_ptr<Document> *document);
    // The same for a protected document: password as the reader typed it.
    // Without it, or with a wrong one, the error is Password.
    static Error open(const ThreadContext &ctx, const FileHandle &file, int maxPageCount,
                      const QString &password, std::unique_ptr<Document> *document);
    // The same for a file opened here; for tools and tests.
    static Error open(const ThreadContext &ctx, const QString &path, int maxPageCount,
                      std::unique_ptr<Document> *document);
    ~Document();
    Q_DISABLE_COPY_MOVE(Document)

    int pageCount() const { return pageCount_; }
    QString title() const { return title_; }
    // The labels printed on its pages, as the document states them.
    const PageLabels &pageLabels() const { return pageLabels_; }
    // Contexts of this family work on the document and its display lists.
    const std::shared_ptr<ContextFamily> &family() const { return family_; }

    // The same file opened once more, with ctx (of this family or a sibling,
    // so within the same memory budget), for another thread to interpret
    // pages at the same time as this one: a document is not thread-safe.
    Error duplicate(const ThreadContext &ctx, std::unique_ptr<Document> *copy) const;
    // Lets go of the objects read from the file that nothing else holds (the
    // pages seen, their resources) and empties the family's resource store
    // and glyph cache; all are made again when next needed.
    void dropCachedObjects(const ThreadContext &ctx) const;

    // The size of a page in points, without loading its contents.
    Error pageSize(const ThreadContext &ctx, int page, QSizeF *size) const;
    // Runs the page's contents (and annotations) into a display list.
    Error recordPage(const ThreadContext &ctx, int page, Cookie *cookie,
                     std::shared_ptr<DisplayList> *list) const;
    // The engine's content parser polls the cookie only between operators,
    // so one stream that inflates to gigabytes of white space would hold a
    // worker for minutes past any abort or time limit. This reads what the
    // page will parse (its contents, forms, patterns, Type 3 glyphs and
    // annotation appearances) through once, polling the cookie, and refuses
    // more than maxPageContentBytes of it. Call it before running a page.
    Error checkPageContents(const ThreadContext &ctx, int page, const Cookie *cookie) const;
    static constexpr std::int64_t maxPageContentBytes = std::int64_t(256) << 20;

    // The page's text and, when links is given, its links and, when
    // annotations is given too, its notes; in page points from the top-left
    // corner, as the page is drawn (mupdf_content.cpp).
    Error pageContent(const ThreadContext &ctx, int page, Cookie *cookie, QSizeF *size,
                      PageText *text, QList<Link> *links,
                      QList<Annotation> *annotations = nullptr) const;
    // The bookmarks, flattened in the order shown; empty when there are none.
    // Within the bounds of maxOutlineDepth and the rest; cut tells whether
    // entries were left out.
    Error outline(const ThreadContext &ctx, QList<OutlineEntry> *entries, bool *cut) const;

    // Writes request.pages (0-based, in order, repeats allowed) as a new PDF
    // into request.output, or after the pages of the PDF there when
    // request.append, from its start, cut to its length in *bytes, with
    // request.bookmark (mupdf_extract.cpp). step(done) comes before each
    // page; it returns false to stop (Aborted).
    Error extractPages(const ThreadContext &ctx, const ExtractPagesRequest &request,
                       const std::function<bool(int done)> &step, qint64 *bytes) const;

private:
    Document(std::shared_ptr<ContextFamily> family, fz_document *doc);
    // Read once, at the open (mupdf_labels.cpp).
    static PageLabels readPageLabels(fz_context *ctx, pdf_document *pdf, int pageCount);
    Error otherOutline(const ThreadContext &ctx, QList<OutlineEntry> *entries, bool *cut) const;

    std::shared_ptr<ContextFamily> family_;
    fz_document *doc_ = nullptr;
    int pageCount_ = 0;
    QString title_;
    PageLabels pageLabels_;
    FileHandle file_;        // what duplicate() reads again
    bool protected_ = false; // opened with a password
};

} // namespace viewer::engine::mupdf
