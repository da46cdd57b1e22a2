// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include "viewer/engine/engine_types.h"

#include <QtGlobal>

namespace viewer::engine {

// No course document comes near this size; a larger file must end the way a
// PDF ends, or the engine would scan all of it looking for what to repair.
constexpr qint64 largestDocumentBytes = qint64(2) << 30;
// Where a PDF's end is looked for: its last bytes.
constexpr qint64 documentEndBytes = 4096;
// A file larger than this must also start as a PDF does, with its header
// in the first headerBytes: else the engine scans it all for objects, about
// three seconds a gigabyte.
constexpr qint64 largestHeaderlessBytes = qint64(256) << 20;
constexpr qint64 headerBytes = 1024;

// TooLarge for the open file fd when it is larger than largestDocumentBytes
// and its last documentEndBytes hold neither "startxref" nor "%%EOF", or
// larger than largestHeaderlessBytes and its first headerBytes hold no
// "%PDF-"; no error otherwise, also when it cannot be read (opening it says
// why). Reads through fstat and pread only.
Error checkFileShape(int fd);

// One state of a file: which file it is, its size and when it last changed.
struct FileState {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = -1;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;
    bool operator==(const FileState &other) const;
};

// The state of the open file fd; size -1 when it cannot be read.
FileState fileState(int fd);

} // namespace viewer::engine
