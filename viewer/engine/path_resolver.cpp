// SPDX-License-Identifier: AGPL-3.0-or-later
#include "viewer/engine/path_resolver.h"

#include "viewer/engine/file_names.h"

#include <QByteArrayList>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace viewer::engine {

namespace {

// Names are looked at and opened as the bytes they are, never through a
// conversion that could lose some.
using Name = QByteArray;

Name joined(const Name &folder, const Name &name) {
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

// 0 when the entry is there (a dangling symbolic link still occupies the
// name: do not look past it), else why not.
int lookUp(const Name &path) {
    struct stat info {};
    return ::lstat(path.constData(), &info) == 0 ? 0 : errno;
}

bool isFolder(const Name &path) {
    struct stat info {};
    return ::stat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The folder may not be looked into: the cause to report is permission,
// not a missing file.
bool refused(int error) {
    return error == EACCES || error == EPERM;
}

// The entry of folder named like name but for letter case (the first such
// in byte order), or empty. A folder that may be entered but not listed
// has none: the name itself is known to be missing there.
Name findIgnoringCase(const Name &folder, const Name &name, bool foldersOnly) {
    const std::unique_ptr<DIR, int (*)(DIR *)> dir(::opendir(folder.constData()), ::closedir);
    if (!dir)
        return {};
    const QString wanted = fileNameText(name);
    Name found;
    while (const dirent *entry = ::readdir(dir.get())) {
        const Name candidate(entry->d_name);
        if (candidate == "." || candidate == ".." ||
            fileNameText(candidate).compare(wanted, Qt::CaseInsensitive) != 0 ||
            (foldersOnly && !isFolder(joined(folder, candidate))))
            continue;
        if (found.isEmpty() || candidate < found)
            found = candidate;
    }
    return found;
}

// path made absolute, with "." and ".." taken away as written.
Name absoluteClean(const Name &path) {
    Name whole = path;
    if (!path.startsWith('/')) {
        char *cwd = ::getcwd(nullptr, 0);
        whole = Name(cwd ? cwd : "/") + '/' + path;
        std::free(cwd);
    }
    QByteArrayList parts;
    for (const Name &part : whole.split('/')) {
        if (part.isEmpty() || part == ".")
            continue;
        if (part == "..") {
            if (!parts.isEmpty())
                parts.removeLast();
            continue;
        }
        parts.append(part);
    }
    return '/' + parts.join('/');
}

// The existing path that matches path component by component, or empty;
// then *error is set when a folder on the way refused to be looked into.
Name matchPath(const Name &path, int *error) {
    if (lookUp(path) == 0)
        return path;
    const Name absolute = absoluteClean(path);
    if (lookUp(absolute) == 0)
        return absolute;

    const QByteArrayList parts = absolute.split('/');
    Name current = "/";
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (parts[i].isEmpty())
            continue;
        const bool last = i == parts.size() - 1;
        Name next = joined(current, parts[i]);
        const int missing = lookUp(next);
        if (refused(missing)) {
            *error = missing;
            return {};
        }
        if (missing != 0 || (!last && !isFolder(next))) {
            const Name match = findIgnoringCase(current, parts[i], !last);
            if (match.isEmpty())
                return {};
            next = joined(current, match);
        }
        current = next;
    }
    return current;
}

Error openError(int error, const QString &why) {
    if (refused(error))
        return {ErrorKind::NoPermission, why};
    if (error == EISDIR)
        return {ErrorKind::IsFolder, why};
    if (error == ELOOP)
        return {ErrorKind::LinkLoop, why};
    return {ErrorKind::NotFound, why};
}

QString reason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

ResolvedPath resolveDocumentPath(const QString &path) {
    ResolvedPath result;
    if (path.isEmpty()) {
        result.error = {ErrorKind::NotFound, u"empty path"_s};
        return result;
    }
    int lookError = 0;
    const Name name = matchPath(fileNameBytes(path), &lookError);
    if (name.isEmpty()) {
        result.error = refused(lookError) ? Error{ErrorKind::NoPermission,
                                                  u"a folder on the way: "_s + reason(lookError)}
                                          : Error{ErrorKind::NotFound, u"no such file"_s};
        return result;
    }
    result.path = fileNameText(name);
    // Where a symbolic link leads, followed.
    struct stat info {};
    if (::stat(name.constData(), &info) != 0) {
        const int error = errno;
        // Not there, never reached through the links that lead to it, or
        // behind a folder that may not be looked into.
        result.error = error == ENOENT  ? Error{ErrorKind::NotFound, u"dangling link"_s}
                       : error == ELOOP ? Error{ErrorKind::LinkLoop, u"symbolic link loop"_s}
                                        : openError(error, reason(error));
        return result;
    }
    if (S_ISDIR(info.st_mode)) {
        result.error = {ErrorKind::IsFolder, u"a folder"_s};
        return result;
    }
    if (!S_ISREG(info.st_mode)) {
        // A pipe or a device would block the reader or never end.
        result.error = {ErrorKind::Damaged, u"not a regular file"_s};
        return result;
    }
    // Not blocking, and checked again on the descriptor: the entry may have
    // been swapped for a pipe or a folder since it was looked at.
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        const int error = errno;
        result.error = openError(error, reason(error));
        return result;
    }
    FileHandle file(fd);
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        result.error = {ErrorKind::NotFound, reason(errno)};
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
