/*
 * Opens PDF documents through MuPDF, records their pages as display lists and draws tiles of those
 * lists into QImages. Opening wraps a file descriptor in a stream, unlocks the document if needed
 * and counts its pages. Recording first reads the page's content streams under a size limit, then
 * runs the page into a list and counts its dashes before giving the list out; rendering needs that
 * list and not the document. Callers bring a ThreadContext, engine exceptions are turned into
 * Error values, and a cookie carries aborts in and error counts out.
 */
#include "viewer/engine/mupdf_document.h"
#include "viewer/engine/file_names.h"
#include "viewer/engine/mupdf_dashes.h"
#include "viewer/engine/mupdf_stream.h"

#include <QByteArray>

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace viewer::engine::mupdf {

namespace {

fz_cookie *cookieOf(Cookie *cookie) {
    return cookie ? static_cast<fz_cookie *>(cookie->raw()) : nullptr;
}

// Reads through every stream a page's drawing parses as contents, for
// Document::checkPageContents(). Engine errors inside one stream are left for
// the real run to report; only aborts and sheer size stop the reading. No C++
// object with a destructor lives in the frames an engine error unwinds.
class ContentReader {
public:
    // Depths 0 to 16 are walked, as the tests refuse only what is greater. The depth grows by one
    // whenever a form or a Type 3 font leads to its own resources.
    static constexpr int maxDepth = 16;
    static constexpr std::size_t maxStreams = 16384;
    // How much is decoded between two looks at the cookie, 1 MiB.
    static constexpr std::size_t chunk = std::size_t(1) << 20;

    ContentReader(fz_context *ctx, pdf_document *pdf, const Cookie *cookie)
        : ctx_(ctx)
        , pdf_(pdf)
        , cookie_(cookie) {
        visited_.reserve(maxStreams); // never grows inside the engine's error handling
    }

    bool aborted() const { return aborted_; }
    bool tooMuch() const { return tooMuch_; }
    std::int64_t bytesRead() const { return read_; }

    // Must run inside an fz_try, as the dictionary lookups here and in resources() can throw; only
    // readThrough() catches for itself. Resources may be inherited from a parent node of the page
    // tree, so a plain lookup on the page would miss them.
    void page(pdf_obj *page) {
        readThrough(pdf_dict_get(ctx_, page, PDF_NAME(Contents)), true);
        resources(pdf_dict_get_inheritable(ctx_, page, PDF_NAME(Resources)), 0);
        pdf_obj *annots = pdf_dict_get(ctx_, page, PDF_NAME(Annots));
        for (int i = 0, n = pdf_array_len(ctx_, annots); i < n && !stopped(); ++i) {
            pdf_obj *normal =
                pdf_dict_get(ctx_, pdf_dict_get(ctx_, pdf_array_get(ctx_, annots, i), PDF_NAME(AP)),
                             PDF_NAME(N));
            if (pdf_is_stream(ctx_, normal)) {
                form(normal, 0);
            } else {
                // The normal appearance is either one stream or a dictionary with a stream for
                // each state, such as the on and off of a check box. All states are read,
                // whichever one is showing.
                for (int s = 0, states = pdf_dict_len(ctx_, normal); s < states && !stopped(); ++s)
                    form(pdf_dict_get_val(ctx_, normal, s), 0);
            }
        }
    }

private:
    bool stopped() const { return aborted_ || tooMuch_; }

    // Says whether the object is still to be read and records it. Direct objects have no number to
    // remember and always count as new. For the rest, the number is what ends cycles and keeps a
    // shared resource from being counted twice.
    bool firstVisit(pdf_obj *object) {
        const int number = pdf_to_num(ctx_, object);
        if (number <= 0)
            return true;
        if (std::find(visited_.begin(), visited_.end(), number) != visited_.end())
            return false;
        if (visited_.size() == maxStreams) {
            tooMuch_ = true; // a page built to make this check slow
            return false;
        }
        visited_.push_back(number);
        return true;
    }

    // With contents set, the object may be an array of streams, which MuPDF joins into one, and it
    // is not entered in the visited list. Otherwise an object already seen is skipped.
    void readThrough(pdf_obj *object, bool contents) {
        if (stopped() || !object || (!contents && !firstVisit(object)))
            return;
        fz_stream *stream = nullptr;
        fz_var(stream);
        fz_try(ctx_) {
            stream = contents ? pdf_open_contents_stream(ctx_, pdf_, object)
                              : pdf_open_stream(ctx_, object);
            while (!stopped()) {
                if (cookie_ && cookie_->isAborted()) {
                    aborted_ = true;
                    // Leaves the while loop only. The try block has to be left at its end, since
                    // jumping out of it would unbalance MuPDF's exception stack.
                    break;
                }
                // Skipping still runs the filters, so n counts decoded bytes: a small compressed
                // stream that expands hugely is measured by what it expands to.
                const std::size_t n = fz_skip(ctx_, stream, chunk);
                if (n == 0)
                    break;
                // One total for the whole page, never reset between streams. The limit is tested
                // after each chunk, so it can be overshot by one chunk at most.
                read_ += std::int64_t(n);
                if (read_ > Document::maxPageContentBytes)
                    tooMuch_ = true;
            }
        }
        fz_always(ctx_) {
            fz_drop_stream(ctx_, stream);
        }
        fz_catch(ctx_) {
            // The drawing reports a broken stream itself.
        }
    }

    void form(pdf_obj *object, int depth) {
        // A form refused for its depth is not recorded as visited, so a shorter path to it can
        // still read it.
        if (!pdf_is_stream(ctx_, object) || depth > maxDepth || stopped())
            return;
        const std::size_t before = visited_.size();
        readThrough(object, false);
        // The list grows only when readThrough() met a new object. If form A uses B and B uses A,
        // the second visit to A adds nothing and the walk ends there.
        if (visited_.size() > before)
            resources(pdf_dict_get(ctx_, object, PDF_NAME(Resources)), depth + 1);
    }

    // Follows the kinds of resource that hold content streams: forms, tiling patterns, soft mask
    // groups and Type 3 glyphs. Forms get the depth unchanged and add one for their own resources.
    void resources(pdf_obj *res, int depth) {
        if (!pdf_is_dict(ctx_, res) || depth > maxDepth || stopped())
            return;
        pdf_obj *xobjects = pdf_dict_get(ctx_, res, PDF_NAME(XObject));
        for (int i = 0, n = pdf_dict_len(ctx_, xobjects); i < n && !stopped(); ++i) {
            pdf_obj *xobject = pdf_dict_get_val(ctx_, xobjects, i);
            // Image XObjects are left out, since their data is not parsed as page contents.
            if (pdf_name_eq(ctx_, pdf_dict_get(ctx_, xobject, PDF_NAME(Subtype)), PDF_NAME(Form)))
                form(xobject, depth);
        }
        // Tiling patterns are streams; shading patterns are dictionaries.
        pdf_obj *patterns = pdf_dict_get(ctx_, res, PDF_NAME(Pattern));
        for (int i = 0, n = pdf_dict_len(ctx_, patterns); i < n && !stopped(); ++i)
            form(pdf_dict_get_val(ctx_, patterns, i), depth);
        pdf_obj *states = pdf_dict_get(ctx_, res, PDF_NAME(ExtGState));
        for (int i = 0, n = pdf_dict_len(ctx_, states); i < n && !stopped(); ++i) {
            // SMask may also be a name such as None; the lookup of G then yields null, which
            // form() ignores.
            pdf_obj *mask = pdf_dict_get(ctx_, pdf_dict_get_val(ctx_, states, i), PDF_NAME(SMask));
            form(pdf_dict_get(ctx_, mask, PDF_NAME(G)), depth);
        }
        pdf_obj *fonts = pdf_dict_get(ctx_, res, PDF_NAME(Font));
        for (int i = 0, n = pdf_dict_len(ctx_, fonts); i < n && !stopped(); ++i) {
            pdf_obj *font = pdf_dict_get_val(ctx_, fonts, i);
            // The subtype is tested first because firstVisit() records what it is asked about; in
            // the other order ordinary fonts would fill the visited list.
            if (!pdf_name_eq(ctx_, pdf_dict_get(ctx_, font, PDF_NAME(Subtype)), PDF_NAME(Type3)) ||
                !firstVisit(font))
                continue;
            pdf_obj *glyphs = pdf_dict_get(ctx_, font, PDF_NAME(CharProcs));
            for (int g = 0, count = pdf_dict_len(ctx_, glyphs); g < count && !stopped(); ++g)
                readThrough(pdf_dict_get_val(ctx_, glyphs, g), false);
            resources(pdf_dict_get(ctx_, font, PDF_NAME(Resources)), depth + 1);
        }
    }

    fz_context *const ctx_;
    pdf_document *const pdf_;
    const Cookie *const cookie_;
    // Type 3 fonts are entered here too, so they count towards maxStreams.
    std::vector<int> visited_; // object numbers of the streams read
    std::int64_t read_ = 0;
    bool aborted_ = false;
    bool tooMuch_ = false;
};

} // namespace

// --- DisplayList -----------------------------------------------------------

DisplayList::DisplayList(std::shared_ptr<ContextFamily> family, fz_display_list *list,
                         QSizeF pageSize, QPointF origin)
    : family_(std::move(family))
    , list_(list)
    , pageSize_(pageSize)
    , origin_(origin) {}

// Makes a context of its own, so the last reference may go away on another thread than the one
// that recorded the list.
DisplayList::~DisplayList() {
    const ThreadContext ctx(family_);
    if (ctx.isValid())
        fz_drop_display_list(ctx.get(), list_);
}

// Draws one tile, in pixels of the scaled page, or the whole page for a null tile. image and drawn
// are written only on success; drawn is the tile after clipping to the page.
Error DisplayList::render(const ThreadContext &tc, double scale, const QRect &tile, Cookie *cookie,
                          QImage *image, QRect *drawn, const ImageAllocator &allocate) const {
    fz_context *ctx = tc.get();
    if (!ctx)
        return {ErrorKind::OutOfMemory, u"no context"_s};
    // Written as a negation so that NaN is refused too, as every comparison with it is false.
    if (!(scale > 0.0) || !std::isfinite(scale) || scale > 64.0)
        return {ErrorKind::Failed, u"bad scale"_s};

    // Moves the page's top left corner to pixel 0,0: the scale applies first, then the shift. With
    // origin (10, 20) and scale 2, the point (15, 20) goes to (30 - 20, 40 - 40), which is (10,
    // 0).
    const fz_matrix ctm =
        fz_pre_scale(fz_translate(float(-origin_.x() * scale), float(-origin_.y() * scale)),
                     float(scale), float(scale));
    const fz_rect pageRect =
        fz_make_rect(float(origin_.x()), float(origin_.y()), float(origin_.x() + pageSize_.width()),
                     float(origin_.y() + pageSize_.height()));
    // Rounds outwards, so a partly covered pixel at the edge is kept: a width of 595.28 at scale 1
    // gives 596 pixels.
    fz_irect box = fz_round_rect(fz_transform_rect(pageRect, ctm));
    if (!tile.isNull()) {
        // fz_irect excludes its far edge while QRect::right() is the last pixel inside, hence left
        // plus width.
        const fz_irect wanted = fz_make_irect(tile.left(), tile.top(), tile.left() + tile.width(),
                                              tile.top() + tile.height());
        box = fz_intersect_irect(box, wanted);
    }
    const int width = box.x1 - box.x0;
    const int height = box.y1 - box.y0;
    if (width <= 0 || height <= 0)
        return {ErrorKind::Failed, u"nothing to draw"_s};
    // 67,108,864 pixels, or 256 MiB at four bytes each; 8192 by 8192 is just allowed. The product
    // is taken in 64 bits because it can overflow an int.
    constexpr qint64 maxPixels = qint64(64) << 20;
    if (qint64(width) * height > maxPixels)
        return {ErrorKind::OutOfMemory, u"image too large"_s};

    // The pixels live in the QImage, so the reply needs no copy.
    QImage result = allocate ? allocate(width, height)
                             : QImage(width, height, QImage::Format_ARGB32_Premultiplied);
    // The pixmap below takes only a pointer and assumes rows of exactly width * 4 bytes. An
    // allocator's image of another size, format or row padding would be drawn askew or written
    // past its end.
    if (result.isNull() || result.width() != width || result.height() != height ||
        result.format() != QImage::Format_ARGB32_Premultiplied ||
        result.bytesPerLine() != qsizetype(width) * 4)
        return {ErrorKind::OutOfMemory, u"cannot allocate the image"_s};
    unsigned char *samples = result.bits();
    // The drawing goes on past errors in single objects; one of them being a
    // refused allocation means the page is not all there.
    fz_cookie local{};
    fz_cookie *raw = cookie ? cookieOf(cookie) : &local;
    // A caller's cookie may have been used before and its counts add up, so only the increase
    // during this call matters.
    const int errorsBefore = raw->errors;
    const std::uint64_t refusalsBefore = family_->refusals();

    fz_pixmap *pixmap = nullptr;
    fz_device *device = nullptr;
    Error error;
    fz_var(raw);
    fz_var(pixmap);
    fz_var(device);
    fz_try(ctx) {
        // BGR with alpha, premultiplied, is the byte order of ARGB32_Premultiplied on a
        // little-endian machine. The pixmap borrows the samples, so dropping it leaves the image's
        // memory alone.
        pixmap =
            fz_new_pixmap_with_bbox_and_data(ctx, fz_device_bgr(ctx), box, nullptr, 1, samples);
        // Opaque white paper; contents are drawn over it.
        fz_clear_pixmap_with_value(ctx, pixmap, 0xff);
        device = fz_new_draw_device(ctx, fz_identity, pixmap);
        fz_run_display_list(ctx, list_, device, ctm, fz_rect_from_irect(box), raw);
        // Closing finishes the drawing and can throw, so it belongs in the try block; dropping the
        // device in fz_always only releases it.
        fz_close_device(ctx, device);
    }
    fz_always(ctx) {
        fz_drop_device(ctx, device);
        fz_drop_pixmap(ctx, pixmap);
    }
    fz_catch(ctx) {
        error = caughtError(ctx, ErrorKind::Failed);
    }
    // An abort through the cookie ends the run without an exception, leaving a half-drawn image
    // that would otherwise pass as complete.
    if (error.ok() && cookie && cookie->isAborted())
        error = {ErrorKind::Aborted, u"aborted"_s};
    // Both counts must have risen. An error alone may be one broken object on a page still worth
    // showing, and a refusal alone may have been overcome, since MuPDF frees cached items and
    // tries again. The refusal count also covers other threads of the family.
    if (error.ok() && raw->errors > errorsBefore && family_->refusals() > refusalsBefore)
        error = {ErrorKind::OutOfMemory, u"the page needs more memory than its budget"_s};
    if (!error.ok())
        return error;
    *image = result;
    *drawn = QRect(box.x0, box.y0, width, height);
    return {};
}

// --- Document --------------------------------------------------------------

Document::Document(std::shared_ptr<ContextFamily> family, fz_document *doc)
    : family_(std::move(family))
    , doc_(doc) {}

Document::~Document() {
    const ThreadContext ctx(family_);
    if (ctx.isValid())
        fz_drop_document(ctx.get(), doc_);
}

Error Document::open(const ThreadContext &tc, const QString &path, int maxPageCount,
                     std::unique_ptr<Document> *document) {
    const QByteArray fileName = fileNameBytes(path);
    const FileHandle file(::open(fileName.constData(), O_RDONLY | O_CLOEXEC));
    if (!file.isValid())
        return {ErrorKind::NotFound, QString::fromLocal8Bit(std::strerror(errno))};
    return open(tc, file, maxPageCount, document);
}

Error Document::open(const ThreadContext &tc, const FileHandle &file, int maxPageCount,
                     std::unique_ptr<Document> *document) {
    return open(tc, file, maxPageCount, QString(), document);
}

// The full form of open(), which the other two end in. An empty password means none was given.
// document is set only on success.
Error Document::open(const ThreadContext &tc, const FileHandle &file, int maxPageCount,
                     const QString &password, std::unique_ptr<Document> *document) {
    fz_context *ctx = tc.get();
    if (!ctx)
        return {ErrorKind::OutOfMemory, u"no context"_s};
    struct stat status {};
    if (!file.isValid() || ::fstat(file.fd(), &status) != 0)
        return {ErrorKind::Failed, u"no file to read"_s};
    const qint64 fileSize = status.st_size;
    auto *state = new (std::nothrow) DescriptorStream;
    if (!state)
        return {ErrorKind::OutOfMemory, u"no memory for the stream"_s};
    state->file = file;
    state->size = fileSize;

    // Made before the engine's error handling, which must not unwind it.
    QByteArray typed = password.toUtf8();
    fz_stream *stream = nullptr;
    pdf_document *pdf = nullptr;
    int needsPassword = 0;
    int pages = 0;
    Error error;
    fz_var(stream);
    fz_var(pdf);
    fz_var(needsPassword);
    fz_var(pages);
    fz_try(ctx) {
        // Always the PDF handler, whatever the file is called; JavaScript
        // stays off (it is only on after pdf_enable_js).
        stream = openDescriptorStream(ctx, state);
        pdf = pdf_open_document_with_stream(ctx, stream);
        needsPassword = fz_needs_password(ctx, &pdf->super);
        // Ends as zero when the file needs no password or the given one is accepted. Pages are
        // counted only then, as a locked document cannot be read.
        if (needsPassword && !typed.isEmpty())
            needsPassword = !fz_authenticate_password(ctx, &pdf->super, typed.constData());
        if (!needsPassword)
            pages = fz_count_pages(ctx, &pdf->super);
    }
    fz_always(ctx) {
        // The document holds its own reference to the stream, so this one is dropped on success as
        // well as on failure.
        fz_drop_stream(ctx, stream);
    }
    fz_catch(ctx) {
        error = caughtError(ctx, ErrorKind::Damaged);
        // No cookie is passed while opening, so no caller can have asked for this abort; it is
        // reported as a fault of the file.
        if (error.kind == ErrorKind::Aborted)
            error.kind = ErrorKind::Damaged;
    }
    typed.fill('\0'); // no copy of it left behind in freed memory
    if (error.ok() && needsPassword)
        error = {ErrorKind::Password,
                 password.isEmpty() ? u"needs a password"_s : u"wrong password"_s};
    // A page object takes dozens of bytes even compressed; a count beyond the
    // file's size (one real file claims 1410065407 pages) is damage.
    if (error.ok() && (pages <= 0 || pages > maxPageCount || pages > fileSize))
        error = {ErrorKind::Damaged, u"impossible page count %1"_s.arg(pages)};
    if (!error.ok()) {
        // No Document owns the handle yet, so each failure up to here must drop it by hand, a
        // refused password included. From the next step on, the Document's destructor does it.
        fz_drop_document(ctx, pdf ? &pdf->super : nullptr);
        return error;
    }

    std::unique_ptr<Document> result(new Document(tc.family(), &pdf->super));
    result->pageCount_ = pages;
    result->file_ = file;
    // Depends on a password having been given, not on the file having needed one; duplicate() goes
    // by this.
    result->protected_ = !password.isEmpty();

    char buffer[1024];
    int length = -1;
    fz_var(length);
    fz_try(ctx) {
        // The result is the length the title needs, which can exceed the buffer, or -1 when there
        // is none. The conversion below is therefore bounded by the buffer and not by length, and
        // a long title is cut. A missing title is no error.
        length = fz_lookup_metadata(ctx, &pdf->super, FZ_META_INFO_TITLE, buffer, sizeof buffer);
    }
    fz_catch(ctx) {
        length = -1;
    }
    if (length > 0)
        result->title_ = QString::fromUtf8(buffer, qstrnlen(buffer, sizeof buffer)).trimmed();
    result->pageLabels_ = readPageLabels(ctx, pdf, pages);
    *document = std::move(result);
    return {};
}

Error Document::duplicate(const ThreadContext &tc, std::unique_ptr<Document> *copy) const {
    // A copy reads the same descriptor (each stream reads at its own place
    // with pread): a sandboxed helper may open no file. A protected document
    // is not copied, since its password is not kept.
    if (protected_)
        return {ErrorKind::Failed, u"a protected document is not copied"_s};
    std::unique_ptr<Document> opened;
    // The known page count serves as the maximum, so a file that now has more pages already fails
    // inside open(); the comparison below catches one that has fewer.
    const Error error = open(tc, file_, pageCount_, &opened);
    if (!error.ok())
        return error;
    // The file changed under us: a copy must read the same pages.
    if (opened->pageCount() != pageCount_)
        return {ErrorKind::Failed, u"the file has changed"_s};
    *copy = std::move(opened);
    return {};
}

void Document::dropCachedObjects(const ThreadContext &tc) const {
    fz_context *ctx = tc.get();
    if (!ctx)
        return;
    fz_try(ctx) {
        // The cast holds because open() stores the address of the fz_document that begins a
        // pdf_document. Objects dropped from the table are parsed from the file again when next
        // needed.
        pdf_clear_xref(ctx, reinterpret_cast<pdf_document *>(doc_));
        // The decoded resources and drawn glyphs of the family go too.
        fz_empty_store(ctx);
        fz_purge_glyph_cache(ctx);
    }
    fz_catch(ctx) {
        // Only memory given back; nothing is lost when it is not.
    }
}

Error Document::pageSize(const ThreadContext &tc, int page, QSizeF *size) const {
    fz_context *ctx = tc.get();
    if (!ctx)
        return {ErrorKind::OutOfMemory, u"no context"_s};
    if (page < 0 || page >= pageCount_)
        return {ErrorKind::Failed, u"no page %1"_s.arg(page)};
    pdf_document *pdf = reinterpret_cast<pdf_document *>(doc_);
    fz_rect bounds = fz_empty_rect;
    Error error;
    fz_var(bounds);
    fz_try(ctx) {
        // The page's boxes only: loading the page would read its annotations.
        pdf_obj *object = pdf_lookup_page_obj(ctx, pdf, page);
        fz_rect mediabox;
        fz_matrix ctm;
        // The matrix takes in the page's rotation and user unit, so the size is that of the page
        // as shown: a 612 by 792 page turned by 90 degrees gives 792 by 612.
        pdf_page_obj_transform(ctx, object, &mediabox, &ctm);
        bounds = fz_transform_rect(mediabox, ctm);
    }
    fz_catch(ctx) {
        error = caughtError(ctx, ErrorKind::Failed);
    }
    if (!error.ok())
        return error;
    if (fz_is_empty_rect(bounds) || fz_is_infinite_rect(bounds))
        return {ErrorKind::Failed, u"page %1 has no size"_s.arg(page)};
    *size = QSizeF(bounds.x1 - bounds.x0, bounds.y1 - bounds.y0);
    return {};
}

// Records a page once so that it can be rendered at many scales. list is set only when each check
// has passed.
Error Document::recordPage(const ThreadContext &tc, int page, Cookie *cookie,
                           std::shared_ptr<DisplayList> *list) const {
    fz_context *ctx = tc.get();
    if (!ctx)
        return {ErrorKind::OutOfMemory, u"no context"_s};
    if (page < 0 || page >= pageCount_)
        return {ErrorKind::Failed, u"no page %1"_s.arg(page)};
    // Stands in when the caller gives no cookie, so that errors are counted either way.
    fz_cookie local{};
    fz_cookie *raw = cookie ? cookieOf(cookie) : &local;
    const int errorsBefore = raw->errors;
    const std::uint64_t refusalsBefore = family_->refusals();

    fz_page *loaded = nullptr;
    fz_display_list *recorded = nullptr;
    fz_device *device = nullptr;
    fz_rect bounds = fz_empty_rect;
    Error error;
    fz_var(raw);
    fz_var(loaded);
    fz_var(recorded);
    fz_var(device);
    fz_var(bounds);
    // Comes before the page is loaded, so that oversized contents are refused before the
    // interpreter starts on them.
    error = checkPageContents(tc, page, cookie);
    if (!error.ok())
        return error;
    fz_try(ctx) {
        loaded = fz_load_page(ctx, doc_, page);
        bounds = fz_bound_page(ctx, loaded);
        recorded = fz_new_display_list(ctx, bounds);
        device = fz_new_list_device(ctx, recorded);
        // Recorded without scaling, in page units; render() brings in scale and origin later.
        fz_run_page(ctx, loaded, device, fz_identity, raw);
        fz_close_device(ctx, device);
    }
    fz_always(ctx) {
        fz_drop_device(ctx, device);
        // The list keeps its own references to the fonts and images it uses, so the page can go.
        // The list itself is not dropped here, being the result; the failure path further down
        // does that.
        fz_drop_page(ctx, loaded);
    }
    fz_catch(ctx) {
        error = caughtError(ctx, ErrorKind::Failed);
    }
    if (error.ok() && cookie && cookie->isAborted())
        error = {ErrorKind::Aborted, u"aborted"_s};
    if (error.ok() && raw->errors > errorsBefore && family_->refusals() > refusalsBefore)
        error = {ErrorKind::OutOfMemory, u"the page needs more memory than its budget"_s};
    if (error.ok() && (fz_is_empty_rect(bounds) || fz_is_infinite_rect(bounds)))
        error = {ErrorKind::Failed, u"page %1 has no size"_s.arg(page)};
    // What would hold the worker past its limit without a look at the cookie.
    if (error.ok()) {
        const double dashes = dashesOnPage(ctx, recorded, bounds, raw);
        // Asked before the count is judged, since an aborted count stopped early and is too low to
        // mean anything.
        if (cookie && cookie->isAborted())
            error = {ErrorKind::Aborted, u"aborted"_s};
        else if (dashes > maxDashesPerPage)
            error = {ErrorKind::Timeout,
                     u"page %1 strokes about %2 dashes"_s.arg(page).arg(qint64(dashes))};
    }
    if (!error.ok()) {
        fz_drop_display_list(ctx, recorded);
        return error;
    }
    // The DisplayList takes over the reference to recorded and drops it in its destructor.
    list->reset(new DisplayList(tc.family(), recorded,
                                QSizeF(bounds.x1 - bounds.x0, bounds.y1 - bounds.y0),
                                QPointF(bounds.x0, bounds.y0)));
    return {};
}

// Only an abort or too much content is reported as a failure of the reading; engine errors are
// swallowed.
Error Document::checkPageContents(const ThreadContext &tc, int page, const Cookie *cookie) const {
    fz_context *ctx = tc.get();
    if (!ctx)
        return {ErrorKind::OutOfMemory, u"no context"_s};
    if (page < 0 || page >= pageCount_)
        return {ErrorKind::Failed, u"no page %1"_s.arg(page)};
    pdf_document *pdf = reinterpret_cast<pdf_document *>(doc_);
    // Built outside the try block, so that an engine error jumps back to a frame where the reader
    // is still whole and its vector is freed normally.
    ContentReader reader(ctx, pdf, cookie);
    fz_try(ctx) {
        reader.page(pdf_lookup_page_obj(ctx, pdf, page));
    }
    fz_catch(ctx) {
        // A page that cannot be found is reported when it is loaded.
    }
    // The flags are read after the try block, so they count even if an engine error ended the walk
    // early.
    if (reader.aborted())
        return {ErrorKind::Aborted, u"aborted"_s};
    if (reader.tooMuch())
        return {ErrorKind::Failed, u"page %1 has more than %2 MiB of contents"_s.arg(page + 1).arg(
                                       maxPageContentBytes >> 20)};
    return {};
}

} // namespace viewer::engine::mupdf
