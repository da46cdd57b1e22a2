// SPDX-License-Identifier: AGPL-3.0-or-later
#include "viewer/engine/file_check.h"

#include <QByteArray>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace viewer::engine {

Error checkFileEnd(int fd) {
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_size <= largestDocumentBytes)
        return {};
    QByteArray end(documentEndBytes, '\0');
    const ssize_t got = ::pread(fd, end.data(), size_t(end.size()), info.st_size - end.size());
    if (got < 0)
        return {};
    end.truncate(got);
    if (end.contains("startxref") || end.contains("%%EOF"))
        return {};
    return {ErrorKind::TooLarge, u"%1 bytes, not ending as a PDF does"_s.arg(qint64(info.st_size))};
}

bool FileState::operator==(const FileState &other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           modifiedNs == other.modifiedNs && changedNs == other.changedNs;
}

FileState fileState(int fd) {
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0)
        return {};
    const auto ns = [](const timespec &t) { return qint64(t.tv_sec) * 1000000000 + t.tv_nsec; };
    return {quint64(info.st_dev), quint64(info.st_ino), qint64(info.st_size), ns(info.st_mtim),
            ns(info.st_ctim)};
}

} // namespace viewer::engine
