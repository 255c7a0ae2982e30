/*
 * Runs the logger link against a simulated logger on a loopback port and checks what it sends,
 * stores and reports. The fixture wires the link to a model, a fake view, recorded messages and
 * the simulator. A test sets unit counts, counter values or faults, calls `GetCounts`, then
 * compares the count tables, the view and the frames the simulator saw. The waits run a nested
 * event loop, so timers set before a query fire in the middle of it. The tests outside the fixture
 * build their own connection or link, two of them with a bare TCP server.
 */
#include "logger_link/logger_link.h"

#include "logger_sim.h"
#include "quiet_sim.h"
#include "support/recording_messages.h"
#include "support/test_support.h"

#include <QCursor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

using namespace std::chrono_literals;

namespace {

// Holds the firmware text that the link both writes and reads back: an empty text or "?" makes the
// next query ask the logger again. The counters show how often the link touched the view, which
// the text alone cannot tell when the same value is set twice.
class FakeView : public LoggerView
{
public:
    QString firmwareText() const override { return firmware; }
    void setFirmwareText(const QString &text) override
    {
        firmware = text;
        ++firmwareSets;
    }
    void clearStatus() override { ++statusClears; }

    QString firmware;
    int firmwareSets = 0;
    int statusClears = 0;
};

// `fromHex` skips characters that are not hex digits, so frames can be written with spaces; a
// mistyped letter is dropped silently and shifts the digits after it.
QByteArray bytes(const char *hex)
{
    return QByteArray::fromHex(QByteArray(hex));
}

// Compares field by field, so a field added to `CountRecord` has to be added here too, or the
// "table unchanged" checks will not notice it changing.
bool sameRecord(const CountRecord &a, const CountRecord &b)
{
    return a.TX == b.TX && a.RX == b.RX && a.Counter1 == b.Counter1 && a.Counter2 == b.Counter2
        && a.Counter3 == b.Counter3 && a.Counter4 == b.Counter4 && a.Previous1 == b.Previous1
        && a.Previous2 == b.Previous2 && a.Previous3 == b.Previous3 && a.Previous4 == b.Previous4
        && a.Stale == b.Stale && a.RepeatCount == b.RepeatCount;
}

bool sameTable(
    const std::array<CountRecord, kCountRows> &a, const std::array<CountRecord, kCountRows> &b)
{
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!sameRecord(a[i], b[i]))
            return false;
    }
    return true;
}

// Every wait in these tests is shortened; the defaults are checked on their own.
constexpr LoggerLimits kTestLimits { 400ms, 1500ms, 400ms };

// Common ground for the link tests: the simulator counts nothing by itself, so a table changes
// only through what a test sets. Tests that need other waits change `limits` and then build the
// link again.
class LoggerLinkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here makes gtest skip the test body, so no test runs against a simulator
        // that is not listening.
        ASSERT_TRUE(listenQuietlyFor(sim, model));
        model.MaxAddressHW1 = 3;
        model.MaxAddressHW2 = 2;
        // Recognisable values per bus, address and field.
        for (int bus = 1; bus <= 2; ++bus) {
            // Goes past 64, the last address the tables can hold, so that the tests asking for 65
            // or 70 units still get distinct values. The simulator numbers units from 0: index 0
            // here is address 1 in the tables.
            for (int a = 0; a < 70; ++a) {
                auto &c = sim.counters(bus, a);
                c.tx = std::uint16_t(1000 * bus + a);
                c.rx = std::uint16_t(2000 * bus + a);
                // For example, bus 1, index 9 has first counter 10000 + 90 + 1 = 10091. A value in
                // the wrong place therefore shows which bus, unit and counter it came from.
                for (int k = 0; k < 4; ++k)
                    c.counter[std::size_t(k)] = std::uint16_t(10000 * bus + 10 * a + k + 1);
            }
        }
        link = std::make_unique<LoggerLink>(model, view, messages, limits);
    }

    // The requests the logger saw, without the firmware requests.
    QList<QByteArray> countRequests() const
    {
        QList<QByteArray> out;
        for (const QByteArray &f : sim.frames()) {
            // The third byte tells the requests apart: 03 for counts, 46 for firmware. The size
            // check comes first because indexing past the end of a `QByteArray` is not allowed.
            if (f.size() > 2 && f[2] == 0x03)
                out << f;
        }
        return out;
    }
    // Counts whole frames that match, so a firmware request with any other byte wrong is not
    // counted and the tests on the number of requests fail.
    int firmwareRequests() const
    {
        int n = 0;
        for (const QByteArray &f : sim.frames())
            n += f == bytes("FF FF 46 00 00 00 00 00 00 00 34");
        return n;
    }

    // Runs after each test of this fixture while the link still exists, so the queries that fail,
    // are aborted or lose their link must also put the pointer back.
    void TearDown() override
    {
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "busy pointer left behind";
    }

    Model model;
    FakeView view;
    RecordingMessages messages;
    loggersim::LoggerSim sim;
    LoggerLimits limits = kTestLimits;
    // Declared last so that it is destroyed first, while the model, view, messages and simulator
    // it works with still exist.
    std::unique_ptr<LoggerLink> link;
};

