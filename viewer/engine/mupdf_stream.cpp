// SPDX-License-Identifier: AGPL-3.0-or-later
#include "viewer/engine/mupdf_stream.h"

#include <mupdf/fitz.h>

#include <cerrno>
#include <cstdio>

#include <unistd.h>

namespace viewer::engine::mupdf {

namespace {

// Refills the whole buffer from the stream's own offset and hands back the first byte as already
// consumed. pread() leaves the descriptor's position untouched, so streams sharing it don't
// disturb each other.
int nextFromDescriptor(fz_context *ctx, fz_stream *stm, std::size_t) {
    auto *state = static_cast<DescriptorStream *>(stm->state);
    ssize_t got = -1;
    do {
        got = ::pread(state->file.fd(), state->buffer, sizeof state->buffer, off_t(state->offset));
    } while (got < 0 && errno == EINTR);
    if (got < 0)
        fz_throw(ctx, FZ_ERROR_GENERIC, "read error %d", errno);
    state->offset += got;
    stm->rp = state->buffer;
    stm->wp = state->buffer + got;
    // MuPDF's pos belongs to wp, the end of the buffered bytes, not to rp; the seek below counts
    // on that.
    stm->pos = state->offset;
    if (got == 0)
        return EOF;
    return *stm->rp++;
}

void seekInDescriptor(fz_context *ctx, fz_stream *stm, std::int64_t offset, int whence) {
    auto *state = static_cast<DescriptorStream *>(stm->state);
    std::int64_t target = offset;
    // Unread bytes are taken off first: with pos 65536, 100 bytes unread and an offset of 10, the
    // target is 65446.
    if (whence == SEEK_CUR)
        target = stm->pos - (stm->wp - stm->rp) + offset;
    else if (whence == SEEK_END)
        target = state->size + offset;
    if (target < 0)
        fz_throw(ctx, FZ_ERROR_GENERIC, "cannot seek before the start");
    state->offset = target;
    stm->pos = target;
    // An empty buffer forces the next read through nextFromDescriptor(); otherwise bytes from the
    // old position would be served.
    stm->rp = stm->wp = state->buffer;
}

void dropDescriptorStream(fz_context *, void *state) {
    delete static_cast<DescriptorStream *>(state);
}

} // namespace

fz_stream *openDescriptorStream(fz_context *ctx, DescriptorStream *state) {
    fz_stream *stm = fz_new_stream(ctx, state, &nextFromDescriptor, &dropDescriptorStream);
    stm->seek = &seekInDescriptor;
    return stm;
}

} // namespace viewer::engine::mupdf
