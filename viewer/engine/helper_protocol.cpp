// SPDX-License-Identifier: AGPL-3.0-or-later
#include "viewer/engine/helper_protocol.h"

#include "viewer/engine/image_arena.h"

#include <QIODevice>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace viewer::engine::helper {

namespace {

// Sent as raw bytes in host order, since both ends of a Unix socket are on the same machine.
// Channel::queue() writes it in front of the payload and Channel::next() copies it back out.
struct Header {
    quint32 size;  // of the payload
    quint16 type;  // FrameType
    quint16 count; // descriptors sent with the frame: 0 or 1
};
// The fields, 4 + 2 + 2 bytes, must leave no padding: both sides take sizeof(Header) as the
// distance from a frame's start to its payload.
static_assert(sizeof(Header) == 8);

// Descriptors one read may bring; the kernel hands over those of one write
// at a time, and a frame has at most one.
constexpr int maxReceivedFds = 8;
// 64 KiB for one recvmsg(). Channel::next() also measures by it how much consumed input may pile
// up before it is cut off.
constexpr qsizetype readChunk = qsizetype(64) << 10;

// The queue may hold -1 where a descriptor was lost on arrival; close() merely fails on that.
void closeAll(std::deque<int> *fds) {
    for (int fd : *fds)
        ::close(fd);
    fds->clear();
}

} // namespace

// Pins the stream's format, so that both sides read and write Qt types alike whatever Qt each runs
// with. A payload must be decoded with a stream prepared here too.
void prepare(QDataStream &stream) {
    stream.setVersion(QDataStream::Qt_6_0);
}

QByteArray encode(const std::function<void(QDataStream &)> &write) {
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    prepare(stream);
    write(stream);
    return bytes;
}

// --- Channel ---------------------------------------------------------------

Channel::Channel(int fd)
    : fd_(fd) {}

// Descriptors still waiting to be sent and those received but not claimed by a frame belong to the
// channel. One handed out by next() is no longer here and stays open.
Channel::~Channel() {
    for (const Attachment &a : attachments_)
        ::close(a.fd);
    closeAll(&received_);
    if (fd_ >= 0)
        ::close(fd_);
}

void Channel::queue(FrameType type, const QByteArray &payload, int attachedFd) {
    // All is sent, so no attachment is left either: each one's offset lies before the end of out_,
    // and flush() drops it when its frame's first byte goes.
    if (outOffset_ == out_.size()) {
        out_.clear();
        outOffset_ = 0;
    } else if (outOffset_ > (qsizetype(1) << 20)) {
        // More than 1 MiB already sent is cut off the front. Offsets of waiting attachments count
        // from the start of out_, so they move by the same amount: with 1,500,000 bytes sent, a
        // frame at 1,600,000 is now at 100,000. Without this a descriptor would go out with the
        // wrong frame.
        out_.remove(0, outOffset_);
        for (Attachment &a : attachments_)
            a.offset -= outOffset_;
        outOffset_ = 0;
    }
    const Header header{quint32(payload.size()), quint16(type), quint16(attachedFd >= 0 ? 1 : 0)};
    // Recorded before the header is appended, while out_.size() is still the position of this
    // frame's first byte.
    if (attachedFd >= 0)
        attachments_.push_back({out_.size(), attachedFd});
    out_.append(reinterpret_cast<const char *>(&header), sizeof header);
    out_.append(payload);
}

