// SPDX-License-Identifier: AGPL-3.0-or-later
#include "viewer/engine/image_arena.h"

#include <cerrno>
#include <cstring>
#include <iterator>
#include <utility>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace viewer::engine::helper {

namespace {

// Set by ImageArena::create() and all demanded by ArenaSlots::adopt(). F_SEAL_SEAL blocks further
// seals, such as one against writing, which the helper's writable mapping could not live with.
constexpr int arenaSeals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL;

// Parts start on a page of memory, so that a freed one is given back whole.
quint64 pageSize() {
    const long size = ::sysconf(_SC_PAGESIZE);
    return size > 0 ? quint64(size) : 4096;
}

// Up to the next multiple of unit: 5000 with pages of 4096 gives (5000 + 4095) / 4096 = 2 pages,
// 8192. Exact multiples and 0 stay as they are.
quint64 roundUp(quint64 bytes, quint64 unit) {
    return (bytes + unit - 1) / unit * unit;
}

} // namespace

// --- ImageArena --------------------------------------------------------------

struct ImageArena::Held {
    // Keeps the arena and its mapping alive as long as an image over it exists, even when the
    // owner has let go of it.
    std::shared_ptr<ImageArena> arena;
    quint64 offset = 0;
};

std::shared_ptr<ImageArena> ImageArena::create(std::size_t bytes) {
    bytes = std::size_t(roundUp(bytes, pageSize()));
    if (bytes == 0)
        return nullptr;
    const int fd = ::memfd_create("lexaria-pages", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0)
        return nullptr;
    // Sealed before it is shared: the helper can neither shrink it under our
    // mapping nor make it grow.
    if (::ftruncate(fd, off_t(bytes)) != 0 || ::fcntl(fd, F_ADD_SEALS, arenaSeals) != 0) {
        ::close(fd);
        return nullptr;
    }
    // Read-only: what is read here never reaches the helper, and a change to
    // an image copies it first. Its pages come in as images are painted.
    void *data = ::mmap(nullptr, bytes, PROT_READ, MAP_SHARED, fd, 0);
    if (data == MAP_FAILED) {
        ::close(fd);
        return nullptr;
    }
    return std::shared_ptr<ImageArena>(new ImageArena(fd, static_cast<const uchar *>(data), bytes));
}

ImageArena::ImageArena(int fd, const uchar *data, std::size_t size)
    : fd_(fd)
    , data_(data)
    , size_(size) {}

ImageArena::~ImageArena() {
    ::munmap(const_cast<uchar *>(data_), size_);
    ::close(fd_);
}

// The caller owns the duplicate, so it can be handed to Channel::queue(), which closes it once
// sent; the arena's own stays open.
int ImageArena::duplicateDescriptor() const {
    return ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
}

QImage ImageArena::image(quint64 offset, int width, int height, std::size_t maxBytes,
                         QString *why) {
    const quint64 length = imageBytes(width, height, maxBytes);
    if (length == 0) {
        *why = u"image of %1 × %2 refused"_s.arg(width).arg(height);
        return {};
    }
    // Compared by subtraction, since offset + length could wrap around for a huge offset. In an
    // arena of 8192, offset 4096 with length 4096 just fits, and one byte more is refused.
    if (offset >= size_ || length > size_ - offset) {
        *why = u"image outside the shared memory"_s;
        return {};
    }
    auto held = std::make_unique<Held>(Held{shared_from_this(), offset});
    {
        const std::lock_guard lock(mutex_);
        // An image still shown cannot be drawn over.
        const auto next = inUse_.lower_bound(offset);
        // The parts in use do not overlap one another, so looking at the neighbours on either side
        // is enough. With 4096 to 8192 in use, an image at 6000 is refused, while one of 4096
        // bytes at 0 ends where the other begins and passes.
        const bool overlaps =
            (next != inUse_.end() && next->first < offset + length) ||
            (next != inUse_.begin() && std::prev(next)->first + std::prev(next)->second > offset);
        if (overlaps) {
            *why = u"image over another one in use"_s;
            return {};
        }
        inUse_.emplace(offset, length);
    }
    QImage image = imageOver(data_ + offset, width, height, &ImageArena::release, held.release());
    if (image.isNull())
        *why = u"cannot make the image"_s;
    return image;
}

// Runs on whichever thread drops the last copy of the image. The handler is called with the mutex
// held, so it must not call back into the arena, takeReleased() included, but just arrange for
// that to happen later.
void ImageArena::release(void *info) {
    const std::unique_ptr<Held> held(static_cast<Held *>(info));
    ImageArena &arena = *held->arena;
    // Declared after held, so it is unlocked first: held may be the last reference to the arena
    // and destroy the mutex with it.
    const std::lock_guard lock(arena.mutex_);
    arena.inUse_.erase(held->offset);
    arena.released_.append(held->offset);
    // The first of a batch: the owner collects them all in one go.
    if (arena.released_.size() == 1 && arena.onReleased_)
        arena.onReleased_();
}

// Waits for a release() in progress, so once this returns the previous handler is neither running
// nor called again.
void ImageArena::setReleaseHandler(std::function<void()> handler) {
    const std::lock_guard lock(mutex_);
    onReleased_ = std::move(handler);
}

QList<quint64> ImageArena::takeReleased() {
    const std::lock_guard lock(mutex_);
    // Emptying the list also rearms the handler: the next release makes its size 1 again and so
    // notifies anew.
    return std::exchange(released_, {});
}

