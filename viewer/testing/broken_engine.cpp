// A helper that fails the way a broken or replaced lexaria-engine would, as
// LEXARIA_TEST_BROKEN_ENGINE says: "hang" never says a word, "exit" ends at
// once, "garbage" greets as the real one does and answers the first request
// with nonsense.

#include "viewer/engine/helper_protocol.h"

#include <QByteArray>
#include <QDataStream>

#include <cstdlib>
#include <cstring>

#include <csignal>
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
