#pragma once

// The requests the viewer sends to the document engine and the replies it gets
// back. They are plain data (paths, numbers, rectangles, images): they cross
// threads and, through their QDataStream operators, the socket to the engine
// helper process.

#include "viewer/engine/file_handle.h"
#include "viewer/engine/page_labels.h"
#include "viewer/engine/schedule.h"

#include <QImage>
#include <QList>
#include <QMetaType>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSizeF>
#include <QString>

class QDataStream;

namespace viewer::engine {

// Why a request failed. NotFound to Password and TooLarge describe a document
// that cannot be opened, the engine having looked at it; EngineFailed and
// EngineUnavailable are our own faults, whatever the document.
enum class ErrorKind : quint8 {
    None,
    NotFound,     // no file at the path
    IsFolder,     // a folder at the path
    NoPermission, // the file exists but cannot be read
    Damaged,      // not a PDF, damaged beyond repair, or absurd
    Password,     // the document needs a password
    OutOfMemory,  // the work needed more than the memory budget
    Timeout,      // the work took longer than its time limit
    Aborted,      // the request was cancelled
    Failed,       // anything else the engine reported
    // The helper process died, hung, overran its limits or wrote nonsense
    // while it worked on the request: the document may well be fine.
    EngineFailed,
    // The helper cannot be started (missing, not a program, or dying before
    // it greets, time after time).
    EngineUnavailable,
    // Far larger than any document, and not ending the way a PDF ends.
    TooLarge,
    // A symbolic link that leads to itself, round in a circle or through
    // more links than the system follows: no file at its end.
    LinkLoop,
};

// Whose fault a failure is: the document's, which the same request meets
// again, or the engine's own (a helper that died, hung, stalled or does not
// start), which a request sent once the engine has started afresh
// (DocumentEngine::restarted()) may well not meet.
enum class FailureCause { None, Document, Engine };

struct Error {
    ErrorKind kind = ErrorKind::None;
    QString message; // the engine's own words, for logs; not for the reader

    bool ok() const { return kind == ErrorKind::None; }
    FailureCause cause() const { return causeOf(kind); }
    static FailureCause causeOf(ErrorKind kind) {
        if (kind == ErrorKind::None)
            return FailureCause::None;
        return kind == ErrorKind::EngineFailed || kind == ErrorKind::EngineUnavailable
                   ? FailureCause::Engine
                   : FailureCause::Document;
    }
};

// Taken from the engine (DocumentEngine::newDocumentId(), newRequestId()), so
// that its clients never share one; a document id names one open request and
// everything asked of that document afterwards, until close().
using DocumentId = quint64;
using RequestId = quint64;

struct RenderRequest {
    DocumentId document = 0;
    RequestId request = 0;
    int page = 0;
    double scale = 1.0; // device pixels per point
    // Part of the page in device pixels at scale, (0, 0) being the page's
    // top-left corner; a null rect asks for the whole page.
    QRect tile;
    int priority = 0;     // higher runs first
    int timeoutMs = 5000; // the drawing is aborted after this; 0 = no limit
    // Lightness inverted, hue kept: light text on a dark page.
    bool dark = false;
};

struct OpenRequest {
    DocumentId document = 0;
    QString path; // a local file; a missing name is matched ignoring letter case
    // The first page is shown as soon as the document is open: the engine
    // records it once the reply is sent and, given firstPage.request and the
    // width in device pixels it is to be drawn across, draws it too, in the
    // same job, at that width's scale in thousandths (OpenReply::firstPage
    // says which). It is answered by a RenderReply to firstPage.request, as
    // a render request of the whole page at that scale would be, and is
    // cancelled the same way; the client sends none. Recorded only, the
    // first render request of page 0 waits for the recording.
    bool showFirstPage = false;
    double firstPageWidth = 0; // 0 = not known yet
    RenderRequest firstPage{}; // its request, priority, time limit and dark used
    // The file itself, opened read-only by whoever found it (the viewer, for
    // its helper, which opens nothing itself); empty when the engine is to
    // find and open path on its own. It travels beside the request, never in
    // its QDataStream form.
    FileHandle file{};
    // For a protected document: the password the reader typed. Kept no
    // longer than the document is open and never written to a log; empty
    // asks for none (a protected document then fails with Password).
    QString password{};
};

struct OpenReply {
    DocumentId document = 0;
    Error error;
    QString path; // the file actually opened
    int pageCount = 0;
    QSizeF firstPageSize;    // in points, as shown (rotation applied)
    QString title;           // from the document's metadata, may be empty
    PageLabels pageLabels{}; // the labels printed on its pages; empty when none
    // The first page being drawn for OpenRequest::firstPage, at its scale,
    // whose RenderReply follows this reply; request 0 when it is not drawn
    // (recorded only, or not at all).
    RenderRequest firstPage{};
};

// Sizes of pages [first, first + count), in points. The pages are not drawn.
struct PageSizesRequest {
    DocumentId document = 0;
    int first = 0;
    int count = 0;
};

struct PageSizesReply {
    DocumentId document = 0;
    int first = 0;
    QList<QSizeF> sizes; // an empty QSizeF for a page that could not be read
};

struct RenderReply {
    DocumentId document = 0;
    RequestId request = 0;
    int page = 0;
    double scale = 1.0;
    QRect tile;      // as requested, clipped to the page
    QSizeF pageSize; // in points
    QImage image;    // opaque, devicePixelRatio left at 1
    Error error;
};

// Page coordinates everywhere below are in points with the origin at the
// page's top-left corner as shown (rotation applied), the same space the
// images are drawn in.

// The text of a page in reading order (reading_order.h): column by column,
// each top to bottom. Lines end in '\n'; each UTF-16 unit of text has its box
// in boxes (a line end has an empty one).
struct PageText {
    QString text;
    QList<QRectF> boxes;
    // Where each column after the first begins: the index of its first unit,
    // in increasing order; empty for text in one column.
    QList<qsizetype> columnStarts{};