// Returns true both when all is written and when the socket is full; hasPendingOutput() tells the
// two apart. After a full socket it must be called again once the socket is writable.
bool Channel::flush() {
    while (outOffset_ < out_.size()) {
        // True just when the next byte to write is the first of a frame with a descriptor. After a
        // partial write outOffset_ is past that byte, so the descriptor is not sent twice.
        const bool attach = !attachments_.empty() && attachments_.front().offset == outOffset_;
        // A write carries at most one descriptor, at its first byte, so each
        // one arrives with the frame it belongs to.
        qsizetype end = out_.size();
        // The write stops short of the next attachment. With a plain frame at 0 to 20 and one with
        // a descriptor at 20, the first write covers 20 bytes and the second starts at 20 with the
        // descriptor.
        for (const Attachment &a : attachments_) {
            if (a.offset > outOffset_) {
                end = a.offset;
                break;
            }
        }
        iovec iov{out_.data() + outOffset_, std::size_t(end - outOffset_)};
        msghdr message{};
        message.msg_iov = &iov;
        message.msg_iovlen = 1;
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
        if (attach) {
            message.msg_control = control;
            message.msg_controllen = sizeof control;
            cmsghdr *c = CMSG_FIRSTHDR(&message);
            c->cmsg_level = SOL_SOCKET;
            c->cmsg_type = SCM_RIGHTS;
            c->cmsg_len = CMSG_LEN(sizeof(int));
            std::memcpy(CMSG_DATA(c), &attachments_.front().fd, sizeof(int));
        }
        // MSG_NOSIGNAL turns a vanished peer into an EPIPE error instead of a SIGPIPE that would
        // end the process. MSG_DONTWAIT keeps the call from blocking whatever mode the socket is
        // in.
        const ssize_t n = ::sendmsg(fd_, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno == EAGAIN || errno == EWOULDBLOCK;
        }
        // Even a partial write has carried the descriptor, as it goes with the first byte. The
        // kernel holds its own reference by then, so this copy can be closed.
        if (attach) {
            ::close(attachments_.front().fd);
            attachments_.pop_front();
        }
        outOffset_ += n;
    }
    out_.clear();
    outOffset_ = 0;
    return true;
}

// The budget is checked between reads, so a call may go past it by less than one chunk. Whatever
// was read is kept in in_ for next(), also when false is returned.
bool Channel::receive(std::size_t budget) {
    std::size_t read = 0;
    while (read < budget) {
        const qsizetype old = in_.size();
        // Grown by a whole chunk to read straight into the buffer, then cut back to what came, or
        // to the old size on an error. Otherwise next() would take unfilled bytes for frames.
        in_.resize(old + readChunk);
        iovec iov{in_.data() + old, std::size_t(readChunk)};
        msghdr message{};
        message.msg_iov = &iov;
        message.msg_iovlen = 1;
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * maxReceivedFds)];
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t n = ::recvmsg(fd_, &message, MSG_CMSG_CLOEXEC | MSG_DONTWAIT);
        if (n < 0) {
            in_.resize(old);
            if (errno == EINTR)
                continue;
            return errno == EAGAIN || errno == EWOULDBLOCK;
        }
        in_.resize(old + n);
        for (cmsghdr *c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS)
                continue;
            // The control message's length includes its header: one descriptor gives CMSG_LEN(4) -
            // CMSG_LEN(0) = 4 bytes, hence a count of 1.
            const std::size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            for (std::size_t i = 0; i < count; ++i) {
                int fd = -1;
                std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof(int));
                // Kept in order of arrival, which is the order of the frames they belong to;
                // next() relies on that to pair them without any identifier.
                received_.push_back(fd);
            }
        }
        // Descriptors lost to a full buffer leave a frame without its own.
        if (message.msg_flags & MSG_CTRUNC)
            received_.push_back(-1);
        if (n == 0)
            return false;
        read += std::size_t(n);
    }
    return true;
}

