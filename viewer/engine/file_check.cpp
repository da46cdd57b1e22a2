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

} // namespace viewer::engine
