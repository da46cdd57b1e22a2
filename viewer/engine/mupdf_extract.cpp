// Pages of a document copied into a new PDF, for printing to a file, or after
// the pages of one already written, for several documents in one file: each
// page's own contents and resources go across as they are, so its text stays
// text and the file is about the size of those pages.

#include "viewer/engine/mupdf_document.h"

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace viewer::engine::mupdf {

namespace {

// The output goes straight to the descriptor with write() and lseek(): the
// helper may use a descriptor it was handed, never open a file.
void writeToDescriptor(fz_context *ctx, void *state, const void *data, std::size_t size) {
    const int fd = *static_cast<const int *>(state);
    const char *from = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t written = ::write(fd, from, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            fz_throw(ctx, FZ_ERROR_GENERIC, "cannot write: %s", std::strerror(errno));
        }
        from += written;
        size -= std::size_t(written);
    }
}

void seekInDescriptor(fz_context *ctx, void *state, std::int64_t offset, int whence) {
    if (::lseek(*static_cast<const int *>(state), off_t(offset), whence) < 0)
        fz_throw(ctx, FZ_ERROR_GENERIC, "cannot seek: %s", std::strerror(errno));
}

std::int64_t tellInDescriptor(fz_context *ctx, void *state) {
    const off_t at = ::lseek(*static_cast<const int *>(state), 0, SEEK_CUR);
    if (at < 0)
        fz_throw(ctx, FZ_ERROR_GENERIC, "cannot tell: %s", std::strerror(errno));
    return at;
}

void truncateDescriptor(fz_context *ctx, void *state) {
    const int fd = *static_cast<const int *>(state);
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    if (at < 0 || ::ftruncate(fd, at) != 0)
        fz_throw(ctx, FZ_ERROR_GENERIC, "cannot truncate: %s", std::strerror(errno));
}

// The whole file behind the descriptor, from its start.
fz_buffer *readDescriptor(fz_context *ctx, int fd) {
    if (::lseek(fd, 0, SEEK_SET) < 0)
        fz_throw(ctx, FZ_ERROR_GENERIC, "cannot seek: %s", std::strerror(errno));
    fz_buffer *buffer = fz_new_buffer(ctx, 64 << 10);
    fz_try(ctx) {
        unsigned char chunk[16384];
        for (;;) {
            const ssize_t got = ::read(fd, chunk, sizeof chunk);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                fz_throw(ctx, FZ_ERROR_GENERIC, "cannot read: %s", std::strerror(errno));
            if (got == 0)
                break;
            fz_append_data(ctx, buffer, chunk, std::size_t(got));
        }
    }
    fz_catch(ctx) {
        fz_drop_buffer(ctx, buffer);
        fz_rethrow(ctx);
    }
    return buffer;
}

pdf_document *openWritten(fz_context *ctx, fz_buffer *buffer) {
    fz_stream *stream = fz_open_buffer(ctx, buffer);
    pdf_document *doc = nullptr;
    fz_try(ctx) {
        doc = pdf_open_document_with_stream(ctx, stream);
    }
    fz_always(ctx) {
        fz_drop_stream(ctx, stream);
    }
    fz_catch(ctx) {
        fz_rethrow(ctx);
    }
    return doc;
}

// A top-level bookmark, after those there are, leading to page (fitted).
void addBookmark(fz_context *ctx, pdf_document *doc, const QString &title, int page) {
    pdf_obj *root = pdf_dict_get(ctx, pdf_trailer(ctx, doc), PDF_NAME(Root));
    if (!root)
        fz_throw(ctx, FZ_ERROR_GENERIC, "no catalogue");
    pdf_obj *outlines = pdf_dict_get(ctx, root, PDF_NAME(Outlines));
    if (!pdf_is_dict(ctx, outlines)) {
        outlines = pdf_add_new_dict(ctx, doc, 4);
        pdf_dict_put(ctx, outlines, PDF_NAME(Type), PDF_NAME(Outlines));
        pdf_dict_put_drop(ctx, root, PDF_NAME(Outlines), outlines);
        pdf_dict_put(ctx, root, PDF_NAME(PageMode), PDF_NAME(UseOutlines));
    }
    pdf_obj *item = pdf_add_new_dict(ctx, doc, 5);
    fz_try(ctx) {
        pdf_dict_put_text_string(ctx, item, PDF_NAME(Title), title.toUtf8().constData());
        pdf_dict_put(ctx, item, PDF_NAME(Parent), outlines);
        pdf_obj *dest = pdf_dict_put_array(ctx, item, PDF_NAME(Dest), 2);
        pdf_array_push(ctx, dest, pdf_lookup_page_obj(ctx, doc, page));
        pdf_array_push(ctx, dest, PDF_NAME(Fit));
        pdf_obj *last = pdf_dict_get(ctx, outlines, PDF_NAME(Last));
        if (pdf_is_dict(ctx, last)) {
            pdf_dict_put(ctx, last, PDF_NAME(Next), item);
            pdf_dict_put(ctx, item, PDF_NAME(Prev), last);
        } else {
            pdf_dict_put(ctx, outlines, PDF_NAME(First), item);
        }
        pdf_dict_put(ctx, outlines, PDF_NAME(Last), item);
        pdf_dict_put_int(ctx, outlines, PDF_NAME(Count),
                         pdf_dict_get_int(ctx, outlines, PDF_NAME(Count)) + 1);
    }
    fz_always(ctx) {
        pdf_drop_obj(ctx, item);
    }
    fz_catch(ctx) {
        fz_rethrow(ctx);
    }
}

} // namespace

