// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// File names as the system has them: bytes, most often UTF-8 but not always
// (a course copied from an old disk). As text, each byte that is not part of
// valid UTF-8 stands for itself as a lone surrogate, U+DC80 to U+DCFF, which
// no valid text holds; so the bytes come back exactly, where Qt's own
// conversion would put U+FFFD in their place and find no such file. The
// program's folder is read the same way (contents/document_table.h).

#include <QByteArray>
#include <QString>

namespace viewer::engine {

QString fileNameText(const QByteArray &bytes);
QByteArray fileNameBytes(const QString &text);

// The folder of the running program, as the system names it, without a
// trailing slash; empty when it cannot be read.
QByteArray programFolderBytes();

} // namespace viewer::engine
