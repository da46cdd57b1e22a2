/*
 * Starts programs, times them on one monotonic clock and reads memory figures from /proc.
 * runProcess waits for its child and returns the output, time and peak memory; spawnProcess hands
 * back a running child, whose output readLineFrom takes line by line and which endProcess must
 * kill and reap. Both build arguments and environment through Command. The memory functions read
 * one process's figures, or sum them over a tree rebuilt from the parent numbers in /proc.
 * VirtualScreen keeps an Xvfb child for as long as the object lives.
 */
#include "bench/bench_support.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <initializer_list>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

using namespace Qt::StringLiterals;

namespace bench {

qint64 nowNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

namespace {

// Makes one read of at most 4096 bytes, so the callers repeat it after poll. End of file or a real
// error clears *open; EINTR and EAGAIN leave it set, and the next round tries again.
void drain(int fd, QByteArray *into, bool *open) {
    char buffer[4096];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0)
        into->append(buffer, qsizetype(n));
    else if (n == 0 || (errno != EINTR && errno != EAGAIN))
        *open = false;
}

// A command line and its environment as posix_spawn takes them: the parent's
// environment with extraEnv ("NAME=value") put over it.
class Command {
public:
    Command(const QStringList &argv, const QStringList &extraEnv) {
        for (const QString &arg : argv)
            args_.push_back(arg.toStdString());
        for (char **e = environ; *e; ++e)
            env_.emplace_back(*e);
        for (const QString &e : extraEnv) {
            const std::string entry = e.toStdString();
            // The name keeps its '=', so that "A=1" replaces "A=0" but leaves "AB=0" alone. Each
            // entry must hold a '='. As old values are erased first, the last of two entries with
            // one name wins.
            const std::string name = entry.substr(0, entry.find('=') + 1);
            env_.erase(std::remove_if(env_.begin(), env_.end(),
                                      [&](const std::string &s) { return s.rfind(name, 0) == 0; }),
                       env_.end());
            env_.push_back(entry);
        }
        // The pointers are taken only once args_ and env_ are complete, since a growing vector
        // moves its strings. They point into this object, so it must outlive the spawn and not be
        // copied.
        for (std::string &arg : args_)
            argp_.push_back(arg.data());
        argp_.push_back(nullptr);
        for (std::string &e : env_)
            envp_.push_back(e.data());
        envp_.push_back(nullptr);
    }
    char **argv() { return argp_.data(); }
    char **envp() { return envp_.data(); }

private:
    std::vector<std::string> args_;
    std::vector<std::string> env_;
    std::vector<char *> argp_;
    std::vector<char *> envp_;
};

} // namespace

ProcessRun runProcess(const QStringList &argv, const QStringList &extraEnv, int timeoutMs) {
    ProcessRun run;
    if (argv.isEmpty())
        return run;

    Command command(argv, extraEnv);
    char **argp = command.argv();
    char **envp = command.envp();

    int outPipe[2];
    int errPipe[2];
    // Close-on-exec keeps the pipe's own descriptors out of the child; the copies made by dup2 as
    // 1 and 2 do not carry the flag.
    if (pipe2(outPipe, O_CLOEXEC) != 0)
        return run;
    if (pipe2(errPipe, O_CLOEXEC) != 0) {
        close(outPipe[0]);
        close(outPipe[1]);
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);

    pid_t pid = 0;
    run.startNs = nowNs();
    const int spawned = posix_spawnp(&pid, argp[0], &actions, nullptr, argp, envp);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its write ends, or the reads below would never meet the end of the
    // output.
    close(outPipe[1]);
    close(errPipe[1]);
    if (spawned != 0) {
        close(outPipe[0]);
        close(errPipe[0]);
        return run;
    }
    run.started = true;

    bool outOpen = true;
    bool errOpen = true;
    const qint64 deadline = run.startNs + qint64(timeoutMs) * 1000000;
    // Both pipes are emptied in one loop: a child blocked on a full error pipe would never finish
    // its output if that were read first.
    while (outOpen || errOpen) {
        pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
        const qint64 left = (deadline - nowNs()) / 1000000;
        if (left <= 0) {
            run.timedOut = true;
            kill(pid, SIGKILL);
            break;
        }
        const int ready = poll(fds, 2, int(std::min<qint64>(left, 1000)));
        if (ready < 0 && errno != EINTR)
            break;
        // POLLHUP counts as ready too, because the read that returns 0 is what clears outOpen.
        if (outOpen && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)))
            drain(outPipe[0], &run.out, &outOpen);
        if (errOpen && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)))
            drain(errPipe[0], &run.err, &errOpen);
    }
    close(outPipe[0]);
    close(errPipe[0]);

    int status = 0;
    rusage usage{};
    // wait4 gives the usage of this one child, not a figure mixed with children reaped before. A
    // child killed above is reaped here as well.
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    run.wallNs = nowNs() - run.startNs;
    run.maxRssKb = usage.ru_maxrss;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Returns while the child runs; the caller then owns the pid and the read end until endProcess.
