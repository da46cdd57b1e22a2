#include "viewer/engine/path_resolver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace viewer::engine {

namespace {

bool entryExists(const QString &path) {
    // A dangling symbolic link still occupies the name; do not look past it.
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// The entry of folder named like name but for letter case, or an empty string.
QString findIgnoringCase(const QString &folder, const QString &name, bool foldersOnly) {
    QDir::Filters filters = QDir::NoDotAndDotDot | QDir::Hidden | QDir::System;
    filters |= foldersOnly ? QDir::Dirs : QDir::AllEntries;
    const QStringList entries = QDir(folder).entryList(filters, QDir::Name);
    for (const QString &entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return entry;
    }
    return {};
}

// The existing path that matches path component by component, or empty.
QString matchPath(const QString &path) {
    if (entryExists(path))
        return path;
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (entryExists(absolute))
        return absolute;

    const QStringList parts = absolute.split(u'/', Qt::SkipEmptyParts);
    QString current = u"/"_s;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const bool last = i == parts.size() - 1;
        QString next = current.endsWith(u'/') ? current + parts[i] : current + u'/' + parts[i];
        if (!entryExists(next) || (!last && !QFileInfo(next).isDir())) {
            const QString match = findIgnoringCase(current, parts[i], !last);
            if (match.isEmpty())
                return {};
            next = current.endsWith(u'/') ? current + match : current + u'/' + match;
        }
        current = next;
    }
    return current;
}

} // namespace

ResolvedPath resolveDocumentPath(const QString &path) {
    ResolvedPath result;
    if (path.isEmpty()) {
        result.error = {ErrorKind::NotFound, u"empty path"_s};
        return result;
    }
    result.path = matchPath(path);
    if (result.path.isEmpty()) {
        result.error = {ErrorKind::NotFound, u"no such file"_s};
        return result;
    }
    const QFileInfo info(result.path);
    if (info.isDir()) {
        result.error = {ErrorKind::IsFolder, u"a folder"_s};
        return result;
    }
    if (!info.exists()) {
        // Not there, or never reached through the links that lead to it.
        struct stat status {};
        const bool loop =
            ::stat(QFile::encodeName(result.path).constData(), &status) != 0 && errno == ELOOP;
        result.error = loop ? Error{ErrorKind::LinkLoop, u"symbolic link loop"_s}
                            : Error{ErrorKind::NotFound, u"dangling link"_s};
        return result;
    }
    if (!info.isFile()) {
        // A pipe or a device would block the reader or never end.
        result.error = {ErrorKind::Damaged, u"not a regular file"_s};
        return result;
    }
    // Not blocking, and checked again on the descriptor: the entry may have
    // been swapped for a pipe or a folder since it was looked at.
    const QByteArray name = QFile::encodeName(result.path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        const int error = errno;
        const QString why = QString::fromLocal8Bit(std::strerror(error));
        if (error == EACCES || error == EPERM)
            result.error = {ErrorKind::NoPermission, why};
        else if (error == EISDIR)
            result.error = {ErrorKind::IsFolder, why};
        else if (error == ELOOP)
            result.error = {ErrorKind::LinkLoop, why};
        else
            result.error = {ErrorKind::NotFound, why};
        return result;
    }
    FileHandle file(fd);
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        result.error = {ErrorKind::NotFound, QString::fromLocal8Bit(std::strerror(errno))};
    } else if (S_ISDIR(status.st_mode)) {
        result.error = {ErrorKind::IsFolder, u"a folder"_s};
    } else if (!S_ISREG(status.st_mode)) {
        result.error = {ErrorKind::Damaged, u"not a regular file"_s};
    } else {
        // Reads block as they would have.
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        result.file = std::move(file);
    }
    return result;
}

} // namespace viewer::engine
