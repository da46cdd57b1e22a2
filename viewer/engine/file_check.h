#pragma once

#include "viewer/engine/engine_types.h"

#include <QtGlobal>

namespace viewer::engine {

// No course document comes near this size; a larger file must end the way a
// PDF ends, or the engine would scan all of it looking for what to repair.
constexpr qint64 largestDocumentBytes = qint64(2) << 30;
// Where a PDF's end is looked for: its last bytes.
constexpr qint64 documentEndBytes = 4096;

// TooLarge for the open file fd when it is larger than largestDocumentBytes
// and its last documentEndBytes hold neither "startxref" nor "%%EOF"; no
// error otherwise, also when it cannot be read (opening it says why). Reads
// through fstat and pread only.
Error checkFileEnd(int fd);

} // namespace viewer::engine