TEST_F(LoggerLinkTest, FullQueryReadsBothBusesIntoTheTables)
{
    // 0x9C40 is 40000, above the signed 16-bit maximum of 32767; read as signed it would come out
    // as -25536.
    sim.counters(2, 1).counter[0] = 0x9C40;
    ASSERT_TRUE(link->GetCounts(true, false));

    EXPECT_EQ(view.firmware, QStringLiteral("1.08"));
    EXPECT_EQ(view.statusClears, 1);
    EXPECT_TRUE(messages.all.isEmpty());
    for (int bus = 1; bus <= 2; ++bus) {
        const auto &table = bus == 1 ? model.CountsHW1 : model.CountsHW2;
        const int n = bus == 1 ? 3 : 2;
        for (int address = 1; address <= n; ++address) {
            const CountRecord &e = table[std::size_t(address)];
            const int a = address - 1;
            EXPECT_EQ(e.TX, 1000 * bus + a);
            EXPECT_EQ(e.RX, 2000 * bus + a);
            if (bus == 2 && a == 1)
                EXPECT_EQ(e.Counter1, 40000) << "0x9C40 is unsigned";
            else
                EXPECT_EQ(e.Counter1, 10000 * bus + 10 * a + 1);
            EXPECT_EQ(e.Counter2, 10000 * bus + 10 * a + 2);
            EXPECT_EQ(e.Counter3, 10000 * bus + 10 * a + 3);
            EXPECT_EQ(e.Counter4, 10000 * bus + 10 * a + 4);
            // This is the first query, so there is no earlier counter value to move into the
            // previous field.
            EXPECT_EQ(e.Previous1, 0);
        }
        EXPECT_TRUE(sameRecord(table[0], CountRecord {})) << "entry 0 is never filled";
        // The entry just past the highest address stays at its defaults, which catches a loop that
        // runs one unit too far.
        EXPECT_TRUE(sameRecord(table[std::size_t(n + 1)], CountRecord {}));
    }
}

// The requests on the wire for both record widths, written out by hand.
TEST_F(LoggerLinkTest, CountRequestsMatchTheFirmwareWidth)
{
    // The sixth byte of each request carries the length, units times record width. With 10 and 5
    // units, 12-byte records give 120 (78) and 60 (3C), and 14-byte records give 140 (8C) and 70
    // (46). The last byte changes along with it.
    const struct
    {
        const char *firmware;
        const char *bus1;
        const char *bus2;
    } cases[] = {
        { "1.07", "FF FF 03 00 00 78 60 00 60 00 09", "FF FF 03 00 00 3C 64 00 64 00 4D" },
        { "1.08", "FF FF 03 00 00 8C 60 00 60 00 FD", "FF FF 03 00 00 46 64 00 64 00 37" },
    };
    model.MaxAddressHW1 = 10;
    model.MaxAddressHW2 = 5;
    for (const auto &c : cases) {
        sim.config().firmware = QString::fromLatin1(c.firmware);
        // Without this the second case would keep "1.07" from the first and go on asking for
        // 12-byte records.
        view.firmware.clear();
        // The simulator keeps the frames of the whole test, so the requests of this case are those
        // after this position.
        const qsizetype before = countRequests().size();
        ASSERT_TRUE(link->GetCounts(false, false));
        EXPECT_EQ(view.firmware, QString::fromLatin1(c.firmware));
        const QList<QByteArray> sent = countRequests().mid(before);
        ASSERT_EQ(sent.size(), 2);
        EXPECT_EQ(sent[0], bytes(c.bus1)) << c.firmware;
        EXPECT_EQ(sent[1], bytes(c.bus2)) << c.firmware;
        // The last record is the one to check because a wrong width moves each further record by
        // two more bytes. Unit index 9 gives 10000 + 90 + 1, and index 4 on bus 2 gives 20000 + 40
        // + 2.
        EXPECT_EQ(model.CountsHW1[10].Counter1, 10091) << "last record of bus 1 stored";
        EXPECT_EQ(model.CountsHW2[5].Counter2, 20042) << "last record of bus 2 stored";
    }
}

// The text in the view serves as the memory of the firmware: while it holds a version, neither
// kind of query asks again, and clearing it is what brings on a new request.
TEST_F(LoggerLinkTest, FirmwareIsAskedOncePerLocation)
{
    ASSERT_TRUE(link->GetCounts(true, false));
    ASSERT_TRUE(link->GetCounts(true, true));
    ASSERT_TRUE(link->GetCounts(false, false));
    EXPECT_EQ(firmwareRequests(), 1);
    EXPECT_EQ(view.firmwareSets, 1);

    view.firmware.clear(); // another location was loaded
    ASSERT_TRUE(link->GetCounts(false, false));
    EXPECT_EQ(firmwareRequests(), 2);
}