// pid stays 0 when the start fails, and out is -1 unless readOutput was set.
Spawned spawnProcess(const QStringList &argv, const QStringList &extraEnv, bool readOutput) {
    Spawned spawned;
    if (argv.isEmpty())
        return spawned;
    Command command(argv, extraEnv);
    int outPipe[2] = {-1, -1};
    if (readOutput && pipe2(outPipe, O_CLOEXEC) != 0)
        return spawned;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (readOutput)
        posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // A group of its own, so that whatever it starts ends with it.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 means a new group numbered as the child's own pid, which is what lets endProcess
    // signal it as -pid.
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = 0;
    spawned.startNs = nowNs();
    const int failed = posix_spawnp(&pid, command.argv()[0], &actions, &attributes, command.argv(),
                                    command.envp());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (readOutput)
        close(outPipe[1]);
    if (failed != 0) {
        if (readOutput)
            close(outPipe[0]);
        return spawned;
    }
    spawned.pid = pid;
    spawned.out = readOutput ? outPipe[0] : -1;
    return spawned;
}

// Reads a byte at a time so that what follows the line end stays in the pipe for the next call.
// When the time runs out or the output ends, it returns the bytes read so far; an empty result may
// also be an empty line.
QByteArray readLineFrom(const Spawned &process, int timeoutMs) {
    QByteArray line;
    if (process.out < 0)
        return line;
    const qint64 deadline = nowNs() + qint64(timeoutMs) * 1000000;
    while (!line.contains('\n')) {
        const qint64 left = (deadline - nowNs()) / 1000000;
        if (left <= 0)
            break;
        pollfd p{process.out, POLLIN, 0};
        if (poll(&p, 1, int(left)) <= 0)
            continue;
        char c = 0;
        if (read(process.out, &c, 1) != 1)
            break;
        line.append(c);
    }
    return line.trimmed();
}

void endProcess(Spawned &process) {
    if (process.pid <= 0)
        return;
    kill(-pid_t(process.pid), SIGKILL);
    kill(pid_t(process.pid), SIGKILL);
    int status = 0;
    while (waitpid(pid_t(process.pid), &status, 0) < 0 && errno == EINTR) {
    }
    if (process.out >= 0)
        close(process.out);
    // Clearing the struct makes a second call return at once instead of signalling a number the
    // system may have given to another process.
    process = Spawned();
}

QStringList lineFields(const QByteArray &out, const QByteArray &word) {
    // The space ends the word, so "page" does not match "pages 3 4", while "pages" gives "3" and
    // "4".
    const QByteArray prefix = word + ' ';
    for (const QByteArray &line : out.split('\n')) {
        if (line.startsWith(prefix))
            return QString::fromUtf8(line.mid(prefix.size())).split(u' ', Qt::SkipEmptyParts);
    }
    return {};
}

namespace {

qint64 statusField(const char *name) {
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray prefix = QByteArray(name) + ':';
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

} // namespace

qint64 residentKb() {
    return statusField("VmRSS");
}

qint64 peakResidentKb() {
    return statusField("VmHWM");
}

namespace {

// The sum of the named fields of /proc/<pid>/smaps_rollup, in kB.
qint64 rollupKb(qint64 pid, std::initializer_list<const char *> fields) {
    const QString path =
        pid > 0 ? u"/proc/%1/smaps_rollup"_s.arg(pid) : u"/proc/self/smaps_rollup"_s;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    qint64 kb = 0;
    for (const QByteArray &line : file.readAll().split('\n')) {
        for (const char *field : fields) {
            // The colon keeps "Pss" from also matching "Pss_Anon:" and its kind, which would count
            // memory twice.
            const QByteArray prefix = QByteArray(field) + ':';
            if (line.startsWith(prefix))
                kb += line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong();
        }
    }
    return kb;
}

} // namespace

qint64 proportionalKb(qint64 pid) {
    return rollupKb(pid, {"Pss"});
}

qint64 ownProportionalKb(qint64 pid) {
    return rollupKb(pid, {"Pss_Anon", "Pss_Shmem"});
}

namespace {

// The parent of each running process, from /proc/<pid>/stat.
std::vector<std::pair<qint64, qint64>> parents() {
    std::vector<std::pair<qint64, qint64>> result;
    const QStringList entries = QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok)
            continue;
        QFile stat(u"/proc/%1/stat"_s.arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // The name in parentheses may hold spaces: the fields follow the last ')'.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        // For "12 (a b) S 7 1" the text after ") " splits into "S", "7" and "1": the state first,
        // then the parent.
        if (fields.size() > 1)
            result.emplace_back(pid, fields[1].toLongLong());
    }
    return result;
}

} // namespace

