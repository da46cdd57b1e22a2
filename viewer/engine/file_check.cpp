// SPDX-License-Identifier: AGPL-3.0-or-later
#include "viewer/engine/file_check.h"

#include <QByteArray>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace viewer::engine {

Error checkFileShape(int fd) {
    struct stat info {};
    // What cannot be examined or is not a regular file passes without an error, as does anything
    // up to 256 MiB.
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_size <= largestHeaderlessBytes)
        return {};
    // What the file holds at offset, as far as it can be read.
    const auto read = [fd](qint64 offset, qint64 size) {
        QByteArray bytes(size, '\0');
        const ssize_t got = ::pread(fd, bytes.data(), size_t(bytes.size()), offset);
        // A null array means the read failed, and both checks below let that pass; a short read
        // keeps just the bytes that came.
        bytes.truncate(got < 0 ? 0 : got);
        return got < 0 ? QByteArray() : bytes;
    };
    const QByteArray start = read(0, headerBytes);
    if (!start.isNull() && !start.contains("%PDF-"))
        return {ErrorKind::TooLarge,
                u"%1 bytes, not starting as a PDF does"_s.arg(qint64(info.st_size))};
    // Up to 2 GiB the header is enough: a 1 GiB file with one passes without its end being read.
    if (info.st_size <= largestDocumentBytes)
        return {};
    // The size is above 2 GiB here, so the offset cannot be negative.
    const QByteArray end = read(info.st_size - documentEndBytes, documentEndBytes);
    if (end.isNull() || end.contains("startxref") || end.contains("%%EOF"))
        return {};
    return {ErrorKind::TooLarge, u"%1 bytes, not ending as a PDF does"_s.arg(qint64(info.st_size))};
}

// The change time also reveals a rewrite after which the modification time was set back.
bool FileState::operator==(const FileState &other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           modifiedNs == other.modifiedNs && changedNs == other.changedNs;
}

FileState fileState(int fd) {
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0)
        return {};
    // Widened to qint64 before multiplying, so the product cannot overflow a narrower time_t.
    const auto ns = [](const timespec &t) { return qint64(t.tv_sec) * 1000000000 + t.tv_nsec; };
    return {quint64(info.st_dev), quint64(info.st_ino), qint64(info.st_size), ns(info.st_mtim),
            ns(info.st_ctim)};
}

} // namespace viewer::engine
