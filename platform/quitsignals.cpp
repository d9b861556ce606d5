#include "quitsignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr std::array quitSignals{SIGTERM, SIGINT, SIGHUP};

/// The write end of the pipe from the signal handler to the event loop.
int wakeFd = -1; // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

void onSignal(int signal) {
    // Only async-signal-safe calls here: the event loop does the rest.
    const int saved = errno;
    const char byte = 1;
    (void)!::write(wakeFd, &byte, 1);
    // The next one is not asked twice.
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    ::sigaction(signal, &plain, nullptr);
    errno = saved;
}

} // namespace

void quitOnSignals() {
    std::array<int, 2> fds{};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds.data()) != 0)
        return;
    wakeFd = fds[1];
    auto* notifier =
        new QSocketNotifier(fds[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [fd = fds[0]] {
        std::array<char, 16> drained{};
        while (::read(fd, drained.data(), drained.size()) > 0) {
        }
        QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    ::sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : quitSignals)
        ::sigaction(signal, &action, nullptr);
}
