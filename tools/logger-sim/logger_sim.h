#pragma once

#include "sim_protocol.h"
#include "sim_state.h"

#include <QByteArray>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <vector>

class QTcpServer;
class QTcpSocket;

namespace loggersim {

// Which replies the reply faults below apply to.
enum Target : unsigned
{
    TargetFirmware = 1,
    TargetBus1 = 2,
    TargetBus2 = 4,
    TargetAll = 7,
};

struct Faults
{
    unsigned targets = TargetAll;
    int delayMs = 0; // wait this long before answering
    int splitBytes = 0; // send the reply in pieces of this many bytes ...
    int splitGapMs = 50; // ... this far apart
    bool badCheck = false; // last byte off by one bit
    bool wrongLength = false; // one byte more than asked for
    bool closeMidReply = false; // half the reply, then hang up
    bool silent = false; // never answer
    bool garbage = false; // bytes of the right length that are no reply
    bool flood = false; // megabytes of filler instead of the reply, without pause
    qint64 floodBytes = 8 * 1024 * 1024;
    bool drip = false; // the reply one byte at a time ...
    int dripMs = 1000; // ... this far apart
    bool refuse = false; // hang up on every connection at once
};

struct Config
{
    QString firmware = QStringLiteral("1.08");
    // Bytes of the firmware reply: FF, the command, four version bytes, zero filler up
    // to this length, the check byte. At least 7.
    int firmwareReplyLength = kShortestFirmwareReply;
    int ratePerMinute = 6; // growth of every counter
    Faults faults;
    QString logFile; // every received frame in hex, one per line
    // The counters are day totals, as the real logger's: they start at 0 and again at
    // 0 at local midnight. Otherwise they start at distinct values and never start again.
    bool dayTotals = false;
    std::function<QDate()> today = [] { return QDate::currentDate(); };
};

// Plays the data logger on 127.0.0.1: answers the firmware request and memory reads of
// both buses' count areas from a memory image of 256 bus addresses per bus. TX and RX of
// every address read advance by one per read (RX not for frozen addresses); counters grow
// with time at the configured rate. Like a logger, it answers the requests of a connection
// one after the other: a reply that goes out in pieces is complete before the next begins.
class LoggerSim : public QObject
{
    Q_OBJECT
public:
    explicit LoggerSim(Config config = {}, QObject *parent = nullptr);
    ~LoggerSim() override;

    // Port 0 takes any free port. False when the port cannot be had.
    bool listen(quint16 port = 0);
    quint16 port() const;

    Config &config() { return m_config; }
    Faults &faults() { return m_config.faults; }

    // Values the next read reports for bus (1, 2) and bus address (0..255), before growth.
    AddressCounters &counters(int bus, int address);
    void setFrozen(int bus, int address, bool frozen);

    // What the next read would report of every bus address that holds anything, and the
    // day it counts. Starts a new day first when midnight has passed (day totals).
    SavedState state();
    // Goes on from `saved`: TX and RX always; the counters only when it was saved on the
    // day the counters count now, as day totals of an earlier day are gone at midnight.
    void restore(const SavedState &saved);

    // Frames received so far (valid or not), oldest first.
    const QList<QByteArray> &frames() const { return m_frames; }
    bool logging() const { return m_log.isOpen(); }
    int connectionCount() const { return m_connections; }

    static QString hex(const QByteArray &bytes);

private:
    struct Piece
    {
        QByteArray bytes;
        int delayMs = 0; // after the piece before it
        bool closeAfter = false;
    };
    struct Session
    {
        QByteArray input;
        QList<Piece> outgoing; // in the order they go out
        bool waiting = false; // a piece's delay is running
    };

    void accept();
    void readFrom(QTcpSocket *socket);
    void handle(QTcpSocket *socket, const QByteArray &frame);
    QByteArray readMemory(int start, int length);
    void answer(QTcpSocket *socket, QByteArray bytes, Target target);
    void queuePieces(QTcpSocket *socket, const QList<QByteArray> &pieces, int gapMs,
        bool closeAfter, int firstDelayMs);
    // Sends what is queued for `socket`, piece after piece, each after its delay.
    void pump(QTcpSocket *socket);
    // False when nothing more may go out on the connection.
    bool deliver(QTcpSocket *socket, const Piece &piece);
    void flood(QTcpSocket *socket, qint64 remaining);
    // Growth of every counter since the start, less that before the day began.
    std::uint16_t growth() const;
    // With day totals, sets the counters to 0 when the day they count is over.
    void startDayIfOver();

    Config m_config;
    QTcpServer *m_server;
    QElapsedTimer m_clock;
    qint64 m_growthBeforeToday = 0;
    QDate m_day; // the day the counters count (day totals only)
    std::vector<AddressCounters> m_bus1, m_bus2;
    std::vector<bool> m_frozen1, m_frozen2;
    std::map<QTcpSocket *, Session> m_sessions;
    QList<QByteArray> m_frames;
    QFile m_log;
    int m_connections = 0;
};

} // namespace loggersim
