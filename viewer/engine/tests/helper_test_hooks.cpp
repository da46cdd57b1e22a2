// SPDX-License-Identifier: AGPL-3.0-or-later
// The hooks of the tests' build of the helper, read from its environment as
// it starts: renders of documents whose path holds the text of
// LEXARIA_TEST_ENGINE_HANG are never answered, as if the engine had hung on
// them (nor is the first page drawn with their open, nor a copy of their
// pages); LEXARIA_TEST_ENGINE_CRASH crashes the process on a render, and
// opening a path with LEXARIA_TEST_ENGINE_HANG_OPEN in it never ends.
//
// Opening a document whose path holds the text after the colon of
// LEXARIA_TEST_ENGINE_ESCAPE first tries what the name before the colon says,
// as a document that took the engine over would. Under the sandbox most of
// these never return; a call that returns is told in the open's reply.

#include "viewer/engine/helper_hooks.h"

#include <QFile>

#include <cstdlib>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include <csignal>
#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace viewer::engine::helper {

namespace {

class TestHooks final : public Hooks {
public:
    TestHooks()
        : hang_(qEnvironmentVariable("LEXARIA_TEST_ENGINE_HANG"))
        , crash_(qEnvironmentVariable("LEXARIA_TEST_ENGINE_CRASH"))
        , hangOpen_(qEnvironmentVariable("LEXARIA_TEST_ENGINE_HANG_OPEN"))
        , escape_(qEnvironmentVariable("LEXARIA_TEST_ENGINE_ESCAPE")) {}

    Open open(const OpenRequest &request, OpenReply *reply) override {
        paths_[request.document] = request.path;
        if (triedToEscape(request, reply))
            return Open::Answered;
        if (hangs(request.path) && request.firstPage.request != 0) {
            const std::lock_guard lock(heldMutex_);
            held_.insert(request.firstPage.request);
        }
        return !hangOpen_.isEmpty() && request.path.contains(hangOpen_) ? Open::Never : Open::Go;
    }

    void closed(DocumentId document) override { paths_.erase(document); }

    bool render(const RenderRequest &request) override {
        const QString path = pathOf(request.document);
        if (!crash_.isEmpty() && path.contains(crash_))
            std::raise(SIGSEGV);
        return !hangs(path);
    }

    bool extract(DocumentId document) override { return !hangs(pathOf(document)); }

    bool holds(const RenderReply &reply) override {
        const std::lock_guard lock(heldMutex_);
        return held_.count(reply.request) != 0;
    }

private:
    bool hangs(const QString &path) const { return !hang_.isEmpty() && path.contains(hang_); }

    QString pathOf(DocumentId document) const {
        const auto it = paths_.find(document);
        return it == paths_.end() ? QString() : it->second;
    }

    bool triedToEscape(const OpenRequest &request, OpenReply *reply) {
        const qsizetype colon = escape_.indexOf(u':');
        if (colon <= 0 || !request.path.contains(QStringView(escape_).mid(colon + 1)))
            return false;
        const QStringView what = QStringView(escape_).left(colon);
        const QByteArray file = QFile::encodeName(request.path);
        long rc = -1;
        if (what == u"open") {
            rc = ::open(file.constData(), O_RDONLY | O_CLOEXEC);
        } else if (what == u"create") {
            rc = ::open((file + ".created").constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
            ::unlink((file + ".created").constData());
        } else if (what == u"socket") {
            rc = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        } else if (what == u"unix-socket") {
            rc = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        } else if (what == u"exec") {
            char *const argv[] = {const_cast<char *>("lexaria-escape"), nullptr};
            rc = ::execve("/nonexistent/lexaria-escape", argv, environ);
        } else if (what == u"fork") {
            rc = ::fork();
            if (rc == 0)
                std::_Exit(0);
        } else if (what == u"ptrace") {
            rc = ::ptrace(PTRACE_PEEKDATA, pid_t(0), nullptr, nullptr);
        } else if (what == u"stat-path") {
            struct stat st {};
            rc = ::syscall(SYS_newfstatat, AT_FDCWD, file.constData(), &st, 0);
        } else if (what == u"stat-path-as-descriptor") {
            // What fstat() asks for, with a path in place of the empty one.
            struct stat st {};
            rc = ::syscall(SYS_newfstatat, AT_FDCWD, file.constData(), &st, AT_EMPTY_PATH);
        } else if (what == u"statx-path") {
            struct statx st {};
            rc = ::syscall(SYS_statx, AT_FDCWD, file.constData(), 0, STATX_BASIC_STATS, &st);
        } else if (what == u"stat-descriptor") {
            struct stat st {};
            rc = ::fstat(STDIN_FILENO, &st);
        } else if (what.startsWith(u"write-fd=")) {
            rc = ::write(what.mid(9).toInt(), "escaped", 7);
        } else if (what == u"x32") {
            // getpid() of the x32 ABI: another architecture to the filter.
            rc = ::syscall(0x40000000L | SYS_getpid);
        } else if (what == u"clone-namespace") {
            // A thread in a mount namespace of its own; the kernel refuses
            // these flags together, but only after the filter has let them by.
            rc = ::syscall(SYS_clone,
                           CLONE_VM | CLONE_FS | CLONE_FILES | CLONE_SIGHAND | CLONE_THREAD |
                               CLONE_SYSVSEM | CLONE_NEWNS,
                           nullptr, nullptr, nullptr, 0);
        } else if (what == u"exec-memory") {
            void *code =
                ::mmap(nullptr, 4096, PROT_READ | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            rc = code == MAP_FAILED ? -1 : 0;
        }
        if (rc > 0 && (what == u"open" || what == u"create" || what.endsWith(u"socket")))
            ::close(int(rc));
        reply->document = request.document;
        reply->error = {ErrorKind::Damaged, u"escape attempt: %1 returned %2"_s.arg(what).arg(rc)};
        return true;
    }

    const QString hang_;
    const QString crash_;
    const QString hangOpen_;
    const QString escape_;
    std::unordered_map<DocumentId, QString> paths_; // the helper's main thread only
    std::mutex heldMutex_;
    std::unordered_set<RequestId> held_; // under heldMutex_
};

} // namespace

std::unique_ptr<Hooks> makeHooks() {
    return std::make_unique<TestHooks>();
}

} // namespace viewer::engine::helper
