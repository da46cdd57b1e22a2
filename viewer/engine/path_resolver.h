#pragma once

#include "viewer/engine/engine_types.h"

#include <QString>

namespace viewer::engine {

struct ResolvedPath {
    QString path; // the entry found, also when it cannot be opened; empty when none
    Error error;
};

// Finds the document file for path and checks that it can be read. When a
// component of the path is missing but its folder holds an entry whose name
// differs only in letter case, that entry is used: courses are copied from
// case-insensitive disks.
ResolvedPath resolveDocumentPath(const QString &path);

} // namespace viewer::engine
