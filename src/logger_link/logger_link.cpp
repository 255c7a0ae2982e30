#include "logger_link/logger_link.h"

#include "platform/checked.h"

#include <QDeadlineTimer>
#include <algorithm>

namespace {

// Marks the query as running for as long as it lives; works on the shared state so it is
// safe even when the link is destroyed during a wait.
class BusyFlag
{
public:
    explicit BusyFlag(std::shared_ptr<QueryState> state)
        : m_state(std::move(state))
    {
        m_state->busy = true;
        m_state->stopped = false;
    }
    ~BusyFlag() { m_state->busy = false; }
    BusyFlag(const BusyFlag &) = delete;
    BusyFlag &operator=(const BusyFlag &) = delete;

private:
    std::shared_ptr<QueryState> m_state;
};

} // namespace

int failureNumber(const Failure &failure)
{
    const QString &d = failure.description();
    if (d == Failure::overflow().description())
        return 6;
    if (d == Failure::subscriptOutOfRange().description())
        return 9;
    if (d == Failure::typeMismatch().description())
        return 13;
    return 0;
}

LoggerLink::LoggerLink(
    Model &model, LoggerView &view, Messages &messages, LoggerLimits limits, QObject *parent)
    : QObject(parent)
    , m_model(model)
    , m_view(view)
    , m_messages(messages)
    , m_connection(model, messages, limits)
{ }

LoggerLink::~LoggerLink() = default;

bool LoggerLink::isBusy() const
{
    return m_connection.queryState()->busy;
}

bool LoggerLink::busRead(int bus) const
{
    return (bus == 1 || bus == 2) && m_busRead[std::size_t(bus - 1)];
}

void LoggerLink::abort()
{
    if (isBusy())
        m_connection.stop();
}

QString LoggerLink::firmwareFromReply(const QByteArray &reply) const
{
    return frames::firmwareText(reply);
}

bool LoggerLink::GetCounts(bool CheckAlive, bool NewInterval)
{
    const std::shared_ptr<QueryState> state = m_connection.queryState();
    if (state->busy)
        return false;
    const BusyFlag running(state);
    BusyCursor cursor;
    m_busRead = {};

    if (!m_connection.ConnectLogger()) {
        if (!state->stopped)
            m_connection.close();
        return false;
    }
    if (state->stopped)
        return false;
    try {
        m_view.clearStatus();
        QString firmware = m_view.firmwareText();
        if (firmware.isEmpty() || firmware == QLatin1String("?")) {
            firmware = GetFirmwareVersion();
            if (state->stopped)
                return false;
            m_view.setFirmwareText(firmware);
        }
        const int width = frames::RecordWidth(firmware);

        const BusResult bus1 = queryBus(frames::kBus1Start, m_model.MaxAddressHW1, width,
            m_model.CountsHW1, true, CheckAlive, NewInterval, cursor);
        if (bus1 == BusResult::Stop)
            return false;
        m_busRead[0] = bus1 == BusResult::Stored;
        const BusResult bus2 = queryBus(frames::kBus2Start, m_model.MaxAddressHW2, width,
            m_model.CountsHW2, false, CheckAlive, NewInterval, cursor);
        if (bus2 == BusResult::Stop)
            return false;
        m_busRead[1] = bus2 == BusResult::Stored;
    } catch (const Failure &failure) {
        cursor.release();
        m_messages.error(failure.description());
        return false;
    }
    m_connection.close();
    return true;
}

LoggerLink::BusResult LoggerLink::queryBus(int start, int count, int width,
    std::array<CountRecord, kCountRows> &table, bool firstBus, bool CheckAlive, bool NewInterval,
    BusyCursor &cursor)
{
    const std::shared_ptr<QueryState> state = m_connection.queryState();
    // Sent even without units on the bus; the logger then answers with an empty area.
    m_connection.SendFrame(frames::countAreaRequest(start, count, width));
    const bool valid = m_connection.WaitForReply(frames::countReplyLength(count, width));
    if (state->stopped)
        return BusResult::Stop;
    if (!valid)
        return BusResult::Unchanged;

    const QByteArray &reply = m_model.ReceiveBuffer;
    for (int record = 1; record <= count; ++record) {
        try {
            frames::storeRecord(
                reply, record, width, checked::at(table, record), CheckAlive, NewInterval);
        } catch (const Failure &failure) {
            // A unit address beyond the table. On the first bus it ends the query (the
            // connection is dropped by the next connect); on the second the record is
            // passed over.
            if (firstBus) {
                cursor.release();
                m_messages.error(failure.description());
                return BusResult::Stop;
            }
        }
    }
    return BusResult::Stored;
}

QString LoggerLink::GetFirmwareVersion()
{
    const std::shared_ptr<QueryState> state = m_connection.queryState();
    QString result = QStringLiteral("?");
    m_model.ReceiveBuffer.clear();
    try {
        if (m_connection.SendFrame(frames::firmwareRequest())) {
            const QByteArray &buffer = m_model.ReceiveBuffer;
            const auto startsReply
                = [&buffer] { return !buffer.isEmpty() && std::uint8_t(buffer[0]) == 0xFF; };
            const QDeadlineTimer limit(m_connection.limits().firmware, Qt::PreciseTimer);
            const auto remaining = [&limit] {
                return std::chrono::milliseconds(std::max<qint64>(0, limit.remainingTime()));
            };
            // The reply's length is not fixed; the version text is complete once the
            // first six bytes are in. Taking it at the first byte would read a reply that
            // arrives in pieces as a shorter version, and keep that for the location.
            auto end = m_connection.waitFor(remaining(), [&] {
                return (startsReply() && buffer.size() >= frames::kFirmwareReplyMinimum)
                    || !m_connection.isConnected();
            });
            if (end == LoggerConnection::WaitEnd::Stopped)
                return result;
            if (startsReply())
                result = firmwareFromReply(buffer);
            // A logger sends more than the version (filler, its check byte), and what
            // comes after the next request has gone out would lead that reply. So the
            // rest is let in: up to the check byte that ends every reply of the logger,
            // or, for a reply that does not end so, until the line is quiet. It is
            // dropped below.
            const auto whole = [&buffer] {
                return buffer.size() > frames::kFirmwareReplyMinimum && frames::CheckReply(buffer);
            };
            while (
                end == LoggerConnection::WaitEnd::Done && m_connection.isConnected() && !whole()) {
                const qsizetype seen = buffer.size();
                const auto quiet = std::min(m_connection.limits().firmwareQuiet, remaining());
                end = m_connection.waitFor(
                    quiet, [&] { return buffer.size() != seen || !m_connection.isConnected(); });
                if (end == LoggerConnection::WaitEnd::Stopped)
                    return result;
            }
        }
    } catch (const Failure &failure) {
        result = QStringLiteral("0");
        m_messages.error(QString::number(failureNumber(failure)) + QStringLiteral("\r\n")
            + failure.description());
    }
    m_model.ReceiveBuffer.clear();
    return result;
}