int ImageArena::imagesInUse() const {
    const std::lock_guard lock(mutex_);
    return int(inUse_.size());
}

// --- ArenaSlots --------------------------------------------------------------

std::unique_ptr<ArenaSlots> ArenaSlots::adopt(int fd, quint64 size) {
    // Takes over fd: closed here on failure, otherwise by the destructor. The size must match the
    // file's exactly and be whole pages, as place() hands out page-sized parts up to the end.
    struct stat info {};
    const int seals = ::fcntl(fd, F_GET_SEALS);
    if (seals < 0 || (seals & arenaSeals) != arenaSeals || ::fstat(fd, &info) != 0 ||
        quint64(info.st_size) != size || size == 0 || size % pageSize() != 0) {
        ::close(fd);
        return nullptr;
    }
    void *data = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (data == MAP_FAILED) {
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<ArenaSlots>(
        new ArenaSlots(fd, static_cast<uchar *>(data), std::size_t(size)));
}

ArenaSlots::ArenaSlots(int fd, uchar *data, std::size_t size)
    : fd_(fd)
    , data_(data)
    , size_(size) {
    // All of it starts as one free part. From then on free_ and placed_ together cover the arena
    // without overlap, and no two free parts touch, as release() merges them.
    free_.emplace(0, size);
}

ArenaSlots::~ArenaSlots() {
    ::munmap(data_, size_);
    ::close(fd_);
}

qint64 ArenaSlots::place(const QImage &image) {
    // Rows are copied as 4 bytes a pixel with no conversion, so other depths are turned down. The
    // caller also gets -1 when no part is large enough.
    if (image.isNull() || image.depth() != 32)
        return -1;
    const quint64 row = quint64(image.width()) * 4;
    // An image of 100 × 50 needs 20000 bytes and takes 20480 with pages of 4096. Rounding each
    // part keeps the offsets page-aligned, which madvise() in giveBack() requires.
    const quint64 length = roundUp(row * quint64(image.height()), pageSize());
    quint64 offset = 0;
    {
        // The lowest part that fits, so that the memory in use stays compact
        // and the pages already there are used again.
        const std::lock_guard lock(mutex_);
        auto it = free_.begin();
        while (it != free_.end() && it->second < length)
            ++it;
        if (it == free_.end())
            return -1;
        offset = it->first;
        const quint64 left = it->second - length;
        free_.erase(it);
        if (left > 0)
            free_.emplace(offset + length, left);
        placed_.emplace(offset, length);
        bytesInUse_ += length;
    }
    // Copied without the lock, so that several threads can fill their parts at once. The part is
    // already out of free_, and its offset is not known to the caller until the copy is done.
    uchar *to = data_ + offset;
    if (quint64(image.bytesPerLine()) == row) {
        std::memcpy(to, image.constBits(), row * quint64(image.height()));
    } else {
        for (int y = 0; y < image.height(); ++y)
            std::memcpy(to + row * quint64(y), image.constScanLine(y), row);
    }
    return qint64(offset);
}

void ArenaSlots::release(quint64 offset) {
    const std::lock_guard lock(mutex_);
    const auto placed = placed_.find(offset);
    // An offset not in use, such as one released twice in a row, changes nothing.
    if (placed == placed_.end())
        return;
    const quint64 end = offset + placed->second;
    quint64 start = offset;
    quint64 length = placed->second;
    placed_.erase(placed);
    bytesInUse_ -= length;
    // The part itself is noted, before merging widens start and length, so giveBack() does not go
    // over neighbours again.
    freedSinceGiveBack_.emplace_back(start, length);
    // Merged with the free parts on either side.
    auto next = free_.lower_bound(start);
    if (next != free_.begin()) {
        // With 0 to 4096 and 8192 to 12288 free, releasing 4096 to 8192 joins all three into one
        // part of 12288. Erasing before leaves next valid, as map iterators survive the removal of
        // others.
        const auto before = std::prev(next);
        if (before->first + before->second == start) {
            start = before->first;
            length += before->second;
            free_.erase(before);
        }
    }
    if (next != free_.end() && next->first == end) {
        length += next->second;
        free_.erase(next);
    }
    free_.emplace(start, length);
}

// Needs the mutex held. One part is enough to look at, the last starting at or before offset,
// because touching free parts have been merged.
bool ArenaSlots::isFree(quint64 offset, quint64 length) const {
    auto it = free_.upper_bound(offset);
    if (it == free_.begin())
        return false;
    --it;
    return it->first <= offset && it->first + it->second >= offset + length;
}

// Holds the lock throughout: otherwise place() could hand out a part between the check and the
// madvise(), which would wipe the new image. MADV_REMOVE frees the memory behind the pages, and
// they read as zeros until written again.
void ArenaSlots::giveBack() {
    const std::lock_guard lock(mutex_);
    for (const auto &[offset, length] : freedSinceGiveBack_) {
        // A part placed again meanwhile is given back when it is freed again.
        if (isFree(offset, length))
            ::madvise(data_ + offset, length, MADV_REMOVE);
    }
    freedSinceGiveBack_.clear();
}

// Counts whole pages, as place() rounds, not the bytes of the pixels alone.
std::size_t ArenaSlots::bytesInUse() const {
    const std::lock_guard lock(mutex_);
    return bytesInUse_;
}

} // namespace viewer::engine::helper