TEST_F(LoggerLinkTest, SilentFirmwareGivesQuestionMarkAndIsAskedAgain)
{
    // Only the firmware exchange is silenced; the bus replies still arrive, so the query as a
    // whole succeeds after waiting out the firmware limit.
    sim.faults().targets = loggersim::TargetFirmware;
    sim.faults().silent = true;
    sim.config().firmware = QStringLiteral("1.07");
    model.MaxAddressHW1 = 10;
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(link->GetCounts(true, false));
    EXPECT_GE(clock.elapsed(), limits.firmware.count());
    EXPECT_EQ(view.firmware, QStringLiteral("?"));
    // "?" reads 14-byte records: the request asks for 10 x 14 bytes.
    EXPECT_EQ(countRequests().value(0), bytes("FF FF 03 00 00 8C 60 00 60 00 FD"));
    EXPECT_TRUE(messages.all.isEmpty());

    sim.faults().silent = false;
    ASSERT_TRUE(link->GetCounts(true, false));
    EXPECT_EQ(firmwareRequests(), 2);
    EXPECT_EQ(view.firmware, QStringLiteral("1.07"));
    // Requests 0 and 1 belong to the first query, so index 2 is bus 1 of the second one, now with
    // the 12-byte width of "1.07". `value` gives an empty array when the request is missing, which
    // fails the comparison without reading past the list.
    EXPECT_EQ(countRequests().value(2), bytes("FF FF 03 00 00 78 60 00 60 00 09"));
}

// A link whose firmware reply cannot be read, as if something failed inside the exchange.
class FailingFirmwareLink : public LoggerLink
{
public:
    using LoggerLink::LoggerLink;

protected:
    QString firmwareFromReply(const QByteArray &) const override { throw Failure::overflow(); }
};

// Sets the two fallback texts apart. "?" stands for no usable reply and is asked again, while "0"
// follows a failure inside the exchange, is reported once and then stays. The query itself carries
// on in both cases.
TEST_F(LoggerLinkTest, UnexpectedFirmwareFailureGivesZeroWhichIsKept)
{
    link = std::make_unique<FailingFirmwareLink>(model, view, messages, limits);
    model.MaxAddressHW1 = 10;
    ASSERT_TRUE(link->GetCounts(true, false));
    EXPECT_EQ(view.firmware, QStringLiteral("0"));
    EXPECT_EQ(messages.errors, QStringList { QStringLiteral("6\r\nOverflow") });
    EXPECT_EQ(countRequests().value(0), bytes("FF FF 03 00 00 78 60 00 60 00 09"))
        << "\"0\" reads 12-byte records";

    ASSERT_TRUE(link->GetCounts(true, false));
    EXPECT_EQ(firmwareRequests(), 1) << "\"0\" is kept";
    EXPECT_EQ(view.firmware, QStringLiteral("0"));
}

// The first timer query only stores the new RX value. The next five find it unchanged and raise
// `RepeatCount` from 1 to 5 with `Stale` still 0; the sixth unchanged one sets `Stale`. The manual
// refreshes in between must not move either field, or the mark would come too early.
TEST_F(LoggerLinkTest, StaleAtTheSixthUnchangedTimerQueryNotByManualRefresh)
{
    model.MaxAddressHW1 = 2;
    // Holds the unit at index 0, address 1, still. The unit at address 2 is left free to move and
    // serves as the comparison at the end.
    sim.setFrozen(1, 0, true);
    ASSERT_TRUE(link->GetCounts(true, true)); // stores RX 2000 for the first time
    EXPECT_EQ(model.CountsHW1[1].RepeatCount, 0);
    for (int tick = 1; tick <= 5; ++tick) {
        ASSERT_TRUE(link->GetCounts(false, false)); // manual refresh in between
        ASSERT_TRUE(link->GetCounts(true, true));
        EXPECT_EQ(model.CountsHW1[1].RepeatCount, tick);
        EXPECT_EQ(model.CountsHW1[1].Stale, 0) << "tick " << tick;
    }
    ASSERT_TRUE(link->GetCounts(false, false));
    EXPECT_EQ(model.CountsHW1[1].Stale, 0) << "a manual refresh does not count";
    ASSERT_TRUE(link->GetCounts(true, true));
    EXPECT_EQ(model.CountsHW1[1].Stale, 5);
    EXPECT_EQ(model.CountsHW1[2].Stale, 0) << "a unit whose RX moves";
    EXPECT_EQ(model.CountsHW1[2].RepeatCount, 0);
}

TEST_F(LoggerLinkTest, BadCheckByteOnBusOneKeepsItsTableWhileBusTwoUpdates)
{
    // Two good queries first, so that counters and previous values are both filled. After a single
    // one the previous values would still be 0, and a wrongly cleared field could not be told from
    // a kept one.
    ASSERT_TRUE(link->GetCounts(true, true));
    ASSERT_TRUE(link->GetCounts(true, true));
    // `auto` copies the whole array here; a reference would follow the later changes and make the
    // comparison meaningless.
    const auto bus1Before = model.CountsHW1;
    const auto bus2Before = model.CountsHW2;
    sim.counters(1, 0).counter[0] = 555;
    sim.counters(2, 0).counter[0] = 777;

    sim.faults().targets = loggersim::TargetBus1;
    sim.faults().badCheck = true;
    ASSERT_TRUE(link->GetCounts(true, true));
    EXPECT_TRUE(sameTable(model.CountsHW1, bus1Before)) << "counters and previous values kept";
    EXPECT_EQ(model.CountsHW2[1].Counter1, 777);
    // Bus 2 was stored as usual: its old counter, 20001, moved to the previous field before 777
    // took its place.
    EXPECT_EQ(model.CountsHW2[1].Previous1, bus2Before[1].Counter1);
    EXPECT_TRUE(messages.all.isEmpty());
}

