#include "logger_link/connection.h"

#include "platform/checked.h"

#include <QCursor>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <unistd.h>

BusyCursor::BusyCursor()
{
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        m_shown = true;
    }
}

BusyCursor::~BusyCursor()
{
    release();
}

void BusyCursor::release()
{
    if (m_shown) {
        QGuiApplication::restoreOverrideCursor();
        m_shown = false;
    }
}

// The handle of one name lookup, shared with the thread doing it: the thread hands its result
// back only while `owner` is set, under the mutex, so a connection closed or destroyed in the
// meantime is never touched.
struct LoggerLookup
{
    std::mutex mutex;
    LoggerConnection *owner = nullptr;
};

namespace {

// At most this much is read per wake-up, so that a peer that keeps sending cannot hold the
// window; the rest waits for the next turn of the event loop.
constexpr int kReadsPerWake = 16;

// The addresses `host` stands for, with `port`; `flags` AI_NUMERICHOST takes literals only.
std::vector<sockaddr_storage> resolve(const QByteArray &host, quint16 port, int flags)
{
    std::vector<sockaddr_storage> found;
    if (host.isEmpty() || host.contains('\0'))
        return found;
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = flags;
    addrinfo *list = nullptr;
    if (::getaddrinfo(host.constData(), nullptr, &hints, &list) != 0)
        return found;
    for (const addrinfo *entry = list; entry; entry = entry->ai_next) {
        sockaddr_storage address {};
        if (entry->ai_family == AF_INET && entry->ai_addrlen == sizeof(sockaddr_in)) {
            std::memcpy(&address, entry->ai_addr, sizeof(sockaddr_in));
            reinterpret_cast<sockaddr_in *>(&address)->sin_port = htons(port);
        } else if (entry->ai_family == AF_INET6 && entry->ai_addrlen == sizeof(sockaddr_in6)) {
            std::memcpy(&address, entry->ai_addr, sizeof(sockaddr_in6));
            reinterpret_cast<sockaddr_in6 *>(&address)->sin6_port = htons(port);
        } else {
            continue;
        }
        found.push_back(address);
    }
    ::freeaddrinfo(list);
    return found;
}

} // namespace

LoggerConnection::LoggerConnection(
    Model &model, Messages &messages, LoggerLimits limits, QObject *parent)
    : QObject(parent)
    , m_model(model)
    , m_messages(messages)
    , m_limits(limits)
    , m_state(std::make_shared<QueryState>())
{ }

LoggerConnection::~LoggerConnection()
{
    stop();
    if (m_lookup) {
        const std::lock_guard<std::mutex> lock(m_lookup->mutex);
        m_lookup->owner = nullptr;
    }
    delete m_readNotifier;
    delete m_writeNotifier;
    if (m_fd >= 0)
        ::close(m_fd);
}

