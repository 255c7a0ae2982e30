// Loggers that misbehave after the tables already hold good values: every query
// ends within its limits, the window's timer keeps ticking during the waits, the
// receive buffer stays within its cap, a bus whose reply is bad keeps its last
// good values, and the next query to a sound logger reads again.
#include "logger_link/logger_link.h"

#include "logger_sim.h"
#include "sim_protocol.h"
#include "support/recording_messages.h"
#include "support/test_support.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace std::chrono_literals;

namespace {

class FakeView : public LoggerView
{
public:
    QString firmwareText() const override { return firmware; }
    void setFirmwareText(const QString &text) override { firmware = text; }
    void clearStatus() override { }
    QString firmware;
};

using Table = std::array<CountRecord, kCountRows>;

bool sameTable(const Table &a, const Table &b)
{
    for (std::size_t i = 0; i < a.size(); ++i) {
        const CountRecord &x = a[i];
        const CountRecord &y = b[i];
        if (x.TX != y.TX || x.RX != y.RX || x.Counter1 != y.Counter1 || x.Counter2 != y.Counter2
            || x.Counter3 != y.Counter3 || x.Counter4 != y.Counter4 || x.Previous1 != y.Previous1
            || x.Previous2 != y.Previous2 || x.Previous3 != y.Previous3
            || x.Previous4 != y.Previous4 || x.Stale != y.Stale || x.RepeatCount != y.RepeatCount)
            return false;
    }
    return true;
}

// Short limits keep the suite fast; the program's own are checked by the logger tests.
constexpr LoggerLimits kLimits { 400ms, 1200ms, 400ms };

// Watches the window side while a query runs: a 20 ms timer, as any handler of the
// window would be, and the size of the receive buffer at every tick.
class Watch
{
public:
    explicit Watch(const Model &model)
    {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this, &model] {
            ++ticks;
            largestBuffer = std::max(largestBuffer, model.ReceiveBuffer.size());
        });
        m_timer.start();
        clock.start();
    }
    qint64 elapsed() const { return clock.elapsed(); }
    // For a query that waited to a limit: the timer went on ticking through the
    // wait, at least one tick in every 250 ms (an eighth of its rate, so that a
    // loaded machine passes). A query that fails at once needs no tick: on a busy
    // machine its few loop turns can stretch over more than one timer interval.
    bool kept(qint64 elapsedMs) const { return ticks >= 1 && ticks >= elapsedMs / 250; }

    int ticks = 0;
    qsizetype largestBuffer = 0;
    QElapsedTimer clock;

private:
    QTimer m_timer;
};

// A peer written for one test: answers every whole request frame with what `answer`
// gives (nothing for an empty result); or, with `readRequests` false, accepts and then
// neither reads nor answers.
class ScriptedPeer : public QObject
{
public:
    explicit ScriptedPeer(std::function<QByteArray(const loggersim::Request &)> answer)
        : m_answer(std::move(answer))
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                socket->setParent(this);
                if (readRequests)
                    QObject::connect(
                        socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
            }
        });
    }
    bool listen() { return m_server.listen(QHostAddress::LocalHost, 0); }
    quint16 port() const { return m_server.serverPort(); }

    bool readRequests = true;

private:
    void serve(QTcpSocket *socket)
    {
        QByteArray &input = m_input[socket];
        input += socket->readAll();
        while (input.size() >= loggersim::kFrameLength) {
            const QByteArray frame = input.left(loggersim::kFrameLength);
            input.remove(0, loggersim::kFrameLength);
            if (const auto request = loggersim::parseRequest(frame)) {
                const QByteArray bytes = m_answer(*request);
                if (!bytes.isEmpty())
                    socket->write(bytes);
            }
        }
    }

    QTcpServer m_server;
    std::function<QByteArray(const loggersim::Request &)> m_answer;
    std::map<QTcpSocket *, QByteArray> m_input;
};

// A valid count reply for the request, every counter of every address 257.
QByteArray soundReply(const loggersim::Request &request)
{
    const int length = request.rangeEnd() - request.rangeStart();
    return loggersim::reply(QByteArray(1, '\0') + QByteArray(length, '\x01') + QByteArray(1, '\0'));
}

bool isBus1(const loggersim::Request &request)
{
    return request.rangeStart() < loggersim::kBus2Area;
}

