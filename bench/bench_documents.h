// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include <QString>

namespace bench {

// Writes a PDF of pages A4 pages, each with a heading, paragraphs of text, a
// vector figure and one raster image of its own, the way the course's
// documents are built. Needs a QGuiApplication.
bool writeBenchDocument(const QString &path, int pages, QString *error = nullptr);

} // namespace bench
