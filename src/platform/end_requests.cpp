#include "platform/end_requests.h"

#include <QSocketNotifier>

#include <cerrno>

#ifdef Q_OS_UNIX
#include <array>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr std::array kSignals { SIGTERM, SIGINT, SIGHUP };

// The socket pair's writing end for the handler; -1 while no object takes the signals.
volatile sig_atomic_t g_writeEnd = -1;
int g_readEnd = -1;
std::array<struct sigaction, kSignals.size()> g_before {};

void onSignal(int signalNumber)
{
    const int fd = g_writeEnd;
    if (fd < 0)
        return;
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signalNumber);
    // A full socket already holds a request: one more would say nothing new.
    [[maybe_unused]] const ssize_t written = ::write(fd, &number, 1);
    errno = saved;
}

} // namespace

EndRequests::EndRequests(QObject *parent)
    : QObject(parent)
{
    if (g_writeEnd >= 0)
        return; // another object takes them
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pair) != 0)
        return;
    g_readEnd = pair[0];
    g_writeEnd = pair[1];
    m_notifier = new QSocketNotifier(g_readEnd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &EndRequests::readRequest);
    struct sigaction action
    {
    };
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < kSignals.size(); ++i)
        ::sigaction(kSignals[i], &action, &g_before[i]);
}

EndRequests::~EndRequests()
{
    if (!m_notifier)
        return;
    for (std::size_t i = 0; i < kSignals.size(); ++i)
        ::sigaction(kSignals[i], &g_before[i], nullptr);
    const int writeEnd = g_writeEnd;
    g_writeEnd = -1;
    delete m_notifier;
    ::close(writeEnd);
    ::close(g_readEnd);
    g_readEnd = -1;
}

void EndRequests::readRequest()
{
    unsigned char number = 0;
    // One request is enough to end; any others behind it are read with it.
    unsigned char rest[16];
    if (::read(g_readEnd, &number, 1) != 1)
        return;
    while (::read(g_readEnd, rest, sizeof rest) > 0) { }
    Q_EMIT requested(int(number));
}

#else

EndRequests::EndRequests(QObject *parent)
    : QObject(parent)
{ }

EndRequests::~EndRequests() = default;

void EndRequests::readRequest() { }

#endif