class HostileLogger : public ::testing::Test
{
protected:
    void SetUp() override
    {
        sim.config().ratePerMinute = 0;
        ASSERT_TRUE(sim.listen(0));
        model.IPaddress = QStringLiteral("127.0.0.1");
        model.MaxAddressHW1 = 4;
        model.MaxAddressHW2 = 3;
        view.firmware = QStringLiteral("1.08");
        for (int bus = 1; bus <= 2; ++bus) {
            for (int a = 0; a < 8; ++a) {
                loggersim::AddressCounters &c = sim.counters(bus, a);
                c.tx = std::uint16_t(1000 * bus + a);
                c.rx = std::uint16_t(2000 * bus + a);
                c.counter = { 1, 2, 3, 4 };
            }
        }
        useSim();
        // One sound timer query gives the tables their last good values.
        ASSERT_TRUE(link.GetCounts(true, true));
        ASSERT_EQ(model.CountsHW1[4].TX, 1003);
        ASSERT_EQ(model.CountsHW2[3].TX, 2002);
        good1 = model.CountsHW1;
        good2 = model.CountsHW2;
    }
    void useSim() { model.PortNumber = QString::number(sim.port()); }
    void usePeer(const ScriptedPeer &peer) { model.PortNumber = QString::number(peer.port()); }

    // After the misbehaving query: a sound logger is read again at once.
    void expectRecovery()
    {
        sim.faults() = {};
        useSim();
        ASSERT_TRUE(link.GetCounts(true, true));
        EXPECT_FALSE(sameTable(model.CountsHW1, good1));
        EXPECT_FALSE(sameTable(model.CountsHW2, good2));
        EXPECT_TRUE(messages.all.isEmpty()) << messages.all.join(u'|').toStdString();
    }

    Model model;
    FakeView view;
    RecordingMessages messages;
    loggersim::LoggerSim sim;
    LoggerLink link { model, view, messages, kLimits };
    Table good1, good2;
};

} // namespace

