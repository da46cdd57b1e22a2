// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include <memory>

#include <unistd.h>

namespace viewer::engine {

// An open file descriptor shared by its copies and closed with the last one:
// a document opened by the viewer travels to the engine as one, and the
// engine reads from it for as long as the document stays open.
class FileHandle {
public:
    FileHandle() = default;
    // Takes ownership of fd; a negative fd makes an empty handle.
    explicit FileHandle(int fd)
        : fd_(fd >= 0 ? std::shared_ptr<const int>(new int(fd), &closeAndDelete) : nullptr) {}

    bool isValid() const { return fd_ != nullptr; }
    int fd() const { return fd_ ? *fd_ : -1; }

private:
    static void closeAndDelete(const int *fd) {
        ::close(*fd);
        delete fd;
    }

    std::shared_ptr<const int> fd_;
};

} // namespace viewer::engine
