// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// The document's bytes as a MuPDF stream over the descriptor the engine was
// handed. Only the engine layer's sources include this header.

#include "viewer/engine/file_handle.h"

#include <cstdint>

struct fz_context;
struct fz_stream;

namespace viewer::engine::mupdf {

// A document's bytes, read with pread() from a descriptor the engine was
// handed: the helper has no file system to open a path in. Each stream keeps
// its own position, so several can share one descriptor.
struct DescriptorStream {
    FileHandle file;
    std::int64_t size = 0;   // as found at open; past it there is nothing
    std::int64_t offset = 0; // of the next read
    unsigned char buffer[64 << 10];
};

// Takes state over, also when it throws.
fz_stream *openDescriptorStream(fz_context *ctx, DescriptorStream *state);

} // namespace viewer::engine::mupdf