void LoggerConnection::receive()
{
    if (m_socketState != SocketState::Connected)
        return;
    char chunk[kReceiveBufferCap];
    bool arrived = false;
    bool ended = false;
    for (int read = 0; read < kReadsPerWake; ++read) {
        const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
        if (n > 0) {
            arrived = true;
            try {
                const qsizetype room = kReceiveBufferCap - m_model.ReceiveBuffer.size();
                if (room > 0)
                    m_model.ReceiveBuffer.append(chunk, std::min<qsizetype>(room, n));
            } catch (...) {
                // A failure while receiving is ignored; what arrived so far stays.
            }
            // A short read emptied the socket; asking again would only hear EAGAIN.
            if (std::size_t(n) < sizeof chunk)
                break;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // End of stream, or the connection failed: either way it is gone.
        ended = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
        break;
    }
    if (ended)
        closeSocket(SocketState::Closed);
    else if (arrived)
        Q_EMIT activity(QPrivateSignal());
}

bool LoggerConnection::ConnectLogger()
{
    if (m_model.PortNumber.isEmpty() || m_model.IPaddress.isEmpty())
        return false;
    try {
        if (m_socketState != SocketState::Closed)
            closeSocket(SocketState::Closed);
        const std::int32_t port = checked::toInt32(m_model.PortNumber);
        if (port < 0 || port > 65535)
            throw Failure::overflow();
        startConnect(m_model.IPaddress, quint16(port));
        const auto end = waitFor(m_limits.connect, [this] { return isConnected(); });
        if (end == WaitEnd::Stopped)
            return false;
        return isConnected();
    } catch (const Failure &failure) {
        m_messages.error(failure.description());
        return false;
    }
}

void LoggerConnection::startConnect(const QString &host, quint16 port)
{
    // Address literals are taken with surrounding blanks, as operators type them; a name is
    // looked up as it stands.
    m_addresses = resolve(host.trimmed().toUtf8(), port, AI_NUMERICHOST);
    m_nextAddress = 0;
    if (!m_addresses.empty()) {
        connectNext();
        return;
    }
    // A name: the lookup may take seconds, so it runs beside the event loop.
    auto lookup = std::make_shared<LoggerLookup>();
    lookup->owner = this;
    m_lookup = lookup;
    changeState(SocketState::LookingUp);
    try {
        std::thread([lookup, name = host.toUtf8(), port] {
            std::vector<sockaddr_storage> found = resolve(name, port, 0);
            const std::lock_guard<std::mutex> lock(lookup->mutex);
            if (LoggerConnection *owner = lookup->owner) {
                QMetaObject::invokeMethod(
                    owner,
                    [owner, lookup, found = std::move(found)]() mutable {
                        owner->lookedUp(lookup, std::move(found));
                    },
                    Qt::QueuedConnection);
            }
        }).detach();
    } catch (const std::system_error &) {
        // No thread for the lookup: the name does not resolve, which shows at the limit.
        m_lookup.reset();
        changeState(SocketState::Closed);
    }
}

void LoggerConnection::lookedUp(
    const std::shared_ptr<LoggerLookup> &lookup, std::vector<sockaddr_storage> addresses)
{
    if (lookup != m_lookup)
        return; // closed or connecting elsewhere since
    m_lookup.reset();
    m_addresses = std::move(addresses);
    m_nextAddress = 0;
    connectNext();
}

void LoggerConnection::connectNext()
{
    // Each address in turn, as a name may stand for several (IPv6 and IPv4, say).
    while (m_nextAddress < m_addresses.size()) {
        const sockaddr_storage &address = m_addresses[m_nextAddress++];
        const int fd = ::socket(address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0)
            continue;
        const socklen_t length
            = address.ss_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
        const int result = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), length);
        if (result == 0) {
            m_fd = fd;
            connected();
            return;
        }
        // Interrupted, a non-blocking connect goes on by itself.
        if (errno == EINPROGRESS || errno == EINTR) {
            m_fd = fd;
            m_writeNotifier = new QSocketNotifier(fd, QSocketNotifier::Write, this);
            connect(m_writeNotifier, &QSocketNotifier::activated, this,
                &LoggerConnection::connectFinished);
            changeState(SocketState::Connecting);
            return;
        }
        ::close(fd);
    }
    // Nothing left to try. Like a refusal this is not reported: the wait runs to its limit.
    m_addresses.clear();
    changeState(SocketState::Closed);
}

void LoggerConnection::connectFinished()
{
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        error = errno;
    if (error == 0) {
        connected();
        return;
    }
    delete m_writeNotifier;
    m_writeNotifier = nullptr;
    ::close(m_fd);
    m_fd = -1;
    connectNext();
}

void LoggerConnection::connected()
{
    delete m_writeNotifier;
    m_writeNotifier = nullptr;
    m_addresses.clear();
    // Request frames are tiny; do not let Nagle hold them back.
    const int one = 1;
    ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    m_readNotifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &LoggerConnection::receive);
    changeState(SocketState::Connected);
}

bool LoggerConnection::SendFrame(const frames::Fields &fields)
{
    m_model.ReceiveBuffer.clear();
    try {
        const QByteArray frame = frames::requestFrame(fields);
        if (!isConnected())
            return false;
        // Handed to the kernel at once; a write notifier only for what it does not take.
        m_unsent.append(frame);
        writePending();
        return true;
    } catch (...) {
        return false;
    }
}

