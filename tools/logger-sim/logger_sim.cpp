/*
 * Accepts TCP connections on the local machine, cuts their bytes into request frames and answers
 * from in-memory counters. readFrom passes frames to handle, which builds a reply for answer;
 * there the configured faults shape it, and queuePieces and pump send it through the connection's
 * queue, which a flood bypasses. Stored counters leave out growth over time: it is added when they
 * are read or saved, so a change of day has to be applied before growth is taken.
 */
#include "logger_sim.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace loggersim {

LoggerSim::LoggerSim(Config config, QObject *parent)
    : QObject(parent)
    , m_config(std::move(config))
    , m_server(new QTcpServer(this))
    , m_bus1(kAddresses)
    , m_bus2(kAddresses)
    , m_frozen1(kAddresses, false)
    , m_frozen2(kAddresses, false)
{
    m_clock.start();
    if (m_config.dayTotals)
        m_day = m_config.today();
    // Distinct starting values per address and counter make misplaced records visible.
    for (int a = 0; a < kAddresses && !m_config.dayTotals; ++a) {
        // Address 3 starts at 301 to 304 on bus 1 and at 311 to 314 on bus 2.
        for (int k = 0; k < 4; ++k) {
            m_bus1[std::size_t(a)].counter[std::size_t(k)] = std::uint16_t(100 * a + k + 1);
            m_bus2[std::size_t(a)].counter[std::size_t(k)] = std::uint16_t(100 * a + k + 11);
        }
    }
    if (!m_config.logFile.isEmpty()) {
        // A failed open is not reported here; logging() then returns false, which main checks.
        m_log.setFileName(m_config.logFile);
        m_log.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text);
    }
    connect(m_server, &QTcpServer::newConnection, this, &LoggerSim::accept);
}

LoggerSim::~LoggerSim() = default;

bool LoggerSim::listen(quint16 port)
{
    return m_server->listen(QHostAddress::LocalHost, port);
}

quint16 LoggerSim::port() const
{
    return m_server->serverPort();
}

// Any bus other than 1 selects bus 2, so the caller has to check the bus; an address outside the
// table makes at() throw.
AddressCounters &LoggerSim::counters(int bus, int address)
{
    return (bus == 1 ? m_bus1 : m_bus2).at(std::size_t(address));
}

void LoggerSim::setFrozen(int bus, int address, bool frozen)
{
    (bus == 1 ? m_frozen1 : m_frozen2).at(std::size_t(address)) = frozen;
}

// Counts in whole steps: 90 seconds at 6 a minute give 90000 * 6 / 60000 = 9. The cast wraps at
// 65536, like the 16-bit counters it is added to.
std::uint16_t LoggerSim::growth() const
{
    return std::uint16_t(m_clock.elapsed() * m_config.ratePerMinute / 60000 - m_growthBeforeToday);
}

// Has to run before growth() wherever counters are read, as it moves the baseline growth()
// subtracts. TX and RX carry on over midnight.
void LoggerSim::startDayIfOver()
{
    if (!m_config.dayTotals || m_config.today() == m_day)
        return;
    m_day = m_config.today();
    // Books all growth up to now to earlier days, so growth() restarts at 0 together with the
    // counters.
    m_growthBeforeToday = m_clock.elapsed() * m_config.ratePerMinute / 60000;
    for (auto *bus : { &m_bus1, &m_bus2 }) {
        for (AddressCounters &c : *bus)
            c.counter = {};
    }
}

SavedState LoggerSim::state()
{
    startDayIfOver();
    SavedState saved { m_config.dayTotals ? m_day : m_config.today(), {} };
    const std::uint16_t grown = growth();
    for (const int bus : { 1, 2 }) {
        for (int a = 0; a < kAddresses; ++a) {
            // A copy, because growth added to the stored value would be added again by the next
            // read.
            AddressCounters shown = counters(bus, a);
            for (auto &value : shown.counter)
                value = std::uint16_t(value + grown);
            if (shown != AddressCounters {})
                saved.addresses.push_back({ bus, a, shown });
        }
    }
    return saved;
}

void LoggerSim::restore(const SavedState &saved)
{
    startDayIfOver();
    const bool sameDay = saved.day == (m_config.dayTotals ? m_day : m_config.today());
    const std::uint16_t grown = growth();
    // Entries with an impossible bus or address are skipped; addresses that are not in the list
    // keep their values.
    for (const SavedAddress &a : saved.addresses) {
        if ((a.bus != 1 && a.bus != 2) || a.address < 0 || a.address >= kAddresses)
            continue;
        // With 50 saved and 3 grown, 47 is stored and the next read gives 47 + 3. With 2 saved,
        // the subtraction wraps to 65535 and adding 3 wraps back to 2.
        AddressCounters &c = counters(a.bus, a.address);
        c.tx = a.values.tx;
        c.rx = a.values.rx;
        // The growth so far is added on every read; it is taken off here so that the next
        // read reports what was saved.
        for (std::size_t k = 0; k < c.counter.size(); ++k)
            c.counter[k] = sameDay ? std::uint16_t(a.values.counter[k] - grown) : std::uint16_t(0);
    }
}

