// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// Page images in one shared memory region that lives as long as the helper:
// the viewer makes a sealed memfd of a fixed size and maps it read-only; the
// helper maps it for writing, copies each page it draws into a free part and
// names that part in its reply; the viewer gives the part back once its image
// is gone. Mapping, filling and freeing a memfd for every page cost the
// viewer's thread more than drawing the page on screen; here the memory is
// mapped once, and its pages stay in place from one image to the next. What
// does not fit travels in a memfd of its own, as before. Only the engine's
// sources include this header.

#include <QImage>
#include <QList>
#include <QString>

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace viewer::engine::helper {

// The bytes of an image of that size, rows width * 4 bytes apart; 0 when it
// is empty or larger than maxBytes.
inline std::size_t imageBytes(int width, int height, std::size_t maxBytes) {
    if (width <= 0 || height <= 0 || std::size_t(width) * std::size_t(height) > maxBytes / 4)
        return 0;
    return std::size_t(width) * std::size_t(height) * 4;
}

// A premultiplied ARGB32 image over data, rows width * 4 bytes apart, that
// calls cleanup(info) once it is done with; null, cleanup called already, when
// no image can be made. Byte is const for memory that is only read.
template <typename Byte>
QImage imageOver(Byte *data, int width, int height, QImageCleanupFunction cleanup, void *info) {
    QImage image(data, width, height, qsizetype(width) * 4, QImage::Format_ARGB32_Premultiplied,
                 cleanup, info);
    if (image.isNull())
        cleanup(info);
    return image;
}

// The viewer's side: the memfd, its mapping, and the parts in use by images.
class ImageArena : public std::enable_shared_from_this<ImageArena> {
public:
    // Null when the system has no room for it.
    static std::shared_ptr<ImageArena> create(std::size_t bytes);
    ~ImageArena();
    Q_DISABLE_COPY_MOVE(ImageArena)

    std::size_t size() const { return size_; }
    // A duplicate of the memfd for the helper (the caller closes it).
    int duplicateDescriptor() const;

    // The image the helper put at offset. The helper is not trusted: null,
    // with the reason in *why, when the part is out of bounds, larger than
    // maxBytes or overlaps an image still in use.
    QImage image(quint64 offset, int width, int height, std::size_t maxBytes, QString *why);

    // Called, from whatever thread lets the last copy of an image go, when
    // parts wait to be given back and none did before: the owner then sends
    // takeReleased() to the helper. Cleared by detach().
    void setReleaseHandler(std::function<void()> handler);
    void detach() { setReleaseHandler({}); }
    QList<quint64> takeReleased();
    int imagesInUse() const;

private:
    struct Held;
    ImageArena(int fd, const uchar *data, std::size_t size);
    static void release(void *held);

    const int fd_;
    const uchar *const data_;
    const std::size_t size_;
    mutable std::mutex mutex_;
    std::map<quint64, quint64> inUse_; // offset → length
    QList<quint64> released_;
    std::function<void()> onReleased_;
};

// The helper's side: the same memfd mapped for writing, and which parts are
// free. Thread-safe: the workers place their pages side by side.
class ArenaSlots {
public:
    // Takes fd over; null when it is not a sealed memfd of size bytes.
    static std::unique_ptr<ArenaSlots> adopt(int fd, quint64 size);
    ~ArenaSlots();
    Q_DISABLE_COPY_MOVE(ArenaSlots)

    // Copies image (32 bits a pixel) into a free part; its offset, or -1
    // when no part is large enough.
    qint64 place(const QImage &image);
    // The viewer is done with the part at offset; unknown offsets are ignored.
    void release(quint64 offset);
    // Returns the memory of the parts freed since the last call to the
    // system, in both processes.
    void giveBack();
    std::size_t bytesInUse() const;

private:
    ArenaSlots(int fd, uchar *data, std::size_t size);
    bool isFree(quint64 offset, quint64 length) const;

    const int fd_;
    uchar *const data_;
    const std::size_t size_;
    mutable std::mutex mutex_;
    std::map<quint64, quint64> free_;   // offset → length, neighbours merged
    std::map<quint64, quint64> placed_; // offset → length
    std::vector<std::pair<quint64, quint64>> freedSinceGiveBack_;
    std::size_t bytesInUse_ = 0;
};

} // namespace viewer::engine::helper
