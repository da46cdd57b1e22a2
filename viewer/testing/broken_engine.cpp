// A helper that fails the way a broken or replaced lexaria-engine would, as
// LEXARIA_TEST_BROKEN_ENGINE says: "hang" never says a word, "exit" ends at
// once, "garbage" greets as the real one does and answers the first request
// with nonsense. "wrap" stands between the program and the real helper
// (LEXARIA_TEST_WRAPPED_ENGINE), as a launcher script would: it writes the
// descriptors it was started with to the file LEXARIA_TEST_WRAPPER_REPORT,
// one number a line, leaves that file open at descriptor 600 without
// close-on-exec, and runs the real helper in its place.

#include "viewer/engine/helper_protocol.h"

#include <QByteArray>
#include <QDataStream>
#include <QDir>

#include <cstdlib>
#include <cstring>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <unistd.h>

int main(int argc, char *argv[]) {
    // Gone with the test, whatever it does.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    const char *mode = std::getenv("LEXARIA_TEST_BROKEN_ENGINE");
    const QByteArray how = mode ? mode : "";
    int socket = -1;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--socket") == 0)
            socket = std::atoi(argv[i + 1]);
    }
    if (how == "exit" || socket < 0)
        return 0;
    if (how == "wrap") {
        // The listing's own descriptor is closed once it is read.
        QByteArray report;
        const QStringList fds =
            QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System);
        for (const QString &fd : fds) {
            if (::fcntl(fd.toInt(), F_GETFD) >= 0)
                report += fd.toLatin1() + '\n';
        }
        const int file = ::open(std::getenv("LEXARIA_TEST_WRAPPER_REPORT"),
                                O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (file < 0 || ::write(file, report.constData(), size_t(report.size())) < 0 ||
            ::dup2(file, 600) != 600)
            return 1;
        ::close(file);
        const char *real = std::getenv("LEXARIA_TEST_WRAPPED_ENGINE");
        argv[0] = const_cast<char *>(real);
        ::execv(real, argv);
        return 1;
    }
    if (how == "garbage") {
        namespace helper = viewer::engine::helper;
        helper::Channel channel(socket);
        channel.queue(helper::FrameType::Hello, helper::encode([](QDataStream &s) {
                          s << helper::protocolVersion << qint64(::getpid());
                      }));
        while (channel.hasPendingOutput() && channel.flush()) {
            pollfd p{socket, POLLOUT, 0};
            ::poll(&p, 1, -1);
        }
        pollfd p{socket, POLLIN, 0};
        ::poll(&p, 1, -1);
        const QByteArray nonsense(1 << 16, '\xab');
        (void)!::write(socket, nonsense.constData(), size_t(nonsense.size()));
    }
    for (;;)
        ::pause();
}
