// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include "viewer/engine/engine_types.h"

#include <QString>

namespace viewer::engine {

struct ResolvedPath {
    QString path; // the entry found, also when it cannot be opened; empty when none
    Error error;
    FileHandle file; // the entry opened read-only; empty on an error
};

// Finds the document file for path and opens it for reading. When a
// component of the path is missing but its folder holds an entry whose name
// differs only in letter case, that entry is used: courses are copied from
// case-insensitive disks. Only a regular file is opened; the kind of error
// (not found, a folder, no permission) comes from the open itself.
ResolvedPath resolveDocumentPath(const QString &path);

} // namespace viewer::engine