// `GetCounts` returns true even when both replies are spoiled, so its result only tells that the
// query ran through. Whether a table holds fresh values has to be asked per bus with `busRead`,
// which answers for the latest query.
TEST_F(LoggerLinkTest, EachQueryTellsWhichBusRepliesItStored)
{
    const struct
    {
        const char *what;
        unsigned targets; // replies spoiled
        bool bus1;
        bool bus2;
    } cases[] = {
        { "both answer", 0, true, true },
        { "bus 1 spoiled", loggersim::TargetBus1, false, true },
        { "bus 2 spoiled", loggersim::TargetBus2, true, false },
        { "both spoiled", loggersim::TargetBus1 | loggersim::TargetBus2, false, false },
    };
    for (const auto &c : cases) {
        sim.faults().badCheck = c.targets != 0;
        sim.faults().targets = c.targets;
        ASSERT_TRUE(link->GetCounts(true, true)) << c.what;
        EXPECT_EQ(link->busRead(1), c.bus1) << c.what;
        EXPECT_EQ(link->busRead(2), c.bus2) << c.what;
        // Bus numbers other than 1 and 2 get false and are not treated as an error.
        EXPECT_FALSE(link->busRead(0));
        EXPECT_FALSE(link->busRead(3));
    }
    // A query that cannot connect stored nothing.
    sim.faults().badCheck = false;
    // Both flags are set to true first, so the failed connect below has something to clear.
    ASSERT_TRUE(link->GetCounts(true, true));
    ASSERT_TRUE(link->busRead(1) && link->busRead(2));
    model.PortNumber = QStringLiteral("not a port");
    messages.all.clear();
    EXPECT_FALSE(link->GetCounts(true, true));
    EXPECT_FALSE(link->busRead(1));
    EXPECT_FALSE(link->busRead(2));
}

TEST_F(LoggerLinkTest, NoUnitsOnABusStillAsksAndAcceptsTheEmptyReply)
{
    // With no units the length in the request is 0, yet both buses are still asked, and the empty
    // reply neither fails the query nor stores a record.
    model.MaxAddressHW1 = 0;
    model.MaxAddressHW2 = 0;
    ASSERT_TRUE(link->GetCounts(true, true));
    const QList<QByteArray> sent = countRequests();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0], bytes("FF FF 03 00 00 00 60 00 60 00 71"));
    EXPECT_EQ(sent[1], bytes("FF FF 03 00 00 00 64 00 64 00 71"));
    EXPECT_TRUE(sameTable(model.CountsHW1, {}));

    // Repeats the exchange step by step to see the raw reply: connect, send, then wait for 4
    // bytes, which is all that remains of a reply when it carries no records.
    LoggerConnection &connection = link->connection();
    ASSERT_TRUE(connection.ConnectLogger());
    ASSERT_TRUE(connection.SendFrame(frames::countAreaRequest(frames::kBus1Start, 0, 14)));
    EXPECT_TRUE(connection.WaitForReply(4));
    EXPECT_EQ(model.ReceiveBuffer, bytes("FF 00 00 8D"));
    connection.close();
}

TEST_F(LoggerLinkTest, ReplyInPiecesIsAccepted)
{
    // Three 14-byte records plus the 4 bytes around them make 46 bytes, so the bus 1 reply comes
    // in ten pieces. The last value checked, 10000 + 20 + 4, is the fourth counter of the last
    // unit.
    sim.faults().splitBytes = 5;
    sim.faults().splitGapMs = 15;
    ASSERT_TRUE(link->GetCounts(true, false));
    EXPECT_EQ(view.firmware, QStringLiteral("1.08"));
    EXPECT_EQ(model.CountsHW1[3].Counter4, 10024);
    EXPECT_EQ(model.CountsHW2[2].TX, 2001);
}

