// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include <QString>

namespace viewer::engine {

// Some documents made with old tools map Russian letters to the Latin-1
// letters of the same byte (cp1251 read as Latin-1: "Òåîðåìà" for
// "Теорема"), so their text reads, searches and copies as nonsense. Lines
// that look like that are turned back into Cyrillic, unit for unit, so the
// boxes still match; other lines, genuine accented Latin included, stay.
void repairCyrillicLines(QString *text);

} // namespace viewer::engine
