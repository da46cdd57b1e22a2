/*
 * Resolves document keys to file locations and converts file names between UTF-8 bytes and UTF-16.
 * A selected entry's key is looked up in the table, and the relative path found is appended to the
 * program folder, which keeps its closing separator for that purpose. Bytes of a name that are not
 * valid UTF-8 travel through UTF-16 as lone surrogates, so FromFileName and ToFileName can restore
 * them, while FromUtf8 and ToUtf8 replace what they cannot convert with U+FFFD.
 */
#include "contents/document_table.h"

#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#endif

namespace contents {

// Built on the first call and shared from then on. The keys of the laboratory works read as 3, the
// work's number and a part from 1 to 3: 3143 is the control questions of work 14.
const std::vector<DocumentRow> &DocumentTable() {
    // Each path letter for letter as the course's files are named; they follow
    // no single rule ("ferroPor", "Segnettheor" beside "Segnetopor",
    // "Plotntokakont", the lower-case "lab" of works 14 to 17).
    // clang-format off
    static const std::vector<DocumentRow> table = {
        // Folder "Pract"
        {4,    u"Pract/TitlistEl.pdf"},
        {5,    u"Pract/TipProg.pdf"},
        {9,    u"Pract/Kriter.pdf"},
        {6,    u"Pract/PLit.pdf"},
        {11,   u"Pract/ELit.pdf"},
        {71,   u"Pract/PrilEl1.pdf"},
        {72,   u"Pract/PrilEl2.pdf"},
        {73,   u"Pract/PrilEl3.pdf"},
        {74,   u"Pract/PrilEl4.pdf"},
        {75,   u"Pract/PrilEl5.pdf"},
        {76,   u"Pract/PrilEl6.pdf"},
        {77,   u"Pract/PrilEl7.pdf"},
        {78,   u"Pract/PrilEl8.pdf"},
        {79,   u"Pract/PrilEl9.pdf"},
        // Folder "Lab": the introduction to the practicum
        {8,    u"Lab/Vvodnoetheor.pdf"},
        {81,   u"Lab/Vvodnoekontr.pdf"},
        // Folder "Lab": the laboratory works, guidelines / procedure / control questions
        {331,  u"Lab/Electrostattheor.pdf"},  {332,  u"Lab/Electrostatpor.pdf"},  {333,  u"Lab/Electrostatkontr.pdf"},
        {341,  u"Lab/Emissiontheor.pdf"},     {342,  u"Lab/Emissionpor.pdf"},     {343,  u"Lab/Emissionkontr.pdf"},
        {351,  u"Lab/ferrotheor.pdf"},        {352,  u"Lab/ferroPor.pdf"},        {353,  u"Lab/ferrokontr.pdf"},
        {361,  u"Lab/Induktheor.pdf"},        {362,  u"Lab/Indukpor.pdf"},        {363,  u"Lab/Indukkontr.pdf"},
        {371,  u"Lab/Magnetrontheor.pdf"},    {372,  u"Lab/Magnetronpor.pdf"},    {373,  u"Lab/Magnetronkontr.pdf"},
        {381,  u"Lab/Segnettheor.pdf"},       {382,  u"Lab/Segnetopor.pdf"},      {383,  u"Lab/Segnetokontr.pdf"},
        {391,  u"Lab/Solenoidtheor.pdf"},     {392,  u"Lab/Solenoidpor.pdf"},     {393,  u"Lab/Solenoidkontr.pdf"},
        {3101, u"Lab/Plotntokatheor.pdf"},    {3102, u"Lab/Plotntokapor.pdf"},    {3103, u"Lab/Plotntokakont.pdf"},
        {3111, u"Lab/Holtheor.pdf"},          {3112, u"Lab/Holpor.pdf"},          {3113, u"Lab/Holkontr.pdf"},
        {3121, u"Lab/Kolkonturtheor.pdf"},    {3122, u"Lab/Kolkonturpor.pdf"},    {3123, u"Lab/Kolkonturkontr.pdf"},
        {3131, u"Lab/lab55theor.pdf"},        {3132, u"Lab/lab55por.pdf"},        {3133, u"Lab/lab55kontr.pdf"},
        {3141, u"Lab/Lab30theor.pdf"},        {3142, u"Lab/Lab30por.pdf"},        {3143, u"Lab/lab30kontr.pdf"},
        {3151, u"Lab/Lab57theor.pdf"},        {3152, u"Lab/Lab57por.pdf"},        {3153, u"Lab/lab57kontr.pdf"},
        {3161, u"Lab/Lab67theor.pdf"},        {3162, u"Lab/Lab67por.pdf"},        {3163, u"Lab/lab67kontr.pdf"},
        {3171, u"Lab/Lab21theor.pdf"},        {3172, u"Lab/Lab21por.pdf"},        {3173, u"Lab/lab21kontr.pdf"},
    };
    // clang-format on
    return table;
}

// Keys are unique in the table, so row order does not affect the result. A key without a row, such
// as 0, gives nullopt.
std::optional<std::u16string> FindDocument(std::int32_t key) {
    for (const DocumentRow &row : DocumentTable()) {
        if (row.key == key)
            return std::u16string(row.path);
    }
    return std::nullopt;
}

// Keeps the slash, so "/opt/kurs/app" gives "/opt/kurs/". Without a slash the folder is empty, and
// locations built on it stay relative.
std::u16string ProgramFolderFromPosixPath(std::u16string_view programPath) {
    const auto cut = programPath.rfind(u'/');
    if (cut == std::u16string_view::npos)
        return {};
    return std::u16string(programPath.substr(0, cut + 1));
}

// The colon covers a drive without a backslash: "C:app.exe" gives "C:".
std::u16string ProgramFolderFromWindowsPath(std::u16string_view programPath) {
    const auto cut = programPath.find_last_of(u"\\:");
    if (cut == std::u16string_view::npos)
        return {};
    return std::u16string(programPath.substr(0, cut + 1));
}

// Resolving links first yields the folder of the real file, not that of a link to it. The file
// must exist; a failure is reported through the error code and ends as an empty folder.
std::u16string ProgramFolderOfFile(const std::string &programPath) {
    std::error_code error;
    const std::filesystem::path real = std::filesystem::canonical(programPath, error);
    if (error)
        return {};
#ifdef _WIN32
    return ProgramFolderFromWindowsPath(real.u16string());
#else
    // FromFileName keeps bytes that are not UTF-8, which FromUtf8 would lose.
    return ProgramFolderFromPosixPath(FromFileName(real.native()));
#endif
}

const std::u16string &ProgramFolder() {
    static const std::u16string folder = [] {
#ifdef _WIN32
        // The call returns the length without the terminator, and 0 on failure, so the resize
        // leaves either the exact path or an empty one.
        std::wstring path(32768, L'\0');
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        path.resize(length);
        return ProgramFolderFromWindowsPath(std::u16string(path.begin(), path.end()));
#else
        // On Linux this link leads to the running executable, and canonical follows it.
        return ProgramFolderOfFile("/proc/self/exe");
#endif
    }();
    return folder;
}

// Adds no separator: the folder must be empty or end with one, as "/opt/kurs/" does.
std::u16string LocationOf(std::u16string_view programFolder, std::u16string_view relativePath) {
    std::u16string location(programFolder);
    location += relativePath;
    return location;
}

std::u16string StartDocumentLocation(std::u16string_view programFolder) {
    return LocationOf(programFolder, kStartDocument);
}

// Gives nullopt both when nothing is selected and when the selected entry has no document.
std::optional<std::u16string> LocationForSelectedEntry(std::u16string_view programFolder,
                                                       const ContentsEntry *selected) {
    if (selected == nullptr)
        return std::nullopt;
    const std::optional<std::u16string> path = FindDocument(selected->SelectedIndex);
    if (!path)
        return std::nullopt;
    return LocationOf(programFolder, *path);
}

namespace {

// Decodes UTF-8; each byte outside a valid sequence becomes invalid(byte).
template <typename Invalid> std::u16string DecodeUtf8(std::string_view utf8, Invalid invalid) {
    std::u16string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        // The lead byte's high bits give the sequence length; 0 marks a byte that cannot start
        // one, such as a stray continuation byte.
        const int length = byte < 0x80           ? 1
                           : (byte >> 5) == 0x6  ? 2
                           : (byte >> 4) == 0xE  ? 3
                           : (byte >> 3) == 0x1E ? 4
                                                 : 0;
        char32_t cp = length == 1   ? byte
                      : length == 2 ? byte & 0x1F
                      : length == 3 ? byte & 0x0F
                                    : byte & 0x07;
        // The length is checked against the remaining input before the loop reads any further
        // byte. For D0 96 the loop computes 0x10 << 6 | 0x16, which is U+0416.
        bool valid = length != 0 && i + length <= utf8.size();
        for (int k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(utf8[i + k]);
            valid = (next >> 6) == 0x2;
            cp = (cp << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not text.
        static constexpr char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
        valid = valid && cp >= kMinimum[length] && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
        // Only one byte is consumed, so decoding resumes right after it: E2 82 41 gives two
        // invalid marks and then "A".
        if (!valid) {
            out.push_back(invalid(byte));
            ++i;
            continue;
        }
        // U+1F600 leaves 0xF600 after the subtraction and becomes the pair D83D DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += length;
    }
    return out;
}

} // namespace

std::u16string FromUtf8(std::string_view utf8) {
    return DecodeUtf8(utf8, [](unsigned char) { return u'\uFFFD'; });
}

// Bytes below 0x80 always decode, so an invalid byte lands in DC80 to DCFF: FF becomes DCFF. Valid
// text yields low surrogates only after a high one, so the two cannot be confused.
std::u16string FromFileName(std::string_view bytes) {
    return DecodeUtf8(bytes, [](unsigned char byte) { return char16_t(0xDC00 + byte); });
}

std::string ToFileName(std::u16string_view name) {
    std::string out;
    out.reserve(name.size());
    std::size_t from = 0;
    // Runs one step past the end to flush the last stretch of ordinary text.
    for (std::size_t i = 0; i <= name.size(); ++i) {
        // A low surrogate after a high one is half of a real character and stays in the text
        // passed to ToUtf8.
        const bool escaped = i < name.size() && name[i] >= 0xDC80 && name[i] <= 0xDCFF &&
                             (i == 0 || name[i - 1] < 0xD800 || name[i - 1] > 0xDBFF);
        if (i < name.size() && !escaped)
            continue;
        out += ToUtf8(name.substr(from, i - from));
        if (escaped)
            out.push_back(static_cast<char>(name[i] - 0xDC00));
        from = i + 1;
    }
    return out;
}

std::string ToUtf8(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size() * 2);
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        char32_t cp = utf16[i];
        // A complete pair is joined, and the extra increment skips its second half. A surrogate
        // without its partner becomes U+FFFD.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[++i] - 0xDC00);
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

} // namespace contents