QString LoggerSim::hex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

void LoggerSim::accept()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        ++m_connections;
        // Connected before the refusal below, so that a refused socket is deleted too. Erasing the
        // session when the socket is destroyed keeps dead pointers out of m_sessions.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QObject::destroyed, this, [this, socket] { m_sessions.erase(socket); });
        if (m_config.faults.refuse) {
            socket->close();
            continue;
        }
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        m_sessions[socket] = Session {};
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
    }
}

void LoggerSim::readFrom(QTcpSocket *socket)
{
    auto found = m_sessions.find(socket);
    if (found == m_sessions.end())
        return;
    // A request may arrive in parts, or several at once; what is left over waits in the session
    // for the next call.
    QByteArray &input = found->second.input;
    input.append(socket->readAll());
    for (;;) {
        // Resynchronise on the FF FF that starts every request.
        while (input.size() >= 2
            && !(std::uint8_t(input[0]) == 0xFF && std::uint8_t(input[1]) == 0xFF))
            input.remove(0, 1);
        if (input.size() < kFrameLength)
            break;
        const QByteArray frame = input.left(kFrameLength);
        // Removed whole even if its check turns out wrong; the search for FF FF then goes on
        // behind it.
        input.remove(0, kFrameLength);
        handle(socket, frame);
        // `input` lives inside the session, so the loop must stop if the session went away during
        // handle.
        if (m_sessions.find(socket) == m_sessions.end())
            return;
    }
}

void LoggerSim::handle(QTcpSocket *socket, const QByteArray &frame)
{
    // Kept and logged before parsing, so damaged frames are recorded too.
    m_frames.append(frame);
    if (m_log.isOpen()) {
        m_log.write(hex(frame).toLatin1() + '\n');
        m_log.flush();
    }
    const auto request = parseRequest(frame);
    if (!request)
        return; // a damaged request goes unanswered
    if (request->command() == kFirmware) {
        // Exactly four bytes: a shorter version is padded with spaces, a longer one cut.
        const QByteArray version = m_config.firmware.toLatin1().leftJustified(4, ' ', true);
        const int filler = std::clamp(m_config.firmwareReplyLength, kShortestFirmwareReply,
                               kLongestFirmwareReply)
            - kShortestFirmwareReply;
        answer(socket, reply(QByteArray(1, char(kFirmware)) + version + QByteArray(filler, '\0')),
            TargetFirmware);
        return;
    }
    if (request->command() == kReadMemory) {
        const int start = request->rangeStart();
        const int length = request->rangeEnd() - start;
        // The end of the range is exclusive. A reversed or too long range gets a single 0x15 byte,
        // without the leading FF or a check byte.
        if (length < 0 || length > kLongestRead) {
            answer(socket, QByteArray(1, char(0x15)), start >= kBus2Area ? TargetBus2 : TargetBus1);
            return;
        }
        // One zero byte goes on each side of the memory, and reply adds FF and the check, so a
        // read of 28 bytes is answered with 32.
        const QByteArray body
            = QByteArray(1, '\0') + readMemory(start, length) + QByteArray(1, '\0');
        answer(socket, reply(body), start >= kBus2Area ? TargetBus2 : TargetBus1);
        return;
    }
    answer(socket, QByteArray(1, char(0x15)), TargetAll);
}

QByteArray LoggerSim::readMemory(int start, int length)
{
    QByteArray memory;
    if (length == 0)
        return memory;
    const bool bus2 = start >= kBus2Area;
    const int area = bus2 ? kBus2Area : kBus1Area;
    if (start < area)
        return QByteArray(length, '\0');
    auto &table = bus2 ? m_bus2 : m_bus1;
    auto &frozen = bus2 ? m_frozen2 : m_frozen1;
    const int width = recordWidth(m_config.firmware);
    const int offset = start - area;
    // A range may start and end inside a record. With width 14, offset 20 and length 10, records 1
    // and 2 are built, and the final mid(6, 10) cuts out the bytes asked for.
    const int first = offset / width;
    const int last = (offset + length - 1) / width;
    startDayIfOver();
    const std::uint16_t grown = growth();
    for (int a = first; a <= last; ++a) {
        if (a >= kAddresses) {
            memory.append(QByteArray(width, '\0'));
            continue;
        }
        AddressCounters &c = table[std::size_t(a)];
        // Copied before TX and RX advance, so a read reports the values from before it. A record
        // touched only in part advances as well.
        AddressCounters shown = c;
        for (auto &value : shown.counter)
            value = std::uint16_t(value + grown);
        memory.append(record(shown, width));
        ++c.tx;
        if (!frozen[std::size_t(a)])
            ++c.rx;
    }
    return memory.mid(offset % width, length);
}