namespace {

// The process and every process it started, each once.
std::vector<qint64> familyOf(qint64 pid) {
    const qint64 root = pid > 0 ? pid : qint64(getpid());
    const auto all = parents();
    std::vector<qint64> family{root};
    // family grows while it is walked, so grandchildren are found too; an index survives the
    // reallocation that would break an iterator. With each process listed once under one parent in
    // the snapshot, none is added twice.
    for (std::size_t i = 0; i < family.size(); ++i) {
        for (const auto &[child, parent] : all) {
            if (parent == family[i])
                family.push_back(child);
        }
    }
    return family;
}

} // namespace

// Proportional sizes can be added up: a page shared by just two members counts half in each. A
// member that has ended since adds 0.
qint64 familyProportionalKb(qint64 pid) {
    qint64 kb = 0;
    for (qint64 member : familyOf(pid))
        kb += proportionalKb(member);
    return kb;
}

qint64 familyOwnProportionalKb(qint64 pid) {
    qint64 kb = 0;
    for (qint64 member : familyOf(pid)) {
        kb += ownProportionalKb(member);
        if (qEnvironmentVariableIsSet("LEXARIA_BENCH_VERBOSE"))
            std::fprintf(stderr, "process %lld: own %lld kB, all %lld kB\n", member,
                         ownProportionalKb(member), proportionalKb(member));
    }
    return kb;
}

VirtualScreen::~VirtualScreen() {
    if (pid_ > 0) {
        kill(pid_t(pid_), SIGTERM);
        int status = 0;
        while (waitpid(pid_t(pid_), &status, 0) < 0 && errno == EINTR) {
        }
    }
}

bool VirtualScreen::start(QString *error) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        *error = u"no pipe"_s;
        return false;
    }
    // The 3 after -displayfd must match the descriptor dup2 makes below. -noreset keeps the server
    // from resetting when its last client leaves.
    std::vector<std::string> args = {"Xvfb",         "-displayfd", "3",   "-screen", "0",
                                     "1920x1080x24", "-nolisten",  "tcp", "-noreset"};
    std::vector<char *> argp;
    for (std::string &arg : args)
        argp.push_back(arg.data());
    argp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // The write end, without close-on-exec, under its own number in the child.
    // The write end as descriptor 3 of the child, without close-on-exec.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "Xvfb", &actions, nullptr, argp.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With this copy closed, an Xvfb that exits early ends the pipe and clears open, without
    // waiting out the 10 seconds.
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        *error = u"cannot start Xvfb"_s;
        return false;
    }
    // Kept before the wait, so that the destructor also ends a server whose start is reported as
    // failed below.
    pid_ = pid;
    // Xvfb writes the display's number once it listens.
    QByteArray number;
    bool open = true;
    const qint64 deadline = nowNs() + qint64(10) * 1000000000;
    while (open && !number.contains('\n') && nowNs() < deadline) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 200) > 0)
            drain(fds[0], &number, &open);
    }
    close(fds[0]);
    if (!number.contains('\n')) {
        *error = u"Xvfb did not say its display"_s;
        return false;
    }
    display_ = u":"_s + QString::fromLatin1(number.trimmed());
    return true;
}

// The list is taken by value, so the sort leaves the caller's order alone. An even count averages
// the middle two: 1, 2, 3, 10 gives 2.5. An empty list gives zeros.
Summary summarize(QList<double> values) {
    Summary s;
    s.count = int(values.size());
    if (values.isEmpty())
        return s;
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    s.median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    s.min = values.front();
    s.max = values.back();
    return s;
}

void emitLine(const QString &line) {
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

void quitNow(int code) {
    // _Exit need not flush the C streams, so what is still buffered could be lost without these
    // calls.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(code);
}

} // namespace bench