// On a broken frame nothing is consumed, so the stream cannot be resumed past it; the caller has
// to check *broken whenever false comes back.
bool Channel::next(Frame *frame, bool *broken) {
    if (in_.size() - inOffset_ < qsizetype(sizeof(Header)))
        return false;
    Header header;
    // Copied out rather than cast in place, because a frame can start at any byte of in_ and the
    // header would then be misaligned.
    std::memcpy(&header, in_.constData() + inOffset_, sizeof header);
    if (header.size > maxFrameBytes || header.count > 1) {
        *broken = true;
        return false;
    }
    // Checked before a descriptor is claimed: an incomplete frame must leave received_ as it is,
    // since it will be looked at again after the next read.
    if (in_.size() - inOffset_ < qsizetype(sizeof header) + qsizetype(header.size))
        return false;
    frame->fd = -1;
    if (header.count == 1) {
        if (received_.empty() || received_.front() < 0) {
            *broken = true;
            return false;
        }
        frame->fd = received_.front();
        received_.pop_front();
    }
    frame->type = FrameType(header.type);
    frame->payload = in_.mid(inOffset_ + qsizetype(sizeof header), header.size);
    inOffset_ += qsizetype(sizeof header) + qsizetype(header.size);
    if (inOffset_ == in_.size()) {
        in_.clear();
        // Past 1 MiB of consumed input the front is cut off. Doing so after each frame would move
        // the remaining bytes again and again when many small frames arrive together.
        inOffset_ = 0;
    } else if (inOffset_ > readChunk * 16) {
        in_.remove(0, inOffset_);
        inOffset_ = 0;
    }
    return true;
}

// --- ImageBuffers ----------------------------------------------------------

struct ImageBuffers::Buffer {
    // Keeps the ImageBuffers alive while one of its images exists, so release() can still reach
    // its mutex and list.
    std::shared_ptr<ImageBuffers> owner;
    void *data = nullptr;
    std::size_t length = 0;
};

std::shared_ptr<ImageBuffers> ImageBuffers::create(std::size_t maxBytes, int keep, int keepFor) {
    return std::shared_ptr<ImageBuffers>(new ImageBuffers(maxBytes, keep, keepFor));
}

ImageBuffers::~ImageBuffers() {
    drop();
}

QImage ImageBuffers::allocate(int width, int height) {
    const std::size_t bytes = imageBytes(width, height, maxBytes_);
    if (bytes == 0)
        return {};
    auto buffer = std::make_unique<Buffer>(Buffer{shared_from_this(), nullptr, 0});
    std::vector<Kept> stale;
    {
        const std::lock_guard lock(mutex_);
        ++images_;
        // Those no page has wanted for a while go; of the others, the
        // smallest that holds the page is taken.
        const auto old = std::stable_partition(kept_.begin(), kept_.end(), [this](const Kept &k) {
            // With keepFor_ 32, a buffer that came back at count 10 is still kept at count 42 and
            // goes at 43.
            return images_ - k.since <= keepFor_;
        });
        // Taken out here but unmapped after the lock is let go, so other threads do not wait for
        // munmap(). stable_partition() leaves the stale entries intact behind old, which makes
        // this copy valid.
        stale.assign(old, kept_.end());
        kept_.erase(old, kept_.end());
        auto best = kept_.end();
        for (auto it = kept_.begin(); it != kept_.end(); ++it) {
            if (it->length >= bytes && (best == kept_.end() || it->length < best->length))
                best = it;
        }
        if (best != kept_.end()) {
            buffer->data = best->data;
            buffer->length = best->length;
            kept_.erase(best);
        }
    }
    for (const Kept &k : stale)
        ::munmap(k.data, k.length);
    if (!buffer->data) {
        const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
        // Rounded up to whole pages: with pages of 4096, 20000 bytes become 20480. The rounded
        // length is the one recorded, so a slightly larger image may fit the buffer later.
        const std::size_t length = (bytes + page - 1) / page * page;
        void *data =
            ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (data == MAP_FAILED)
            return {};
        buffer->data = data;
        buffer->length = length;
    }
    uchar *data = static_cast<uchar *>(buffer->data);
    return imageOver(data, width, height, &ImageBuffers::release, buffer.release());
}

