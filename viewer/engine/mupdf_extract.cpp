// SPDX-License-Identifier: AGPL-3.0-or-later
// Pages of a document copied into a new PDF, for printing to a file: each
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

} // namespace

Error Document::extractPages(const ThreadContext &tc, const QList<int> &pages,
                             const FileHandle &output, const std::function<bool(int done)> &step,
                             qint64 *bytes) const {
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
    // started after one died) writes the same file again.
    if (::lseek(fd, 0, SEEK_SET) < 0 || ::ftruncate(fd, 0) != 0)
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
    bool stopped = false;
    Error error;
    fz_var(target);
    fz_var(map);
    fz_var(out);
    fz_var(stopped);
    fz_try(ctx) {
        target = pdf_create_document(ctx);
        // One map for all the pages: resources they share are copied once.
        map = pdf_new_graft_map(ctx, target);
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (!step(int(i))) {
                stopped = true;
                break;
            }
            pdf_graft_mapped_page(ctx, map, -1, source, list[i]);
        }
        if (!stopped) {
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