// A real logger sends more than the version (filler and a check byte at least). Seen with
// one that sends a 9-byte firmware reply in three pieces 50 ms apart: the version is in
// after two pieces, and the third must not lead the bus-1 reply. Also when the firmware
// reply's check byte is off, so that only the quiet line tells its end.
TEST_F(LoggerLinkTest, TheRestOfAFirmwareReplyInPiecesDoesNotSpoilTheFirstBus)
{
    // Nine bytes in pieces of three end about 100 ms after they begin. The 50 ms gaps are shorter
    // than the quiet time of 150 ms, so the link must not take a gap for the end of the reply.
    sim.config().firmwareReplyLength = 9;
    sim.faults().targets = loggersim::TargetFirmware;
    sim.faults().splitBytes = 3;
    sim.faults().splitGapMs = 50;
    int query = 0;
    for (const bool badCheck : { false, true }) {
        sim.faults().badCheck = badCheck;
        for (int round = 1; round <= 3; ++round) {
            ++query;
            SCOPED_TRACE(query);
            view.firmware.clear(); // asked again, as after a location switch
            // Each query gets counter values not used before on that bus, so a table left over
            // from the previous query cannot pass for a fresh one.
            sim.counters(1, 0).counter[0] = std::uint16_t(100 * query);
            sim.counters(2, 0).counter[0] = std::uint16_t(200 * query);
            ASSERT_TRUE(link->GetCounts(false, false));
            EXPECT_EQ(view.firmware, QStringLiteral("1.08"));
            EXPECT_EQ(model.CountsHW1[1].Counter1, 100 * query);
            EXPECT_EQ(model.CountsHW2[1].Counter1, 200 * query);
        }
    }
    EXPECT_EQ(firmwareRequests(), 6);
    // The requests on the wire are the usual ones.
    const QList<QByteArray> sent = countRequests();
    // Six queries of two buses each. The lengths 2A and 1C are 42 and 28, that is three and two
    // records of 14 bytes.
    ASSERT_EQ(sent.size(), 12);
    for (qsizetype i = 0; i < sent.size(); i += 2) {
        EXPECT_EQ(sent[i], bytes("FF FF 03 00 00 2A 60 00 60 00 5B"));
        EXPECT_EQ(sent[i + 1], bytes("FF FF 03 00 00 1C 64 00 64 00 6D"));
    }
}

// A firmware reply that never falls quiet still ends the wait at the firmware limit.
TEST_F(LoggerLinkTest, AFirmwareReplyThatKeepsComingEndsAtTheLimit)
{
    // Bytes 20 ms apart never leave the line quiet long enough, so only the firmware limit can end
    // this wait. The version arrived early on and is still returned.
    sim.config().firmwareReplyLength = 200;
    sim.faults().targets = loggersim::TargetFirmware;
    sim.faults().drip = true;
    sim.faults().dripMs = 20;
    // `GetFirmwareVersion` needs an open connection; `GetCounts` normally sees to that before
    // calling it.
    ASSERT_TRUE(link->connection().ConnectLogger());
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(link->GetFirmwareVersion(), QStringLiteral("1.08"));
    EXPECT_GE(clock.elapsed(), limits.firmware.count());
    EXPECT_LT(clock.elapsed(), limits.firmware.count() + 500);
    // What is left of the firmware reply must not remain in the buffer, where it would stand in
    // front of the bus 1 reply.
    EXPECT_TRUE(model.ReceiveBuffer.isEmpty());
    link->connection().close();
}

// More bytes cannot mend a reply that is already too long, so the wait ends there. Bus 2 is still
// asked and stored afterwards.
TEST_F(LoggerLinkTest, LongerReplyFailsAtOnce)
{
    limits = LoggerLimits {}; // a wait to the limit would take 5 s
    link = std::make_unique<LoggerLink>(model, view, messages, limits);
    sim.faults().targets = loggersim::TargetBus1;
    sim.faults().wrongLength = true;
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(link->GetCounts(true, false));
    EXPECT_LT(clock.elapsed(), 2000) << "no waiting once too long";
    EXPECT_TRUE(sameTable(model.CountsHW1, {}));
    EXPECT_EQ(model.CountsHW2[1].TX, 2000);
}

TEST_F(LoggerLinkTest, UnreachablePortFailsAtTheConnectLimit)
{
    // Listening on port 0 makes the system pick a free port; closing the probe leaves a number
    // where a connection is refused.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    model.PortNumber = QString::number(probe.serverPort());
    probe.close(); // nothing listens there any more

    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(link->GetCounts(true, true));
    const qint64 elapsed = clock.elapsed();
    EXPECT_GE(elapsed, limits.connect.count()) << "a refusal is not reported early";
    EXPECT_LT(elapsed, limits.connect.count() + 1000);
    // The status is cleared and the firmware set only once a connection stands, so a failed
    // connect leaves the view as it was and shows no message.
    EXPECT_EQ(view.statusClears, 0);
    EXPECT_EQ(view.firmwareSets, 0);
    EXPECT_TRUE(messages.all.isEmpty());
    EXPECT_TRUE(sameTable(model.CountsHW1, {}));
}