void ImageBuffers::release(void *buffer) {
    const std::unique_ptr<Buffer> b(static_cast<Buffer *>(buffer));
    ImageBuffers &self = *b->owner;
    Kept unused{b->data, b->length, 0};
    {
        // Kept in place of the smallest one when there is no room: pages
        // of the same size follow one another.
        const std::lock_guard lock(self.mutex_);
        // Counted from its return, not from its making, so a buffer in steady use does not grow
        // stale.
        unused.since = self.images_;
        if (int(self.kept_.size()) < self.keep_) {
            self.kept_.push_back(unused);
            // Cleared so that the munmap() at the end does not free what has just been kept. With
            // keep_ 0 neither branch applies and the buffer is unmapped.
            unused = {};
        } else if (!self.kept_.empty()) {
            const auto smallest =
                std::min_element(self.kept_.begin(), self.kept_.end(),
                                 [](const Kept &a, const Kept &c) { return a.length < c.length; });
            // The larger buffer stays and the smaller one ends up in unused, to be unmapped below.
            // On a tie the kept one stays.
            if (smallest->length < unused.length)
                std::swap(*smallest, unused);
        }
    }
    if (unused.data)
        ::munmap(unused.data, unused.length);
}

void ImageBuffers::drop() {
    std::vector<Kept> kept;
    {
        const std::lock_guard lock(mutex_);
        // Emptied under the lock and unmapped outside it. Buffers under images still alive are not
        // in the list; they come back through release().
        kept.swap(kept_);
    }
    for (const Kept &k : kept)
        ::munmap(k.data, k.length);
}

int ImageBuffers::keptCount() {
    const std::lock_guard lock(mutex_);
    return int(kept_.size());
}

// --- SharedImages ----------------------------------------------------------

struct SharedImages::Mapping {
    std::shared_ptr<SharedImages> owner;
    void *data = nullptr;
    std::size_t length = 0;
    int fd = -1;
};

std::shared_ptr<SharedImages> SharedImages::create(std::size_t maxBytes) {
    return std::shared_ptr<SharedImages>(new SharedImages(maxBytes));
}

void SharedImages::release(void *mapping) {
    const std::unique_ptr<Mapping> m(static_cast<Mapping *>(mapping));
    ::munmap(m->data, m->length);
    {
        const std::lock_guard lock(m->owner->mutex_);
        m->owner->fds_.erase(static_cast<const uchar *>(m->data));
    }
    ::close(m->fd);
}

