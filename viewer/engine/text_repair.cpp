// SPDX-License-Identifier: AGPL-3.0-or-later
#include "viewer/engine/text_repair.h"

namespace viewer::engine {

namespace {

// Judges a text line by line and rewrites in place each line whose letters lie mostly between À
// and ÿ. One unit replaces one unit, so the text's length and offsets hold.
bool isMisreadLetter(char16_t c) {
    return c >= 0xC0 && c <= 0xFF && c != 0xD7 && c != 0xF7; // × and ÷ are no letters
}

char16_t cyrillicFor(char16_t c) {
    // Ò is 0xD2, so it becomes 0x0410 + 0x12 = 0x0422, Т. × and ÷ are turned into Ч and ч here,
    // though they do not count towards the verdict.
    if (c >= 0xC0 && c <= 0xFF)
        return char16_t(0x0410 + (c - 0xC0)); // А … я
    switch (c) {
    case 0xA8:
        return 0x0401; // Ё
    case 0xB8:
        return 0x0451; // ё
    case 0xB9:
        return 0x2116; // №
    default:
        return c;
    }
}

// A line in Latin-1 letters almost throughout, with no Cyrillic at all.
bool looksMisread(QStringView line) {
    int misread = 0;
    int letters = 0;
    for (QChar c : line) {
        if (c.unicode() >= 0x0400 && c.unicode() <= 0x04FF)
            return false;
        if (isMisreadLetter(c.unicode()))
            ++misread;
        if (c.isLetter())
            ++letters;
    }
    // "Òåîðåìà" has 7 of 7 and passes (70 >= 42); "déjà" has only 2 and stays.
    return misread >= 4 && misread * 10 >= letters * 6;
}

} // namespace

void repairCyrillicLines(QString *text) {
    qsizetype start = 0;
    while (start < text->size()) {
        qsizetype end = text->indexOf(u'\n', start);
        if (end < 0)
            end = text->size();
        if (looksMisread(QStringView(*text).mid(start, end - start))) {
            for (qsizetype i = start; i < end; ++i)
                (*text)[i] = QChar(cyrillicFor((*text)[i].unicode()));
        }
        start = end + 1;
    }
}

} // namespace viewer::engine