TEST_F(LoggerLinkTest, SettingsThatCannotConnect)
{
    // An empty address or port fails without a message. "12ab" is not a number, and 70000 is above
    // 65535, the highest port number.
    const struct
    {
        const char *address;
        const char *port;
        const char *message; // nullptr: silent
    } cases[] = {
        { "", "5000", nullptr },
        { "127.0.0.1", "", nullptr },
        { "127.0.0.1", "12ab", "Type mismatch" },
        { "127.0.0.1", "70000", "Overflow" },
        { "127.0.0.1", "99999999999", "Overflow" },
    };
    // With the real 5 s connect limit, a case that wrongly tried to connect and waited would
    // overrun the 1 s allowed below.
    link = std::make_unique<LoggerLink>(model, view, messages, LoggerLimits {});
    for (const auto &c : cases) {
        messages.errors.clear();
        model.IPaddress = QString::fromLatin1(c.address);
        model.PortNumber = QString::fromLatin1(c.port);
        QElapsedTimer clock;
        clock.start();
        EXPECT_FALSE(link->GetCounts(true, false)) << c.port;
        EXPECT_LT(clock.elapsed(), 1000) << "no waiting";
        if (c.message)
            EXPECT_EQ(messages.errors, QStringList { QString::fromLatin1(c.message) }) << c.port;
        else
            EXPECT_TRUE(messages.errors.isEmpty()) << c.port;
    }
    EXPECT_EQ(sim.connectionCount(), 0);
    EXPECT_EQ(view.statusClears, 0);
}

TEST_F(LoggerLinkTest, ConnectingAgainDropsTheEarlierConnection)
{
    LoggerConnection &connection = link->connection();
    ASSERT_TRUE(connection.ConnectLogger());
    ASSERT_TRUE(connection.ConnectLogger());
    EXPECT_TRUE(connection.isConnected());
    // The simulator counts connections made, including the dropped one, so 2 shows that the second
    // call really opened a new one.
    EXPECT_EQ(sim.connectionCount(), 2);
    connection.close();
}

TEST_F(LoggerLinkTest, AddressAboveTheTableOnBusOneStopsTheQuery)
{
    // The tables have entries 0 to 64. Records are stored one after another, so addresses 1 to 64
    // are filled before 65 fails; address 64 has index 63 and TX 1000 + 63.
    model.MaxAddressHW1 = 65;
    EXPECT_FALSE(link->GetCounts(true, false));
    EXPECT_EQ(messages.errors, QStringList { QStringLiteral("Subscript out of range") });
    EXPECT_EQ(model.CountsHW1[64].TX, 1063) << "records up to 64 were stored";
    EXPECT_EQ(countRequests().size(), 1) << "bus 2 is not asked";
    EXPECT_TRUE(sameTable(model.CountsHW2, {}));
    EXPECT_TRUE(link->connection().isConnected()) << "left for the next connect to drop";
    EXPECT_TRUE(link->GetCounts(false, false) == false && messages.errors.size() == 2)
        << "the next query connects afresh and stops at the same place";
    EXPECT_EQ(sim.connectionCount(), 2);
}

// Unlike on bus 1, running past the table here gives no message and the query still returns true.
// The records up to 64 are kept, with TX 2000 + 63 in the last one.
TEST_F(LoggerLinkTest, AddressAboveTheTableOnBusTwoIsPassedOver)
{
    model.MaxAddressHW1 = 1;
    model.MaxAddressHW2 = 70;
    EXPECT_TRUE(link->GetCounts(true, false));
    EXPECT_TRUE(messages.all.isEmpty());
    EXPECT_EQ(model.CountsHW2[1].TX, 2000);
    EXPECT_EQ(model.CountsHW2[64].TX, 2063);
    EXPECT_EQ(model.CountsHW1[1].TX, 1000);
}

TEST_F(LoggerLinkTest, QueryAskedDuringARunningOneIsSkipped)
{
    // The second query has two replies of 150 ms each, so the shot at 60 ms falls into the wait
    // for bus 1, before anything has been stored.
    sim.faults().delayMs = 150;
    ASSERT_TRUE(link->GetCounts(true, false)); // the firmware is known from here on
    const auto before = model.CountsHW1;
    // These starting values fail the checks below if the timer never fires, so the test cannot
    // pass without the inner call having been made.
    int statusClears = -1;
    bool inner = true;
    bool busyDuring = false;
    QTimer::singleShot(60, [&] {
        busyDuring = link->isBusy();
        // Taken just before the inner call, because the outer query has already cleared the status
        // once by now.
        statusClears = view.statusClears;
        inner = link->GetCounts(false, false);
        EXPECT_TRUE(sameTable(model.CountsHW1, before)) << "the skipped query touched nothing";
        EXPECT_EQ(view.statusClears, statusClears);
    });
    EXPECT_TRUE(link->GetCounts(true, true));
    EXPECT_TRUE(busyDuring);
    EXPECT_FALSE(inner);
    EXPECT_FALSE(link->isBusy());
    EXPECT_EQ(countRequests().size(), 4) << "two queries of two buses";
}

TEST_F(LoggerLinkTest, TimerTicksAreHandledDuringAWaitWithTheBusyPointer)
{
    sim.faults().delayMs = 200;
    int ticks = 0;
    bool busyPointer = false;
    QTimer tick;
    tick.setInterval(20);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        ++ticks;
        // `overrideCursor` gives null while no override is set, hence the test before `shape`. The
        // flag stays true once the wait cursor has been seen, as a late tick may come after it is
        // gone.
        const QCursor *cursor = QGuiApplication::overrideCursor();
        busyPointer = busyPointer || (cursor && cursor->shape() == Qt::WaitCursor);
    });
    tick.start();
    EXPECT_TRUE(link->GetCounts(true, false));
    tick.stop();
    EXPECT_GE(ticks, 5) << "three replies of 200 ms each leave room for many ticks";
    EXPECT_TRUE(busyPointer);
    EXPECT_EQ(model.CountsHW2[2].TX, 2001);
}

