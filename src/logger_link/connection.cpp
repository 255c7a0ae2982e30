#include "logger_link/connection.h"

#include "platform/checked.h"

#include <QCursor>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTcpSocket>
#include <QTimer>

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

LoggerConnection::LoggerConnection(
    Model &model, Messages &messages, LoggerLimits limits, QObject *parent)
    : QObject(parent)
    , m_model(model)
    , m_messages(messages)
    , m_limits(limits)
    , m_socket(new QTcpSocket(this))
    , m_state(std::make_shared<QueryState>())
{
    // Bounds what Qt itself holds for us between two arrivals.
    m_socket->setReadBufferSize(kReceiveBufferCap);
    connect(m_socket, &QTcpSocket::readyRead, this, &LoggerConnection::receive);
    connect(m_socket, &QAbstractSocket::connected, this, [this] {
        // Request frames are tiny; do not let Nagle hold them back.
        m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    });
}

LoggerConnection::~LoggerConnection()
{
    stop();
}

void LoggerConnection::receive()
{
    try {
        if (m_socket->bytesAvailable() <= 0)
            return;
        const QByteArray data = m_socket->readAll();
        const qsizetype room = kReceiveBufferCap - m_model.ReceiveBuffer.size();
        if (room > 0)
            m_model.ReceiveBuffer.append(data.left(room));
    } catch (...) {
        // A failure while receiving is ignored; what arrived so far stays.
    }
}

bool LoggerConnection::ConnectLogger()
{
    if (m_model.PortNumber.isEmpty() || m_model.IPaddress.isEmpty())
        return false;
    try {
        if (m_socket->state() != QAbstractSocket::UnconnectedState)
            m_socket->abort();
        const std::int32_t port = checked::toInt32(m_model.PortNumber);
        if (port < 0 || port > 65535)
            throw Failure::overflow();
        m_socket->connectToHost(m_model.IPaddress, quint16(port));
        const auto end = waitFor(m_limits.connect,
            [this] { return m_socket->state() == QAbstractSocket::ConnectedState; });
        if (end == WaitEnd::Stopped)
            return false;
        return m_socket->state() == QAbstractSocket::ConnectedState;
    } catch (const Failure &failure) {
        m_messages.error(failure.description());
        return false;
    }
}

bool LoggerConnection::SendFrame(const frames::Fields &fields)
{
    m_model.ReceiveBuffer.clear();
    try {
        const QByteArray frame = frames::requestFrame(fields);
        if (!isConnected())
            return false;
        if (m_socket->write(frame) != frame.size())
            return false;
        m_socket->flush();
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
    // Registered after receive(), so the buffer already holds the new bytes when this runs.
    connect(m_socket, &QTcpSocket::readyRead, &loop, wake);
    connect(m_socket, &QAbstractSocket::stateChanged, &loop, wake);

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
        if (!isConnected())
            receive(); // whatever is still buffered after the peer closed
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
    return m_socket->state() == QAbstractSocket::ConnectedState;
}

void LoggerConnection::close()
{
    if (m_socket->state() != QAbstractSocket::UnconnectedState)
        m_socket->close();
}

void LoggerConnection::stop()
{
    m_state->stopped = true;
    if (m_state->loop)
        m_state->loop->quit();
}