// Faults of logger-sim on the bus-1 reply only: bus 1 keeps its values, bus 2 is read.
TEST_F(HostileLogger, ABadBusOneReplyKeepsItsLastGoodValuesWhileTheWindowRuns)
{
    struct Case
    {
        const char *name;
        void (*apply)(loggersim::Faults &);
        qint64 atMostMs; // how long the query may take at most
        bool bus2Read; // false where the fault spills over into the bus-2 exchange
    };
    // A logger answers one request after the other: one still dripping its bus-1 reply
    // when the bus-1 wait ends has the bus-2 reply behind it, so bus 2 waits to its limit too.
    const Case cases[] = {
        { "flood of megabytes without pause",
            [](loggersim::Faults &f) {
                f.flood = true;
                f.floodBytes = 8 * 1024 * 1024;
            },
            300, false },
        { "one byte a second",
            [](loggersim::Faults &f) {
                f.drip = true;
                f.dripMs = 1000;
            },
            2 * 1200, false },
        { "one byte too many", [](loggersim::Faults &f) { f.wrongLength = true; }, 300, true },
        { "garbage of the right length", [](loggersim::Faults &f) { f.garbage = true; }, 300,
            true },
        { "wrong check byte", [](loggersim::Faults &f) { f.badCheck = true; }, 300, true },
        { "never answers", [](loggersim::Faults &f) { f.silent = true; }, 1200, true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sim.faults() = {};
        sim.faults().targets = loggersim::TargetBus1;
        c.apply(sim.faults());
        const Table before2 = model.CountsHW2;
        Watch watch(model);
        EXPECT_TRUE(link.GetCounts(true, true));
        const qint64 elapsed = watch.elapsed();

        EXPECT_LT(elapsed, c.atMostMs + 700);
        if (c.atMostMs >= kLimits.reply.count()) {
            EXPECT_TRUE(watch.kept(elapsed))
                << watch.ticks << " ticks in " << elapsed << " ms: the timer starved";
        }
        EXPECT_LE(watch.largestBuffer, kReceiveBufferCap);
        EXPECT_LE(model.ReceiveBuffer.size(), kReceiveBufferCap);
        EXPECT_TRUE(sameTable(model.CountsHW1, good1)) << "bus 1 keeps its last good values";
        // Filler still arriving is no reply for bus 2 either.
        EXPECT_EQ(sameTable(model.CountsHW2, before2), !c.bus2Read);
        EXPECT_FALSE(link.isBusy());
        good2 = model.CountsHW2;
    }
    expectRecovery();
}

// Faults that end the connection: neither bus changes, and nothing waits for a
// peer that is gone.
TEST_F(HostileLogger, APeerThatHangsUpLeavesBothTablesAndEndsTheQueryEarly)
{
    struct Case
    {
        const char *name;
        void (*apply)(loggersim::Faults &);
    };
    const Case cases[] = {
        { "closes mid-reply", [](loggersim::Faults &f) { f.closeMidReply = true; } },
        { "hangs up on connecting", [](loggersim::Faults &f) { f.refuse = true; } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sim.faults() = {};
        sim.faults().targets = loggersim::TargetBus1;
        c.apply(sim.faults());
        Watch watch(model);
        link.GetCounts(true, true);
        EXPECT_LT(watch.elapsed(), kLimits.reply.count()) << "no wait runs to its limit";
        EXPECT_TRUE(sameTable(model.CountsHW1, good1));
        EXPECT_TRUE(sameTable(model.CountsHW2, good2));
        EXPECT_FALSE(link.isBusy());
    }
    expectRecovery();
}

// Peers the simulator does not play: junk before a sound reply, a reply one byte
// short, a reply for fewer addresses than asked, a sound reply split at every byte,
// and a peer that accepts and never even reads.
TEST_F(HostileLogger, ScriptedPeersOnlyASoundReplyOfTheAskedLengthIsStored)
{
    struct Case
    {
        const char *name;
        std::function<QByteArray(const loggersim::Request &)> bus1;
        bool stored;
        qint64 atMostMs;
    };
    const Case cases[] = {
        { "garbage first bytes",
            [](const loggersim::Request &r) { return QByteArray("\x06\x15", 2) + soundReply(r); },
            false, 300 },
        { "one byte short", [](const loggersim::Request &r) { return soundReply(r).chopped(1); },
            false, 1200 },
        { "fewer addresses than asked",
            [](const loggersim::Request &r) {
                loggersim::Request fewer = r;
                fewer.fields[3] = std::uint8_t(fewer.fields[3] - 14); // one record less
                return soundReply(fewer);
            },
            false, 1200 },
        { "nak", [](const loggersim::Request &) { return QByteArray(1, '\x15'); }, false, 1200 },
        { "sound", soundReply, true, 300 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPeer peer(
            [&c](const loggersim::Request &r) { return isBus1(r) ? c.bus1(r) : soundReply(r); });
        ASSERT_TRUE(peer.listen());
        usePeer(peer);
        Watch watch(model);
        EXPECT_TRUE(link.GetCounts(true, true));
        EXPECT_LT(watch.elapsed(), c.atMostMs + 700);
        if (c.atMostMs >= kLimits.reply.count()) {
            EXPECT_TRUE(watch.kept(watch.elapsed())) << watch.ticks << " ticks";
        }
        EXPECT_EQ(sameTable(model.CountsHW1, good1), !c.stored);
        EXPECT_EQ(model.CountsHW2[3].Counter1, 257) << "bus 2 answered soundly";
        if (c.stored) {
            EXPECT_EQ(model.CountsHW1[4].Counter4, 257);
        }
    }
    expectRecovery();
}

TEST_F(HostileLogger, APeerThatAcceptsAndNeverReadsCostsTheLimitsAndNothingElse)
{
    ScriptedPeer peer([](const loggersim::Request &) { return QByteArray(); });
    peer.readRequests = false;
    ASSERT_TRUE(peer.listen());
    usePeer(peer);
    view.firmware.clear(); // the firmware question goes unanswered too
    Watch watch(model);
    EXPECT_TRUE(link.GetCounts(true, true));
    const qint64 elapsed = watch.elapsed();
    const qint64 limits = kLimits.firmware.count() + 2 * kLimits.reply.count();
    EXPECT_GE(elapsed, limits - 50);
    EXPECT_LT(elapsed, limits + 1000);
    EXPECT_TRUE(watch.kept(elapsed)) << watch.ticks << " ticks in " << elapsed << " ms";
    EXPECT_EQ(view.firmware, QStringLiteral("?"));
    EXPECT_TRUE(sameTable(model.CountsHW1, good1));
    EXPECT_TRUE(sameTable(model.CountsHW2, good2));
    view.firmware = QStringLiteral("1.08");
    expectRecovery();
}
