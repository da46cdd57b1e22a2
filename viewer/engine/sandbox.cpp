// SPDX-License-Identifier: AGPL-3.0-or-later
#include "viewer/engine/sandbox.h"

#include <seccomp.h>

#include <cerrno>
#include <cstring>
#include <initializer_list>

#include <fcntl.h>
#include <linux/sched.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace viewer::engine::sandbox {

namespace {

struct Filter {
    scmp_filter_ctx ctx = nullptr;
    int failure = 0; // the first libseccomp error

    ~Filter() { seccomp_release(ctx); }

    void allow(int call) { add(SCMP_ACT_ALLOW, call, {}); }
    void add(std::uint32_t action, int call, std::initializer_list<scmp_arg_cmp> args) {
        const int rc = seccomp_rule_add_array(ctx, action, call, unsigned(args.size()),
                                              args.size() ? args.begin() : nullptr);
        if (rc < 0 && failure == 0)
            failure = rc;
    }
};

scmp_arg_cmp argEquals(unsigned arg, scmp_datum_t value) {
    return {arg, SCMP_CMP_EQ, value, 0};
}

scmp_arg_cmp argMasked(unsigned arg, scmp_datum_t mask, scmp_datum_t value) {
    return {arg, SCMP_CMP_MASKED_EQ, mask, value};
}

// What drawing needs, found by tracing the helper over real documents;
// everything else kills the process.
void addRules(Filter *f) {
    // Its socket and the descriptors it holds: the document, page images.
    for (int call : {SCMP_SYS(read), SCMP_SYS(pread64), SCMP_SYS(pwrite64), SCMP_SYS(readv),
                     SCMP_SYS(write), SCMP_SYS(writev), SCMP_SYS(recvmsg), SCMP_SYS(sendmsg),
                     SCMP_SYS(poll), SCMP_SYS(ppoll), SCMP_SYS(close), SCMP_SYS(fstat),
                     SCMP_SYS(lseek), SCMP_SYS(memfd_create), SCMP_SYS(ftruncate)})
        f->allow(call);
    // fstat() is fstatat(fd, "", AT_EMPTY_PATH) in the C library.
    f->add(SCMP_ACT_ALLOW, SCMP_SYS(newfstatat), {argEquals(3, AT_EMPTY_PATH)});
    for (int command :
         {F_GETFD, F_SETFD, F_GETFL, F_SETFL, F_DUPFD_CLOEXEC, F_ADD_SEALS, F_GET_SEALS})
        f->add(SCMP_ACT_ALLOW, SCMP_SYS(fcntl), {argEquals(1, scmp_datum_t(command))});

    // Memory, never executable: a just-in-time compiler is told no and
    // interprets instead.
    for (int call : {SCMP_SYS(brk), SCMP_SYS(munmap), SCMP_SYS(mremap), SCMP_SYS(madvise)})
        f->allow(call);
    for (int call : {SCMP_SYS(mmap), SCMP_SYS(mprotect)}) {
        f->add(SCMP_ACT_ALLOW, call, {argMasked(2, PROT_EXEC, 0)});
        f->add(SCMP_ACT_ERRNO(EPERM), call, {argMasked(2, PROT_EXEC, PROT_EXEC)});
    }

    // Threads: clone() for a thread only, never for a process. clone3()
    // hides its flags from the filter; told it does not exist, the C library
    // falls back on clone(). Each new thread of Qt's gets an event
    // dispatcher, which wakes through an eventfd.
    f->add(SCMP_ACT_ALLOW, SCMP_SYS(clone), {argMasked(0, CLONE_THREAD, CLONE_THREAD)});
    f->add(SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), {});
    for (int call :
         {SCMP_SYS(futex), SCMP_SYS(set_robust_list), SCMP_SYS(rseq), SCMP_SYS(sched_yield),
          SCMP_SYS(sched_getaffinity), SCMP_SYS(gettid), SCMP_SYS(getpid), SCMP_SYS(sigaltstack),
          SCMP_SYS(rt_sigreturn), SCMP_SYS(rt_sigprocmask), SCMP_SYS(exit), SCMP_SYS(exit_group),
          SCMP_SYS(restart_syscall), SCMP_SYS(eventfd2)})
        f->allow(call);
    f->add(SCMP_ACT_ALLOW, SCMP_SYS(prctl), {argEquals(0, PR_SET_NAME)});
    f->add(SCMP_ACT_ALLOW, SCMP_SYS(prctl), {argEquals(0, PR_GET_NAME)});
    // Signals to itself only: a crash ends in abort() or raise().
    f->add(SCMP_ACT_ALLOW, SCMP_SYS(tgkill), {argEquals(0, scmp_datum_t(::getpid()))});

#ifdef LEXARIA_ADDRESS_SANITIZER
    // The address sanitizer tests whether memory can be read by writing it
    // into a pipe. Its reports and the leak check need files: run the
    // helper unsandboxed to read them whole.
    f->allow(SCMP_SYS(pipe2));
#endif

    // Time, randomness, the size of memory (the C library's qsort asks).
    for (int call :
         {SCMP_SYS(clock_gettime), SCMP_SYS(clock_getres), SCMP_SYS(gettimeofday),
          SCMP_SYS(clock_nanosleep), SCMP_SYS(nanosleep), SCMP_SYS(getrandom), SCMP_SYS(sysinfo)})
        f->allow(call);
}

} // namespace

bool enter(QString *why) {
    Filter filter;
    filter.ctx = seccomp_init(SCMP_ACT_KILL_PROCESS);
    if (!filter.ctx) {
        *why = u"cannot make a system-call filter"_s;
        return false;
    }
    // No-new-privileges comes with loading the filter; all threads get it.
    seccomp_attr_set(filter.ctx, SCMP_FLTATR_CTL_NNP, 1);
    seccomp_attr_set(filter.ctx, SCMP_FLTATR_CTL_TSYNC, 1);
    addRules(&filter);
    if (filter.failure != 0) {
        *why =
            u"cannot add a rule: %1"_s.arg(QString::fromLocal8Bit(std::strerror(-filter.failure)));
        return false;
    }
    const int rc = seccomp_load(filter.ctx);
    if (rc != 0) {
        *why = u"cannot load the filter: %1"_s.arg(QString::fromLocal8Bit(std::strerror(-rc)));
        return false;
    }
    return true;
}

} // namespace viewer::engine::sandbox