// Faults have an order: silent beats flood, and flood replaces the reply altogether. Garbage, bad
// check and wrong length can add up; closing mid-reply then beats dripping, which beats splitting.
// Replies outside the targets go out whole and without delay of their own.
void LoggerSim::answer(QTcpSocket *socket, QByteArray bytes, Target target)
{
    const Faults &f = m_config.faults;
    if (!(f.targets & target)) {
        queuePieces(socket, { bytes }, 0, false, 0);
        return;
    }
    if (f.silent)
        return;
    if (f.flood) {
        QPointer<QTcpSocket> guard(socket);
        QTimer::singleShot(f.delayMs, this, [this, guard, n = f.floodBytes] {
            if (guard)
                flood(guard, n);
        });
        return;
    }
    if (f.garbage) {
        for (qsizetype i = 0; i < bytes.size(); ++i)
            bytes[i] = char(0x15 + 7 * i);
    }
    // Comes before the extra byte is added, so the flipped bit is in the reply's own last byte.
    if (f.badCheck && !bytes.isEmpty())
        bytes[bytes.size() - 1] = char(bytes[bytes.size() - 1] ^ 0x01);
    if (f.wrongLength)
        bytes.append('\0');

    QList<QByteArray> pieces;
    bool closeAfter = false;
    if (f.closeMidReply) {
        // A 7-byte reply is cut to 3 bytes; a single byte is still sent.
        pieces = { bytes.left(std::max<qsizetype>(1, bytes.size() / 2)) };
        closeAfter = true;
    } else if (f.drip || f.splitBytes > 0) {
        // With splitBytes 3, a 7-byte reply goes out as 3, 3 and 1 bytes.
        const qsizetype step = f.drip ? 1 : f.splitBytes;
        for (qsizetype i = 0; i < bytes.size(); i += step)
            pieces.append(bytes.mid(i, step));
    } else {
        pieces = { bytes };
    }
    queuePieces(socket, pieces, f.drip ? f.dripMs : f.splitGapMs, closeAfter, f.delayMs);
}

// Appends behind what earlier replies still have queued, so the first delay starts only once those
// pieces are out.
void LoggerSim::queuePieces(QTcpSocket *socket, const QList<QByteArray> &pieces, int gapMs,
    bool closeAfter, int firstDelayMs)
{
    const auto found = m_sessions.find(socket);
    if (found == m_sessions.end() || pieces.isEmpty())
        return;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        found->second.outgoing.append(Piece {
            pieces[i], i == 0 ? firstDelayMs : gapMs, closeAfter && i == pieces.size() - 1 });
    }
    pump(socket);
}

// At most one delay runs per connection: while `waiting` is set, further calls return and the
// timer's callback carries on with the queue.
void LoggerSim::pump(QTcpSocket *socket)
{
    for (;;) {
        const auto found = m_sessions.find(socket);
        if (found == m_sessions.end())
            return;
        Session &session = found->second;
        if (session.waiting || session.outgoing.isEmpty())
            return;
        const Piece piece = session.outgoing.takeFirst();
        if (piece.delayMs > 0) {
            session.waiting = true;
            // The timer belongs to the simulator and can outlive the socket, so the callback
            // checks both the socket and its session.
            QPointer<QTcpSocket> guard(socket);
            QTimer::singleShot(piece.delayMs, this, [this, guard, piece] {
                if (!guard)
                    return;
                const auto still = m_sessions.find(guard.data());
                if (still == m_sessions.end())
                    return;
                still->second.waiting = false;
                if (deliver(guard, piece))
                    pump(guard);
            });
            return;
        }
        if (!deliver(socket, piece))
            return;
    }
}

bool LoggerSim::deliver(QTcpSocket *socket, const Piece &piece)
{
    const auto found = m_sessions.find(socket);
    // Emptying the queue keeps later replies from following one that was cut off.
    if (socket->state() != QAbstractSocket::ConnectedState || piece.closeAfter) {
        if (found != m_sessions.end())
            found->second.outgoing.clear();
    }
    if (socket->state() != QAbstractSocket::ConnectedState)
        return false;
    socket->write(piece.bytes);
    socket->flush();
    if (piece.closeAfter) {
        // Qt sends what is still buffered before it closes, so the half reply goes out first.
        socket->disconnectFromHost();
        return false;
    }
    return true;
}

void LoggerSim::flood(QTcpSocket *socket, qint64 remaining)
{
    // Keeps a fixed amount queued, topping it up as the peer takes it, until all is sent.
    static constexpr qint64 kChunk = 64 * 1024;
    QPointer<QTcpSocket> guard(socket);
    // Shared, because the connection holds its own copy of the lambda and both must count down the
    // same total.
    auto left = std::make_shared<qint64>(remaining);
    auto topUp = [guard, left] {
        while (guard && *left > 0 && guard->bytesToWrite() < 4 * kChunk
            && guard->state() == QAbstractSocket::ConnectedState) {
            const qint64 n = std::min(kChunk, *left);
            guard->write(QByteArray(n, char(0xAA)));
            *left -= n;
        }
    };
    connect(socket, &QTcpSocket::bytesWritten, socket, topUp);
    // bytesWritten comes only after a write, so the first round is started by hand.
    topUp();
}

} // namespace loggersim