bool LoggerConnection::WaitForReply(int expectedLength)
{
    BusyCursor busy;
    try {
        const auto end = waitFor(m_limits.reply, [this, expectedLength] {
            return m_model.ReceiveBuffer.size() >= expectedLength || !isConnected();
        });
        if (end == WaitEnd::Stopped)
            return false;
        return m_model.ReceiveBuffer.size() == expectedLength
            && frames::CheckReply(m_model.ReceiveBuffer);
    } catch (const Failure &failure) {
        busy.release();
        m_messages.error(failure.description());
        return false;
    }
}

LoggerConnection::WaitEnd LoggerConnection::waitFor(
    std::chrono::milliseconds limit, const std::function<bool()> &done)
{
    // Copies: after a stop this object may be destroyed while we still unwind.
    const std::shared_ptr<QueryState> state = m_state;
    if (state->stopped)
        return WaitEnd::Stopped;
    if (done())
        return WaitEnd::Done;

    const QDeadlineTimer deadline(limit, Qt::PreciseTimer);
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);

    bool woken = false;
    auto wake = [&] {
        woken = true;
        loop.quit();
    };
    connect(&timer, &QTimer::timeout, &loop, wake);
    // Emitted after receive(), so the buffer already holds the new bytes when this runs.
    connect(this, &LoggerConnection::activity, &loop, wake);

    QEventLoop *const outer = state->loop;
    state->loop = &loop;
    WaitEnd end = WaitEnd::TimedOut;
    for (;;) {
        woken = false;
        timer.start(std::chrono::milliseconds(std::max<qint64>(0, deadline.remainingTime())));
        loop.exec();
        if (state->stopped || !woken) {
            // Stopped by stop(), by the destructor, or by the application quitting every
            // event loop: nothing here may be touched any more.
            state->stopped = true;
            end = WaitEnd::Stopped;
            break;
        }
        if (done()) {
            end = WaitEnd::Done;
            break;
        }
        if (deadline.hasExpired())
            break;
    }
    state->loop = outer;
    return end;
}

bool LoggerConnection::isConnected() const
{
    return m_socketState == SocketState::Connected;
}

void LoggerConnection::writePending()
{
    while (!m_unsent.isEmpty()) {
        const ssize_t n
            = ::send(m_fd, m_unsent.constData(), std::size_t(m_unsent.size()), MSG_NOSIGNAL);
        if (n >= 0) {
            m_unsent.remove(0, n);
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (!m_writeNotifier) {
                m_writeNotifier = new QSocketNotifier(m_fd, QSocketNotifier::Write, this);
                connect(m_writeNotifier, &QSocketNotifier::activated, this,
                    &LoggerConnection::writePending);
            }
            return;
        }
        // The peer is gone. What it sent before still counts.
        m_unsent.clear();
        receive();
        if (m_socketState != SocketState::Closed)
            closeSocket(SocketState::Closed);
        return;
    }
    delete m_writeNotifier;
    m_writeNotifier = nullptr;
}

void LoggerConnection::close()
{
    if (m_socketState != SocketState::Closed)
        closeSocket(SocketState::Closed);
}

void LoggerConnection::closeSocket(SocketState after)
{
    if (m_lookup) {
        const std::lock_guard<std::mutex> lock(m_lookup->mutex);
        m_lookup->owner = nullptr;
    }
    m_lookup.reset();
    delete m_readNotifier;
    m_readNotifier = nullptr;
    delete m_writeNotifier;
    m_writeNotifier = nullptr;
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    m_addresses.clear();
    m_nextAddress = 0;
    m_unsent.clear();
    changeState(after);
}

void LoggerConnection::changeState(SocketState state)
{
    m_socketState = state;
    Q_EMIT activity(QPrivateSignal());
}

void LoggerConnection::stop()
{
    m_state->stopped = true;
    if (m_state->loop)
        m_state->loop->quit();
}