Error Document::extractPages(const ThreadContext &tc, const ExtractPagesRequest &request,
                             const std::function<bool(int done)> &step, qint64 *bytes) const {
    const QList<int> &pages = request.pages;
    const FileHandle &output = request.output;
    fz_context *ctx = tc.get();
    if (!ctx)
        return {ErrorKind::OutOfMemory, u"no context"_s};
    if (!output.isValid())
        return {ErrorKind::Failed, u"no file to write"_s};
    if (pages.isEmpty())
        return {ErrorKind::Failed, u"no pages to copy"_s};
    for (int page : pages) {
        if (page < 0 || page >= pageCount_)
            return {ErrorKind::Failed, u"no page %1"_s.arg(page)};
    }
    int fd = output.fd();
    // From the start, whatever is there: a request sent again (to a helper
    // started after one died) writes the same file again. What is appended
    // to is read first and written again with the pages after its own.
    if (!request.append && (::lseek(fd, 0, SEEK_SET) < 0 || ::ftruncate(fd, 0) != 0))
        return {ErrorKind::Failed, QString::fromLocal8Bit(std::strerror(errno))};

    const std::vector<int> list(pages.begin(), pages.end());
    pdf_document *source = reinterpret_cast<pdf_document *>(doc_);
    pdf_write_options options = pdf_default_write_options;
    options.do_compress = 1; // what was compressed stays so; the rest is
    options.do_compress_fonts = 1;
    options.do_compress_images = 1;
    pdf_document *target = nullptr;
    pdf_graft_map *map = nullptr;
    fz_output *out = nullptr;
    fz_buffer *written = nullptr;
    bool stopped = false;
    Error error;
    fz_var(target);
    fz_var(map);
    fz_var(out);
    fz_var(written);
    fz_var(stopped);
    fz_try(ctx) {
        if (request.append) {
            written = readDescriptor(ctx, fd);
            target = openWritten(ctx, written);
        } else {
            target = pdf_create_document(ctx);
        }
        const int first = pdf_count_pages(ctx, target);
        // One map for all the pages: resources they share are copied once.
        map = pdf_new_graft_map(ctx, target);
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (!step(int(i))) {
                stopped = true;
                break;
            }
            pdf_graft_mapped_page(ctx, map, -1, source, list[i]);
        }
        if (!stopped && !request.bookmark.isEmpty())
            addBookmark(ctx, target, request.bookmark, first);
        if (!stopped) {
            if (::lseek(fd, 0, SEEK_SET) < 0 || ::ftruncate(fd, 0) != 0)
                fz_throw(ctx, FZ_ERROR_GENERIC, "cannot rewrite: %s", std::strerror(errno));
            out = fz_new_output(ctx, 64 << 10, &fd, &writeToDescriptor, nullptr, nullptr);
            out->seek = &seekInDescriptor;
            out->tell = &tellInDescriptor;
            out->truncate = &truncateDescriptor;
            pdf_write_document(ctx, target, out, &options);
            fz_close_output(ctx, out);
        }
    }
    fz_always(ctx) {
        fz_drop_output(ctx, out);
        pdf_drop_graft_map(ctx, map);
        pdf_drop_document(ctx, target);
        fz_drop_buffer(ctx, written);
    }
    fz_catch(ctx) {
        error = caughtError(ctx, ErrorKind::Failed);
    }
    if (stopped)
        return {ErrorKind::Aborted, u"cancelled"_s};
    if (!error.ok())
        return error;
    const off_t length = ::lseek(fd, 0, SEEK_CUR);
    if (length < 0 || ::ftruncate(fd, length) != 0)
        return {ErrorKind::Failed, QString::fromLocal8Bit(std::strerror(errno))};
    *bytes = length;
    return {};
}

} // namespace viewer::engine::mupdf
