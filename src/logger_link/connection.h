#pragma once

#include "config_store/model.h"
#include "logger_link/frames.h"
#include "platform/messages.h"

#include <QObject>
#include <QPointer>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include <sys/socket.h>

class QEventLoop;
class QSocketNotifier;
struct LoggerLookup;

// How long the link waits for the logger. The defaults are the program's; tests shorten them.
struct LoggerLimits
{
    std::chrono::milliseconds connect { 5000 };
    std::chrono::milliseconds reply { 5000 };
    std::chrono::milliseconds firmware { 2000 };
    // The firmware reply has no fixed length. Once the version is in, the rest of it is
    // let in until the reply ends in its check byte or, failing that, until the line has
    // been quiet this long (within the firmware limit), so that none of it can lead the
    // next reply.
    std::chrono::milliseconds firmwareQuiet { 150 };
};

// Everything the receive path keeps is bounded by this: far above the longest reply a
// query can ask for (255 addresses of 14 bytes + 4), so a flooding peer costs no memory.
constexpr qsizetype kReceiveBufferCap = 4096;

// State of the query in progress. Shared with the code that waits, so that a wait ended by
// abort() or by the link's destruction can still be told apart safely on the way out.
struct QueryState
{
    bool busy = false;
    bool stopped = false;
    QEventLoop *loop = nullptr;
};

// The TCP connection to the logger: connecting, sending request frames, collecting what
// arrives into Model::ReceiveBuffer and waiting for a reply. Every wait runs a nested event
// loop that wakes on arriving data, on socket state changes and on its deadline, so the
// window stays responsive and an idle wait costs no CPU.
// The socket is a plain non-blocking one watched by socket notifiers: a query is a handful
// of small exchanges, and Qt's socket classes spend more system calls on each than the
// exchange itself, besides pulling in Qt Network at start-up. An address literal connects
// at once; any other name is looked up on a thread of its own within the connect limit.
class LoggerConnection : public QObject
{
    Q_OBJECT
public:
    enum class WaitEnd
    {
        Done,
        TimedOut,
        Stopped
    };

    LoggerConnection(
        Model &model, Messages &messages, LoggerLimits limits = {}, QObject *parent = nullptr);
    ~LoggerConnection() override;

    // Drops any earlier connection and connects to IPaddress:PortNumber; true once
    // connected within the connect limit. Empty settings give false at once; a port that is
    // not a number from 0 to 65535 shows its failure and gives false. A refused connection
    // is not reported early: the wait runs to its limit (or to stop()).
    bool ConnectLogger();

    // Empties ReceiveBuffer, then writes the request frame in one piece; false when not
    // connected or a field is not a byte.
    bool SendFrame(const frames::Fields &fields);

    // Waits until ReceiveBuffer holds at least expectedLength bytes, the connection is gone,
    // or the reply limit passes; true only for exactly expectedLength bytes forming a valid
    // reply. A reply that grows past the expected length fails at once.
    bool WaitForReply(int expectedLength);

    // Runs the event loop until done() holds (checked at once and after every arrival or
    // state change), the limit passes, or the wait is stopped. After Stopped the caller
    // must return at once without touching this object: it may be gone.
    WaitEnd waitFor(std::chrono::milliseconds limit, const std::function<bool()> &done);

    bool isConnected() const;
    void close();

    // Ends the running wait at once; it returns Stopped.
    void stop();

    const std::shared_ptr<QueryState> &queryState() const { return m_state; }
    const LoggerLimits &limits() const { return m_limits; }

Q_SIGNALS:
    // Bytes arrived or the socket's state changed: what a wait wakes on.
    void activity(QPrivateSignal);

private:
    enum class SocketState
    {
        Closed,
        LookingUp,
        Connecting,
        Connected
    };

    void receive();
    void startConnect(const QString &host, quint16 port);
    void lookedUp(
        const std::shared_ptr<LoggerLookup> &lookup, std::vector<sockaddr_storage> addresses);
    void connectNext();
    void connectFinished();
    void connected();
    void writePending();
    void closeSocket(SocketState after);
    void changeState(SocketState state);

    Model &m_model;
    Messages &m_messages;
    LoggerLimits m_limits;
    std::shared_ptr<QueryState> m_state;
    SocketState m_socketState = SocketState::Closed;
    int m_fd = -1;
    QSocketNotifier *m_readNotifier = nullptr;
    QSocketNotifier *m_writeNotifier = nullptr;
    // Addresses still to try for the connect in progress, in the resolver's order.
    std::vector<sockaddr_storage> m_addresses;
    std::size_t m_nextAddress = 0;
    // What the kernel did not take yet of the last request.
    QByteArray m_unsent;
    std::shared_ptr<LoggerLookup> m_lookup;
};

// Shows the busy pointer while it lives, when there is a GUI to show it on.
class BusyCursor
{
public:
    BusyCursor();
    ~BusyCursor();
    void release();
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;

private:
    bool m_shown = false;
};
