#pragma once

#include "contents/contents_tree.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace contents {

// One row of the document table: a document key and the file's path relative
// to the program folder ("Pract/..." or "Lab/...").
struct DocumentRow {
    std::int32_t key;
    std::u16string_view path;
};

// The 61 documents of the course.
const std::vector<DocumentRow> &DocumentTable();

// The relative path of a key's document, or nothing for a key without one.
std::optional<std::u16string> FindDocument(std::int32_t key);

inline constexpr std::u16string_view kStartDocument = u"Pract/TitlistEl.pdf";

// The program folder from the program file's full path, cut after its last
// separator so that the separator stays at the end.
//  - POSIX: after the last "/".
//  - Windows: after the last "\" or ":", whichever comes later.
std::u16string ProgramFolderFromPosixPath(std::u16string_view programPath);
std::u16string ProgramFolderFromWindowsPath(std::u16string_view programPath);

// The folder of the program file at programPath with symbolic links resolved,
// so that a launcher link elsewhere still finds the course beside the real
// program. Empty when the path cannot be resolved.
std::u16string ProgramFolderOfFile(const std::string &programPath);

// The running program's folder, found once.
const std::u16string &ProgramFolder();

// The program folder followed directly by the relative path: no separator is
// converted and none added.
std::u16string LocationOf(std::u16string_view programFolder, std::u16string_view relativePath);
std::u16string StartDocumentLocation(std::u16string_view programFolder);

// The location for the entry selected when the tree is clicked: nothing for no
// entry and for an entry whose key has no document.
std::optional<std::u16string> LocationForSelectedEntry(std::u16string_view programFolder,
                                                       const ContentsEntry *selected);

// Text conversion for paths that come from the operating system as UTF-8.
std::u16string FromUtf8(std::string_view utf8);
std::string ToUtf8(std::u16string_view utf16);

// File names as the system has them, bytes that need not be UTF-8 (a course
// copied from an old disk): as text, each byte outside valid UTF-8 stands for
// itself as a lone surrogate U+DC80..U+DCFF, which no valid text holds, so
// that ToFileName() gives back exactly the bytes FromFileName() was given.
// The program's folder is read so; the viewer's engine reads names the same
// way when it opens a document.
std::u16string FromFileName(std::string_view bytes);
std::string ToFileName(std::u16string_view name);

} // namespace contents