    // The boxes of units [from, to) joined line by line.
    QList<QRectF> rects(qsizetype from, qsizetype to) const;
};

// A link on a page. A link to a place in the same document has page >= 0;
// any other has page -1 and the document's own target in uri (a web address,
// a file, a launch or script action spelled as "launch:" / "javascript:").
struct Link {
    QRectF rect;
    QString uri;
    int page = -1;
    QPointF target{-1, -1}; // on the target page; negative when not given
};

// A note a reader meets on a page: a sticky note, a marked passage with its
// comment, a box of text. Only read: the page's own drawing shows it.
struct Annotation {
    enum class Kind : quint8 {
        Note,     // a sticky note's icon
        Markup,   // a highlight, underline or strike-out over text
        FreeText, // a box of text drawn on the page
    };
    Kind kind = Kind::Note;
    QRectF rect;
    QString text;   // its contents, the note itself; may be empty
    QString author; // may be empty
};

// The text and links of one page, for selecting, copying and following links.
struct PageInfoRequest {
    DocumentId document = 0;
    RequestId request = 0;
    int page = 0;
};

struct PageInfoReply {
    DocumentId document = 0;
    RequestId request = 0;
    int page = 0;
    QSizeF pageSize;
    PageText text;
    QList<Link> links;
    QList<Annotation> annotations{};
    Error error;
};

// Only the text of one page, for reading documents that are not on screen (a
// search over a collection): no links, no page size. Runs at its priority,
// below the pages on screen.
struct PageTextRequest {
    DocumentId document = 0;
    RequestId request = 0;
    int page = 0;
    int priority = schedule::kCollectionText;
};

struct PageTextReply {
    DocumentId document = 0;
    RequestId request = 0;
    int page = 0;
    PageText text;
    Error error;
};

// One entry of the document's bookmarks, in the order shown, depth 0 at the
// top level.
struct OutlineEntry {
    QString title;
    int depth = 0;
    int page = -1; // -1 when the entry points nowhere in the document
    QPointF target{-1, -1};
    QString uri; // an address outside the document, when it leads to one
};

// What a document's bookmarks may make the engine build at most: levels,
// entries, characters of one title ("…" ending one cut short) and of all
// titles together (UTF-16 units). Past them the reply is cut.
constexpr int maxOutlineDepth = 64;
constexpr int maxOutlineEntries = 20000;
constexpr int maxOutlineTitle = 300;
constexpr qsizetype maxOutlineTextUnits = qsizetype(1) << 21;

struct OutlineReply {
    DocumentId document = 0;
    QList<OutlineEntry> entries; // empty for a document without bookmarks
    // Entries left out: too many, too deep, too much text, or a loop.
    bool cut = false;
    Error error;
};

// Finds text in the whole document, page by page, without drawing: letter
// case is ignored, "ё" matches "е", runs of white space match any white space.
struct SearchRequest {
    DocumentId document = 0;
    RequestId request = 0;
    QString query;
};

struct TextMatch {
    int page = 0;
    QList<QRectF> rects; // one per line the match spans
};

// Sent as the search goes, at least once; pagesSearched pages from the first
// have been searched, and finished is set on the last reply.
struct SearchReply {
    DocumentId document = 0;
    RequestId request = 0;
    QList<TextMatch> matches; // new since the previous reply, in page order
    int pagesSearched = 0;
    bool finished = false;
    Error error;
};

// Copies pages of the document, in the order given (a page may come more
// than once), into a new PDF: each page's own contents and resources, so its
// text stays text; annotations and links are left behind. Answered by
// replies as the pages go, the last one finished.
struct ExtractPagesRequest {
    DocumentId document = 0;
    RequestId request = 0;
    QList<int> pages{}; // 0-based
    // A file open for writing, made by the viewer: written from its start
    // and cut to what was written. It travels beside the request.
    FileHandle output{};
    // Adds the pages after those of the PDF already in output, which must
    // then be open for reading too: several documents copied into one file,
    // a request to each in turn.
    bool append = false;
    // When not empty, the file's bookmarks get an entry of this title, last
    // at the top level, leading to the first of the pages copied.
    QString bookmark{};
};

struct ExtractPagesReply {
    DocumentId document = 0;
    RequestId request = 0;
    int pagesDone = 0; // copied so far
    qint64 bytes = 0;  // written, once finished
    bool finished = false;
    Error error;
};

QDataStream &operator<<(QDataStream &out, const Error &v);
QDataStream &operator>>(QDataStream &in, Error &v);
QDataStream &operator<<(QDataStream &out, const OpenRequest &v);
QDataStream &operator>>(QDataStream &in, OpenRequest &v);
QDataStream &operator<<(QDataStream &out, const OpenReply &v);
QDataStream &operator>>(QDataStream &in, OpenReply &v);
QDataStream &operator<<(QDataStream &out, const PageSizesRequest &v);
QDataStream &operator>>(QDataStream &in, PageSizesRequest &v);
QDataStream &operator<<(QDataStream &out, const PageSizesReply &v);
QDataStream &operator>>(QDataStream &in, PageSizesReply &v);
QDataStream &operator<<(QDataStream &out, const RenderRequest &v);
QDataStream &operator>>(QDataStream &in, RenderRequest &v);
QDataStream &operator<<(QDataStream &out, const RenderReply &v);
QDataStream &operator>>(QDataStream &in, RenderReply &v);
QDataStream &operator<<(QDataStream &out, const PageText &v);
QDataStream &operator>>(QDataStream &in, PageText &v);
QDataStream &operator<<(QDataStream &out, const Link &v);
QDataStream &operator>>(QDataStream &in, Link &v);
QDataStream &operator<<(QDataStream &out, const Annotation &v);
QDataStream &operator>>(QDataStream &in, Annotation &v);
QDataStream &operator<<(QDataStream &out, const PageInfoRequest &v);
QDataStream &operator>>(QDataStream &in, PageInfoRequest &v);
QDataStream &operator<<(QDataStream &out, const PageInfoReply &v);
QDataStream &operator>>(QDataStream &in, PageInfoReply &v);
QDataStream &operator<<(QDataStream &out, const PageTextRequest &v);
QDataStream &operator>>(QDataStream &in, PageTextRequest &v);
QDataStream &operator<<(QDataStream &out, const PageTextReply &v);
QDataStream &operator>>(QDataStream &in, PageTextReply &v);
QDataStream &operator<<(QDataStream &out, const OutlineEntry &v);
QDataStream &operator>>(QDataStream &in, OutlineEntry &v);
QDataStream &operator<<(QDataStream &out, const OutlineReply &v);
QDataStream &operator>>(QDataStream &in, OutlineReply &v);
QDataStream &operator<<(QDataStream &out, const SearchRequest &v);
QDataStream &operator>>(QDataStream &in, SearchRequest &v);
QDataStream &operator<<(QDataStream &out, const TextMatch &v);
QDataStream &operator>>(QDataStream &in, TextMatch &v);
QDataStream &operator<<(QDataStream &out, const SearchReply &v);
QDataStream &operator>>(QDataStream &in, SearchReply &v);
QDataStream &operator<<(QDataStream &out, const ExtractPagesRequest &v);
QDataStream &operator>>(QDataStream &in, ExtractPagesRequest &v);
QDataStream &operator<<(QDataStream &out, const ExtractPagesReply &v);
QDataStream &operator>>(QDataStream &in, ExtractPagesReply &v);

} // namespace viewer::engine

Q_DECLARE_METATYPE(viewer::engine::OpenReply)
Q_DECLARE_METATYPE(viewer::engine::PageSizesReply)
Q_DECLARE_METATYPE(viewer::engine::RenderReply)
Q_DECLARE_METATYPE(viewer::engine::PageInfoReply)
Q_DECLARE_METATYPE(viewer::engine::PageTextReply)
Q_DECLARE_METATYPE(viewer::engine::OutlineReply)
Q_DECLARE_METATYPE(viewer::engine::SearchReply)
Q_DECLARE_METATYPE(viewer::engine::ExtractPagesReply)
