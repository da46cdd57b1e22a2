// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include "contents/document_table.h"

#include <QDir>
#include <QPainter>
#include <QPdfWriter>
#include <QString>

// Writes a one-page PDF for every document of the table under folder, each
// showing its own relative path. Leaves out the paths listed in skip.
inline void WriteCourse(const QString &folder, const QStringList &skip = {}) {
    for (const contents::DocumentRow &row : contents::DocumentTable()) {
        const QString relative = QString::fromUtf16(row.path.data(), qsizetype(row.path.size()));
        if (skip.contains(relative))
            continue;
        const QString file = folder + relative;
        QDir().mkpath(QFileInfo(file).absolutePath());
        QPdfWriter writer(file);
        writer.setTitle(relative);
        QPainter painter(&writer);
        QFont font = painter.font();
        font.setPointSize(24);
        painter.setFont(font);
        painter.drawText(QRect(0, 0, writer.width(), writer.height() / 4), Qt::AlignCenter,
                         relative);
    }
}
