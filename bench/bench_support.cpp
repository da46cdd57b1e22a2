// SPDX-License-Identifier: AGPL-3.0-or-later
#include "bench/bench_support.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWindow>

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

void drain(int fd, QByteArray *into, bool *open) {
    char buffer[4096];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0)
        into->append(buffer, qsizetype(n));
    else if (n == 0 || (errno != EINTR && errno != EAGAIN))
        *open = false;
}

} // namespace

ProcessRun runProcess(const QStringList &argv, const QStringList &extraEnv, int timeoutMs) {
    ProcessRun run;
    if (argv.isEmpty())
        return run;

    std::vector<std::string> args;
    for (const QString &arg : argv)
        args.push_back(arg.toStdString());
    std::vector<char *> argp;
    for (std::string &arg : args)
        argp.push_back(arg.data());
    argp.push_back(nullptr);

    std::vector<std::string> env;
    for (char **e = environ; *e; ++e)
        env.emplace_back(*e);
    for (const QString &e : extraEnv) {
        const std::string entry = e.toStdString();
        const std::string name = entry.substr(0, entry.find('=') + 1);
        env.erase(std::remove_if(env.begin(), env.end(),
                                 [&](const std::string &s) { return s.rfind(name, 0) == 0; }),
                  env.end());
        env.push_back(entry);
    }
    std::vector<char *> envp;
    for (std::string &e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    int outPipe[2];
    int errPipe[2];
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
    const int spawned = posix_spawnp(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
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
        if (outOpen && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)))
            drain(outPipe[0], &run.out, &outOpen);
        if (errOpen && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)))
            drain(errPipe[0], &run.err, &errOpen);
    }
    close(outPipe[0]);
    close(errPipe[0]);

    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    run.wallNs = nowNs() - run.startNs;
    run.maxRssKb = usage.ru_maxrss;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

QStringList lineFields(const QByteArray &out, const QByteArray &word) {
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
    for (std::size_t i = 0; i < family.size(); ++i) {
        for (const auto &[child, parent] : all) {
            if (parent == family[i])
                family.push_back(child);
        }
    }
    return family;
}

} // namespace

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
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        *error = u"cannot start Xvfb"_s;
        return false;
    }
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

qint64 inkOnScreen(QWindow *window, const QRect &rect, int timeoutMs) {
    if (QGuiApplication::platformName() == u"offscreen"_s)
        return nowNs();
    QScreen *screen = window->screen();
    const qint64 deadline = nowNs() + qint64(timeoutMs) * 1000000;
    while (nowNs() < deadline) {
        // A round trip for one pixel: once the server answers, it has carried
        // out every drawing request sent before. Getting all the page's
        // pixels would cost several milliseconds more than that.
        screen->grabWindow(window->winId(), rect.x(), rect.y(), 1, 1);
        const qint64 at = nowNs();
        // Then, untimed, whether the page's ink is what the screen shows.
        const QImage seen =
            screen->grabWindow(window->winId(), rect.x(), rect.y(), rect.width(), rect.height())
                .toImage()
                .convertToFormat(QImage::Format_RGB32);
        if (qEnvironmentVariableIsSet("LEXARIA_BENCH_VERBOSE"))
            std::fprintf(stderr, "synced in %.2f ms, pixels in %.2f ms more\n",
                         double(at - (deadline - qint64(timeoutMs) * 1000000)) / 1e6,
                         double(nowNs() - at) / 1e6);
        int ink = 0;
        for (int y = 0; y < seen.height() && ink < 20; ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(seen.constScanLine(y));
            for (int x = 0; x < seen.width(); ++x)
                ink += qGray(line[x]) < 96 ? 1 : 0;
        }
        if (ink >= 20)
            return at;
        QCoreApplication::processEvents();
    }
    return 0;
}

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
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(code);
}

} // namespace bench
