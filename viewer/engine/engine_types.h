#pragma once

// The requests the viewer sends to the document engine and the replies it gets
// back. They are plain data (paths, numbers, rectangles, images) so that the
// engine can live in another thread today and in a helper process later: each
// type has QDataStream operators for that.

#include <QImage>
#include <QList>
#include <QMetaType>
#include <QRect>
#include <QSizeF>
#include <QString>

class QDataStream;

namespace viewer::engine {

// Why a request failed. The first five describe a document that cannot be
// opened; the rest a page that cannot be drawn.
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
};

struct Error {
    ErrorKind kind = ErrorKind::None;
    QString message; // the engine's own words, for logs; not for the reader

    bool ok() const { return kind == ErrorKind::None; }
};

// Chosen by the client; a document id names one open request and everything
// asked of that document afterwards, until close().
using DocumentId = quint64;
using RequestId = quint64;

struct OpenRequest {
    DocumentId document = 0;
    QString path; // a local file; a missing name is matched ignoring letter case
};

struct OpenReply {
    DocumentId document = 0;
    Error error;
    QString path; // the file actually opened
    int pageCount = 0;
    QSizeF firstPageSize; // in points, as shown (rotation applied)
    QString title;        // from the document's metadata, may be empty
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

} // namespace viewer::engine

Q_DECLARE_METATYPE(viewer::engine::OpenReply)
Q_DECLARE_METATYPE(viewer::engine::PageSizesReply)
Q_DECLARE_METATYPE(viewer::engine::RenderReply)
