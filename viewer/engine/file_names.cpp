// SPDX-License-Identifier: AGPL-3.0-or-later
#include "viewer/engine/file_names.h"

#include <climits>
#include <cstdlib>

namespace viewer::engine {

namespace {

// The marks run from 0xDC80 to 0xDCFF. They are lone low surrogates, which valid UTF-8 never
// produces, so they cannot be confused with real text.
constexpr char16_t firstByteMark = 0xDC80; // stands for the byte 0x80

// The length of the valid UTF-8 sequence at bytes[i], 0 when there is none.
int sequenceAt(const QByteArray &bytes, qsizetype i, char32_t *cp) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    const int length = byte < 0x80           ? 1
                       : (byte >> 5) == 0x6  ? 2
                       : (byte >> 4) == 0xE  ? 3
                       : (byte >> 3) == 0x1E ? 4
                                             : 0;
    // Checked before the loop, which would otherwise read past the end when a name stops in
    // mid-sequence.
    if (length == 0 || i + length > bytes.size())
        return 0;
    char32_t value = length == 1   ? byte
                     : length == 2 ? byte & 0x1F
                     : length == 3 ? byte & 0x0F
                                   : byte & 0x07;
    for (int k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(bytes[i + k]);
        if ((next >> 6) != 0x2)
            return 0;
        value = (value << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not text.
    static constexpr char32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
    // The bytes C0 AF, for example, decode to 0x2F, below the two-byte minimum of 0x80, and are
    // refused; accepted, they would come back as the single byte 2F.
    if (value < minimum[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    *cp = value;
    return length;
}

} // namespace

QString fileNameText(const QByteArray &bytes) {
    QString text;
    text.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size();) {
        char32_t cp = 0;
        const int length = sequenceAt(bytes, i, &cp);
        if (length == 0) {
            // The byte FF becomes 0xDCFF. Only this one byte is consumed, so the next may begin a
            // valid sequence.
            text += QChar(char16_t(firstByteMark - 0x80 + static_cast<unsigned char>(bytes[i])));
            ++i;
            continue;
        }
        text += QString::fromUcs4(&cp, 1);
        i += length;
    }
    return text;
}

QByteArray fileNameBytes(const QString &text) {
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        // A low surrogate that completes a pair is consumed with its high one and so never taken
        // for a mark.
        const bool high = QChar::isHighSurrogate(unit) && i + 1 < text.size() &&
                          QChar::isLowSurrogate(text[i + 1].unicode());
        if (!high && unit >= firstByteMark && unit <= firstByteMark + 0x7F) {
            bytes += char(unit - firstByteMark + 0x80);
            continue;
        }
        const qsizetype length = high ? 2 : 1;
        bytes += QStringView(text).mid(i, length).toUtf8();
        i += length - 1;
    }
    return bytes;
}

QByteArray programFolderBytes() {
    // realpath allocates the result, which must be released with free once it has been copied.
    char *real = ::realpath("/proc/self/exe", nullptr);
    if (!real)
        return {};
    QByteArray path(real);
    std::free(real);
    const qsizetype cut = path.lastIndexOf('/');
    // "/opt/app/viewer" gives "/opt/app", while "/viewer" gives "/" and not an empty path.
    return cut > 0 ? path.left(cut) : QByteArray(cut == 0 ? "/" : "");
}

} // namespace viewer::engine
