// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// What the viewer and its engine helper (lexaria-engine) say to each other
// over one Unix stream socket: frames of a small header and a QDataStream
// payload of the engine's own request and reply types. A page image does not
// cross in the frame: it is copied into the shared memory the viewer handed
// the helper at its start (image_arena.h), or, when that has no room, into a
// sealed memfd of its own, whose descriptor travels beside the frame
// (SCM_RIGHTS) and is mapped by the viewer. Only the engine's sources include
// this header.

#include "viewer/engine/engine_types.h"

#include <QByteArray>
#include <QDataStream>
#include <QImage>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace viewer::engine::helper {

// Bumped whenever a frame changes; the helper says it first.
constexpr quint32 protocolVersion = 6;
// No frame may be larger: past it the other side is taken as broken.
constexpr quint32 maxFrameBytes = quint32(256) << 20;

enum class FrameType : quint16 {
    // helper → viewer
    Hello = 1, // quint32 protocolVersion, qint64 pid
    Opened,    // OpenReply
    PageSizes, // PageSizesReply
    // RenderReply without its image, then bool has image, qint32 w, h, qint64
    // offset in the shared memory; the memfd beside when the offset is -1
    Rendered,
    PageInfo,  // PageInfoReply
    Outline,   // OutlineReply
    Search,    // SearchReply
    PageText,  // PageTextReply
    Extracted, // ExtractPagesReply
    // viewer → helper
    Open = 100, // OpenRequest
    Close,      // DocumentId
    RequestPageSizes,
    Render,
    Cancel, // DocumentId, RequestId
    RequestPageInfo,
    RequestOutline, // DocumentId
    RequestSearch,
    RequestPageText,
    RequestExtractPages, // ExtractPagesRequest; the output file's descriptor beside
    ImageArena,          // quint64 size; the shared memory's memfd beside
    ReleaseImages,       // QList<quint64>: offsets of images the viewer is done with
    OpenAhead,           // OpenRequest: path, first page's width; the file's descriptor beside
};

struct Frame {
    FrameType type{};
    QByteArray payload;
    int fd = -1; // owned by the frame's receiver
};

// A QDataStream set up the same way on both sides.
QByteArray encode(const std::function<void(QDataStream &)> &write);
void prepare(QDataStream &stream);

// One end of the socket, non-blocking. Frames are queued whole and written as
// the socket takes them; the descriptor of a frame goes with its first byte.
class Channel {
public:
    explicit Channel(int fd);
    ~Channel();
    Q_DISABLE_COPY_MOVE(Channel)

    int fd() const { return fd_; }

    // Takes ownership of attachedFd (-1 for none).
    void queue(FrameType type, const QByteArray &payload, int attachedFd = -1);
    bool hasPendingOutput() const { return outOffset_ < out_.size(); }
    // Writes what the socket takes now; false when the other end is gone.
    bool flush();
    // Reads what is there now, up to budget bytes; false at the end of the
    // stream or on an error (the frames read before it still come out).
    bool receive(std::size_t budget = std::size_t(4) << 20);
    // The next whole frame; false when none is complete yet. Sets *broken on a
    // frame that cannot be right (too large, a descriptor missing).
    bool next(Frame *frame, bool *broken);

private:
    struct Attachment {
        qsizetype offset; // of its frame's first byte in out_
        int fd;
    };

    int fd_ = -1;
    QByteArray out_;
    qsizetype outOffset_ = 0;
    std::deque<Attachment> attachments_;
    QByteArray in_;
    qsizetype inOffset_ = 0;
    std::deque<int> received_; // descriptors not yet claimed by a frame
};

// Page images in shared memory, on the helper's side: the allocator for the
// engine and, for a reply, the memfd holding an image it made.
class SharedImages : public std::enable_shared_from_this<SharedImages> {
public:
    static std::shared_ptr<SharedImages> create(std::size_t maxBytes);

    // An image whose pixels live in a new sealed memfd; null past maxBytes or
    // when the system has no room.
    QImage allocate(int width, int height);
    // A duplicate of the memfd holding image's pixels (the caller closes it);
    // -1 when the image was not made here, then copyToMemfd() does.
    int descriptorOf(const QImage &image);
    static int copyToMemfd(const QImage &image);

private:
    struct Mapping;
    explicit SharedImages(std::size_t maxBytes)
        : maxBytes_(maxBytes) {}
    static void release(void *mapping);

    const std::size_t maxBytes_;
    std::mutex mutex_;
    std::unordered_map<const uchar *, int> fds_;
};

// Page images drawn in the helper, each in a mapping of its own, a few of
// them kept for the next pages: drawing a page then neither maps memory
// afresh (which stops every other worker while the address space changes)
// nor leaves each worker's heap holding the last page it drew. As many are
// kept as pages were drawn at once lately.
class ImageBuffers : public std::enable_shared_from_this<ImageBuffers> {
public:
    // Images past maxBytes are refused; at most keep buffers are kept, none
    // of them longer than keepFor images drawn without it.
    static std::shared_ptr<ImageBuffers> create(std::size_t maxBytes, int keep, int keepFor = 32);
    ~ImageBuffers();

    // An image of its own or kept buffer; null past maxBytes or when the
    // system has no room.
    QImage allocate(int width, int height);
    // Gives back every kept buffer, once no page is being drawn for now.
    void drop();
    int keptCount();

private:
    struct Buffer;
    struct Kept {
        void *data = nullptr;
        std::size_t length = 0;
        std::uint64_t since = 0; // the count of images when it came back
    };
    ImageBuffers(std::size_t maxBytes, int keep, int keepFor)
        : maxBytes_(maxBytes)
        , keep_(keep)
        , keepFor_(std::uint64_t(keepFor)) {}
    static void release(void *buffer);

    const std::size_t maxBytes_;
    const int keep_;
    const std::uint64_t keepFor_;
    std::mutex mutex_;
    std::vector<Kept> kept_;
    std::uint64_t images_ = 0; // allocated so far
};

// On the viewer's side: maps the memfd fd (taken over and closed) as an image
// of width × height, after checking it is sealed against shrinking and large
// enough. Null, with the reason in *why, when it is not.
QImage mapSharedImage(int fd, int width, int height, std::size_t maxBytes, QString *why);

} // namespace viewer::engine::helper