namespace {

// A sealed memfd of length bytes mapped for writing; nullptr when there is
// no room.
void *newMemfd(std::size_t length, int *fd) {
    *fd = ::memfd_create("lexaria-page", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (*fd < 0)
        return nullptr;
    // Sealed before it is shared: the viewer reads it without fearing that
    // it shrinks under its mapping.
    if (::ftruncate(*fd, off_t(length)) != 0 ||
        ::fcntl(*fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0) {
        ::close(*fd);
        return nullptr;
    }
    // Populated at once: cheaper than a fault per page as the engine draws.
    void *data = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, *fd, 0);
    if (data == MAP_FAILED) {
        ::close(*fd);
        return nullptr;
    }
    return data;
}

} // namespace

QImage SharedImages::allocate(int width, int height) {
    const std::size_t length = imageBytes(width, height, maxBytes_);
    if (length == 0)
        return {};
    int fd = -1;
    void *data = newMemfd(length, &fd);
    if (!data)
        return {};
    auto mapping = std::make_unique<Mapping>(Mapping{shared_from_this(), data, length, fd});
    {
        const std::lock_guard lock(mutex_);
        // Keyed by the address of the first pixel, which is how descriptorOf() recognises an
        // image. A copy that has detached has other pixels and is not found.
        fds_[static_cast<const uchar *>(data)] = fd;
    }
    return imageOver(static_cast<uchar *>(data), width, height, &SharedImages::release,
                     mapping.release());
}

int SharedImages::descriptorOf(const QImage &image) {
    const std::lock_guard lock(mutex_);
    const auto it = fds_.find(image.constBits());
    if (it == fds_.end())
        return -1;
    // Duplicated with the lock held: release() removes the entry under the same lock before it
    // closes the descriptor, so the one found here is still open.
    return ::fcntl(it->second, F_DUPFD_CLOEXEC, 0);
}

int SharedImages::copyToMemfd(const QImage &image) {
    const QImage source = image.format() == QImage::Format_ARGB32_Premultiplied
                              ? image
                              : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Rows are packed without padding at 4 bytes a pixel: an image of 100 × 50 has rows of 400
    // bytes and takes 20000 in all.
    const std::size_t row = std::size_t(source.width()) * 4;
    const std::size_t length = row * std::size_t(source.height());
    if (length == 0)
        return -1;
    const int fd = ::memfd_create("lexaria-page", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0)
        return -1;
    // Written rather than mapped: mapping and unmapping in a process whose
    // workers all draw takes the process's address-space lock and stops
    // every other worker to flush their address caches, page after page.
    bool written = ::ftruncate(fd, off_t(length)) == 0;
    const auto put = [fd](const void *data, std::size_t bytes, off_t at) {
        for (std::size_t done = 0; done < bytes;) {
            // A write may take less than asked; the loop goes on from done. The explicit position
            // leaves the descriptor's file offset alone.
            const ssize_t n = ::pwrite(fd, static_cast<const char *>(data) + done, bytes - done,
                                       at + off_t(done));
            if (n <= 0 && errno != EINTR)
                return false;
            done += n > 0 ? std::size_t(n) : 0;
        }
        return true;
    };
    if (written && std::size_t(source.bytesPerLine()) == row) {
        written = put(source.constBits(), length, 0);
    } else {
        for (int y = 0; written && y < source.height(); ++y)
            written = put(source.constScanLine(y), row, off_t(row * std::size_t(y)));
    }
    // Sealed before it is shared, as allocate() does.
    if (!written || ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// --- the viewer's side -----------------------------------------------------

namespace {

struct ViewMapping {
    void *data = nullptr;
    std::size_t length = 0;
};

void unmapView(void *info) {
    const std::unique_ptr<ViewMapping> m(static_cast<ViewMapping *>(info));
    ::munmap(m->data, m->length);
}

} // namespace

QImage mapSharedImage(int fd, int width, int height, std::size_t maxBytes, QString *why) {
    struct Closer {
        int fd;
        // Runs on each way out, success included: the mapping holds its own reference to the
        // memory and does not need the descriptor.
        ~Closer() { ::close(fd); }
    } closer{fd};
    const std::size_t length = imageBytes(width, height, maxBytes);
    if (length == 0) {
        *why = u"image of %1 × %2 refused"_s.arg(width).arg(height);
        return {};
    }
    const int seals = ::fcntl(fd, F_GET_SEALS);
    struct stat info {};
    // Without the shrink seal the other process could cut the file after this check, and reading a
    // mapped page past its end raises SIGBUS.
    if (seals < 0 || !(seals & F_SEAL_SHRINK) || ::fstat(fd, &info) != 0 ||
        std::size_t(info.st_size) < length) {
        *why = u"image memory not sealed or too small"_s;
        return {};
    }
    // Read-only, so that nothing done here reaches the helper (a change to
    // the image copies it first), and populated at once, as the image is
    // read whole right away: populating a writable private mapping would
    // copy it page by page.
    void *data = ::mmap(nullptr, length, PROT_READ, MAP_SHARED | MAP_POPULATE, fd, 0);
    if (data == MAP_FAILED) {
        *why = u"cannot map the image: %1"_s.arg(QString::fromLocal8Bit(std::strerror(errno)));
        return {};
    }
    auto mapping = std::make_unique<ViewMapping>(ViewMapping{data, length});
    QImage image =
        imageOver(static_cast<const uchar *>(data), width, height, &unmapView, mapping.release());
    if (image.isNull())
        *why = u"cannot make the image"_s;
    return image;
}

} // namespace viewer::engine::helper