// Compare with the silent firmware test, where the wait runs out and "?" is written: after an
// abort the query returns false and leaves the firmware text alone.
TEST_F(LoggerLinkTest, AbortEndsAWaitAtOnceAndTouchesNothing)
{
    limits = LoggerLimits {}; // the real limits: only abort can end this quickly
    link = std::make_unique<LoggerLink>(model, view, messages, limits);
    sim.faults().silent = true;
    QTimer::singleShot(100, [&] { link->abort(); });
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(link->GetCounts(true, true));
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_EQ(view.statusClears, 1) << "connected before the abort";
    EXPECT_EQ(view.firmwareSets, 0) << "nothing set after the abort";
    EXPECT_FALSE(link->isBusy());

    // The link works again afterwards, and abort without a query does nothing.
    link->abort();
    sim.faults().silent = false;
    EXPECT_TRUE(link->GetCounts(true, false));
    EXPECT_EQ(view.firmware, QStringLiteral("1.08"));
}

TEST_F(LoggerLinkTest, DestroyingTheLinkDuringAWaitEndsTheQuery)
{
    link = std::make_unique<LoggerLink>(model, view, messages, LoggerLimits {});
    sim.faults().silent = true;
    // The timer deletes the link, so the fixture must give up ownership first or it would be
    // deleted twice.
    LoggerLink *raw = link.release();
    // This runs inside the link's own `GetCounts`, in its event loop. On the way out that call
    // must not use any member of the link, yet it still has to restore the pointer and return
    // false.
    QTimer::singleShot(50, [raw] { delete raw; });
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(raw->GetCounts(true, false));
    EXPECT_LT(clock.elapsed(), 1000) << "not the 2 s firmware limit";
    EXPECT_EQ(view.firmwareSets, 0);
}

TEST_F(LoggerLinkTest, FloodKeepsTheBufferBoundedAndTheWindowResponsive)
{
    sim.faults().targets = loggersim::TargetFirmware | loggersim::TargetBus1;
    sim.faults().flood = true;
    sim.faults().floodBytes = 16 * 1024 * 1024;
    qsizetype largest = 0;
    int ticks = 0;
    QTimer watch;
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        ++ticks;
        // Samples the buffer while data pours in, since its size after the query says nothing
        // about the peak. That the timer fires at all shows the event loop is not starved by the
        // flood.
        largest = std::max(largest, model.ReceiveBuffer.size());
    });
    watch.start();
    const auto bus1Before = model.CountsHW1;
    EXPECT_TRUE(link->GetCounts(true, false));
    watch.stop();
    EXPECT_GT(ticks, 3);
    EXPECT_GT(largest, 0);
    EXPECT_LE(largest, kReceiveBufferCap);
    EXPECT_LE(model.ReceiveBuffer.size(), kReceiveBufferCap);
    EXPECT_EQ(view.firmware, QStringLiteral("?"));
    EXPECT_TRUE(sameTable(model.CountsHW1, bus1Before)) << "filler is no reply";
}

// Loggers that misbehave in other ways: the query ends within its limits, the tables stay.
TEST_F(LoggerLinkTest, MisbehavingLoggersLeaveTheTablesAlone)
{
    // The faults are plain function pointers, which works because the lambdas capture nothing.
    struct Case
    {
        const char *name;
        void (*apply)(loggersim::Faults &);
    };
    const Case cases[] = {
        { "silent", [](loggersim::Faults &f) { f.silent = true; } },
        { "garbage", [](loggersim::Faults &f) { f.garbage = true; } },
        { "bad check", [](loggersim::Faults &f) { f.badCheck = true; } },
        { "too long", [](loggersim::Faults &f) { f.wrongLength = true; } },
        { "close mid-reply", [](loggersim::Faults &f) { f.closeMidReply = true; } },
        { "drip",
            [](loggersim::Faults &f) {
                f.drip = true;
                f.dripMs = 50;
            } },
        { "refuse", [](loggersim::Faults &f) { f.refuse = true; } },
    };
    // Up to two bus waits per case at 300 ms each, so a case has to end within 1100 ms including
    // the slack.
    limits.reply = 300ms;
    link = std::make_unique<LoggerLink>(model, view, messages, limits);
    // A known version skips the firmware exchange, so only the two bus exchanges count towards the
    // time limit.
    view.firmware = QStringLiteral("1.08");
    for (const Case &c : cases) {
        // Faults would otherwise add up from case to case. The tables are compared with empty
        // ones, so a record stored by an earlier case would show up too.
        sim.faults() = {};
        sim.faults().targets = loggersim::TargetBus1 | loggersim::TargetBus2;
        c.apply(sim.faults());
        QElapsedTimer clock;
        clock.start();
        EXPECT_TRUE(link->GetCounts(true, true)) << c.name;
        EXPECT_LT(clock.elapsed(), 2 * limits.reply.count() + 500) << c.name;
        EXPECT_TRUE(sameTable(model.CountsHW1, {})) << c.name;
        EXPECT_TRUE(sameTable(model.CountsHW2, {})) << c.name;
        EXPECT_FALSE(link->isBusy());
    }
    EXPECT_TRUE(messages.all.isEmpty());
    EXPECT_EQ(view.firmware, QStringLiteral("1.08"));
}

