// SPDX-License-Identifier: AGPL-3.0-or-later
#include "viewer/engine/sandbox.h"

#include <seccomp.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <initializer_list>

#include <fcntl.h>
#include <linux/sched.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <ucontext.h>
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

// The flags of every thread the C library starts (pthread_create()); the
// kernel reads the low 32 bits only.
constexpr scmp_datum_t threadFlags = CLONE_VM | CLONE_FS | CLONE_FILES | CLONE_SYSVSEM |
                                     CLONE_SIGHAND | CLONE_THREAD | CLONE_SETTLS |
                                     CLONE_PARENT_SETTID | CLONE_CHILD_CLEARTID;

// The registers of a trapped system call: its arguments and its result.
#if defined(__x86_64__)
greg_t &callArgument(ucontext_t *context, int n) {
    static constexpr int registers[] = {REG_RDI, REG_RSI, REG_RDX, REG_R10};
    return context->uc_mcontext.gregs[registers[n]];
}
greg_t &callResult(ucontext_t *context) {
    return context->uc_mcontext.gregs[REG_RAX];
}
#elif defined(__aarch64__)
unsigned long long &callArgument(ucontext_t *context, int n) {
    return context->uc_mcontext.regs[n];
}
unsigned long long &callResult(ucontext_t *context) {
    return context->uc_mcontext.regs[0];
}
#else
#error "the sandbox knows the system-call registers of x86-64 and AArch64 only"
#endif

// The C library's fstat() is newfstatat(fd, "", buf, AT_EMPTY_PATH), which
// with a path in place of "" would tell of any file, and a filter cannot
// read the string a pointer points to. So that call traps to here, where the
// path is read once: empty, the call is answered by fstat() of the
// descriptor, the path never passed on (another thread changing it
// meanwhile gains nothing); not empty, the process ends, as for any call
// outside the filter.
void onTrappedCall(int, siginfo_t *info, void *context) {
    auto *registers = static_cast<ucontext_t *>(context);
    const char *path = reinterpret_cast<const char *>(callArgument(registers, 1));
    if (info->si_syscall != SYS_newfstatat || path == nullptr || path[0] != '\0') {
        ::syscall(SYS_tgkill, ::getpid(), ::syscall(SYS_gettid), SIGKILL);
        std::_Exit(127);
    }
    const int saved = errno;
    const long rc = ::syscall(SYS_fstat, callArgument(registers, 0), callArgument(registers, 2));
    callResult(registers) = rc < 0 ? -errno : rc;
    errno = saved;
}

// What drawing needs, found by tracing the helper over real documents;
// everything else kills the process.
void addRules(Filter *f) {
    // Its socket and the descriptors it holds: the document, page images.
    // Nothing else is open by then (closeInheritedDescriptors()).
    for (int call : {SCMP_SYS(read), SCMP_SYS(pread64), SCMP_SYS(pwrite64), SCMP_SYS(readv),
                     SCMP_SYS(write), SCMP_SYS(writev), SCMP_SYS(recvmsg), SCMP_SYS(sendmsg),
                     SCMP_SYS(poll), SCMP_SYS(ppoll), SCMP_SYS(close), SCMP_SYS(fstat),
                     SCMP_SYS(lseek), SCMP_SYS(memfd_create), SCMP_SYS(ftruncate)})
        f->allow(call);
    // fstat() as the C library asks for it, answered in onTrappedCall();
    // any other stat of a path, statx() among them, kills.
    f->add(SCMP_ACT_TRAP, SCMP_SYS(newfstatat), {argEquals(3, AT_EMPTY_PATH)});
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

    // Threads: clone() for a thread as the C library makes one, never for
    // a process or in namespaces of its own. clone3() hides its flags from
    // the filter; told it does not exist, the C library falls back on
    // clone(). Each new thread of Qt's gets an event dispatcher, which wakes
    // through an eventfd.
    f->add(SCMP_ACT_ALLOW, SCMP_SYS(clone), {argMasked(0, 0xffffffff, threadFlags)});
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

void closeInheritedDescriptors(int keep) {
    // The standard descriptors stay: the viewer gives null devices and its
    // own error output.
    const unsigned first = 3;
    const auto closeFrom = [](unsigned from, unsigned to) {
        if (from > to || ::close_range(from, to, 0) == 0)
            return;
        // Kernels before 5.9: one at a time, up to the most a process may open.
        rlimit open{};
        const rlim_t most = ::getrlimit(RLIMIT_NOFILE, &open) == 0 && open.rlim_cur != RLIM_INFINITY
                                ? std::min<rlim_t>(open.rlim_cur, INT_MAX)
                                : 65536;
        for (unsigned fd = from; fd <= to && rlim_t(fd) < most; ++fd)
            ::close(int(fd));
    };
    if (keep >= int(first)) {
        closeFrom(first, unsigned(keep) - 1);
        closeFrom(unsigned(keep) + 1, ~0U);
    } else {
        closeFrom(first, ~0U);
    }
}

bool enter(QString *why) {
    Filter filter;
    filter.ctx = seccomp_init(SCMP_ACT_KILL_PROCESS);
    if (!filter.ctx) {
        *why = u"cannot make a system-call filter"_s;
        return false;
    }
    // No-new-privileges comes with loading the filter; all threads get it.
    // A call of another architecture's numbering (x32, i386) ends the whole
    // process too, not only its thread.
    seccomp_attr_set(filter.ctx, SCMP_FLTATR_CTL_NNP, 1);
    seccomp_attr_set(filter.ctx, SCMP_FLTATR_CTL_TSYNC, 1);
    seccomp_attr_set(filter.ctx, SCMP_FLTATR_ACT_BADARCH, SCMP_ACT_KILL_PROCESS);
    // Set before the filter, which then refuses any other handler.
    struct sigaction trap {};
    trap.sa_sigaction = onTrappedCall;
    trap.sa_flags = SA_SIGINFO;
    sigemptyset(&trap.sa_mask);
    if (::sigaction(SIGSYS, &trap, nullptr) != 0) {
        *why = u"cannot catch trapped calls"_s;
        return false;
    }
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
