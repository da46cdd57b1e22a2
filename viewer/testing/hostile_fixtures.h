#pragma once

// Files that try to take the viewer down, each made by its own generator.
// Nothing is downloaded: every case is written by the test that needs it.

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

#include <cstdint>

namespace hostile {

// What the pane must end up showing for a case.
enum class Outcome {
    Document, // the document (the engine reads or repairs it)
    NotFound, // the message page, per kind
    IsFolder,
    NoPermission,
    Damaged,
    Password,
    DocumentOrDamaged, // either, as long as it is one of them
};

// A good three-page document to compare against and to cut up.
QByteArray goodDocument();

// The generators. Each returns the file's bytes.
QByteArray emptyFile();
QByteArray truncated(const QByteArray &document, qsizetype length);
QByteArray randomBytes(qsizetype size, std::uint32_t seed);
// Random bytes after a PDF header: the parser gets past the first check.
QByteArray randomBytesWithHeader(qsizetype size, std::uint32_t seed);
QByteArray pngImage();
QByteArray jpegImage();
// Pages in a balanced tree of hundred-page branches, all sharing one content stream.
QByteArray manyPages(int pages);
// One page of side × side points (14 400 is 200 inches).
QByteArray hugePage(int side);
// The cross-reference table points at the wrong bytes.
QByteArray brokenXref(const QByteArray &document);
// A startxref pointing past the end, and no table at all.
QByteArray missingXref(const QByteArray &document);
// A page at the bottom of a chain of depth page-tree nodes.
QByteArray deepPageTree(int depth);
// A page tree whose node is its own child.
QByteArray cyclicPageTree();
// A content stream under two FlateDecode filters that expands to gigabytes
// of zero bytes (white space to the content parser); a few hundred
// kilobytes on disk.
QByteArray inflatingContents(std::uint64_t gigabytes);
// A document-level JavaScript and an OpenAction script that would change a
// form field's value; a reader that runs scripts draws the field differently.
QByteArray withJavaScript();
// The same document without the scripts.
QByteArray withoutJavaScript();
// Page 1 of path drawn by the engine with its scripts run, as a reader that
// runs them would show it: the proof that the scripts above are visible.
QImage renderRunningScripts(const QString &path, double scale);

// One page and an outline of entries bookmarks leading to it. Each entry
// holds the next one as its only child when deep (a chain levels deep), or
// follows it as a sibling otherwise; every title is titleChars letters, all
// of them one shared string object when sharedTitle. looping: the last
// entry's Next points back at the first.
struct OutlineShape {
    int entries = 1;
    bool deep = false;
    int titleChars = 8;
    bool sharedTitle = false;
    bool looping = false;
};
QByteArray withOutline(const OutlineShape &shape);

// A raw zlib stream of bytes zeros, built directly (fixed Huffman codes, one
// literal then repeated 258-byte matches) so that making it costs next to
// nothing.
QByteArray zlibZeros(std::uint64_t bytes);

} // namespace hostile