// A firmware reply is read once its version bytes are in; a reply that stays short is
// read as far as it goes when the firmware limit passes.
TEST(FirmwareExchangeTest, VersionIsReadFromWhatArrived)
{
    // The version is four characters after the first two bytes: 31 2E 30 38 is "1.08". The first
    // row completes it after 30 ms and ends well before the limit. The second has only "1." when
    // time runs out. The third holds a full version but starts with 06 in place of FF, so it
    // counts as no reply.
    const struct
    {
        QByteArray first;
        QByteArray later;
        const char *version;
        bool waitsToTheLimit;
    } cases[] = {
        { bytes("FF 46 31"), bytes("2E 30 38 99"), "1.08", false },
        { bytes("FF 46 31 2E"), QByteArray(), "1.", true },
        { bytes("06 46 31 2E 30 38"), QByteArray(), "?", true },
    };
    for (const auto &c : cases) {
        QTcpServer server;
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&server, &QTcpServer::newConnection, [&] {
            QTcpSocket *peer = server.nextPendingConnection();
            // The server answers only once a request has come in. `peer` as context object drops
            // the delayed write if the socket is gone by then.
            QObject::connect(peer, &QTcpSocket::readyRead, peer, [peer, &c] {
                peer->readAll();
                peer->write(c.first);
                if (!c.later.isEmpty())
                    QTimer::singleShot(30, peer, [peer, &c] { peer->write(c.later); });
            });
        });
        Model model;
        model.IPaddress = QStringLiteral("127.0.0.1");
        model.PortNumber = QString::number(server.serverPort());
        FakeView view;
        RecordingMessages messages;
        LoggerLink link(model, view, messages, kTestLimits);
        ASSERT_TRUE(link.connection().ConnectLogger());
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(link.GetFirmwareVersion(), QString::fromLatin1(c.version));
        // Compares two truth values, so a wait that ends too early fails just as one that lasts
        // too long.
        EXPECT_EQ(clock.elapsed() >= kTestLimits.firmware.count(), c.waitsToTheLimit) << c.version;
        EXPECT_TRUE(model.ReceiveBuffer.isEmpty());
    }
}

// The other tests shorten the waits or only bound them, so a changed default would mostly go
// unnoticed without this one.
TEST(LoggerLimitsTest, DefaultsAreTheProgramsLimits)
{
    const LoggerLimits limits;
    EXPECT_EQ(limits.connect, 5000ms);
    EXPECT_EQ(limits.reply, 5000ms);
    EXPECT_EQ(limits.firmware, 2000ms);
    EXPECT_EQ(limits.firmwareQuiet, 150ms);
}

// Bytes arriving in several pieces land in the buffer in order, every value intact.
TEST(LoggerConnectionTest, ReceivedPiecesAreAppendedUnchanged)
{
    // All 256 byte values, so a zero byte that cuts the data short or a conversion through text
    // would show.
    QByteArray all;
    for (int v = 0; v < 256; ++v)
        all.append(char(v));
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        QTcpSocket *peer = server.nextPendingConnection();
        // Pieces of 100, 50 and 106 bytes. The server writes as soon as it is connected; the test
        // sends no frame, as `SendFrame` would empty the buffer.
        peer->write(all.left(100));
        QTimer::singleShot(20, peer, [peer, &all] { peer->write(all.mid(100, 50)); });
        QTimer::singleShot(40, peer, [peer, &all] { peer->write(all.mid(150)); });
    });

    Model model;
    model.IPaddress = QStringLiteral("127.0.0.1");
    model.PortNumber = QString::number(server.serverPort());
    RecordingMessages messages;
    LoggerConnection connection(model, messages, kTestLimits);
    ASSERT_TRUE(connection.ConnectLogger());
    const auto end = connection.waitFor(1000ms, [&] { return model.ReceiveBuffer.size() >= 256; });
    EXPECT_EQ(end, LoggerConnection::WaitEnd::Done);
    EXPECT_EQ(model.ReceiveBuffer, all);
    connection.close();
}

TEST(LoggerConnectionTest, SendingWithoutAConnectionSendsNothing)
{
    Model model;
    // Leftover bytes from before: `SendFrame` has to empty the buffer even when it cannot send.
    model.ReceiveBuffer = "late bytes";
    RecordingMessages messages;
    LoggerConnection connection(model, messages); // the real 5 s reply limit
    EXPECT_FALSE(connection.SendFrame(frames::firmwareRequest()));
    EXPECT_TRUE(model.ReceiveBuffer.isEmpty()) << "every exchange starts from an empty buffer";
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(connection.WaitForReply(4));
    EXPECT_LT(clock.elapsed(), 1000) << "nothing can arrive without a connection";
}

} // namespace
