/*
 * Exercises the logger simulator over real TCP connections, mostly as an object inside the test
 * process and at the end as the built program. A test sets counters, config or faults on the
 * simulator, sends a request through Client and compares the bytes that come back. Simulator and
 * client share one thread, so the client has to wait by running an event loop, in which the
 * simulator gets its turn. Config and faults can be changed between requests and act on those that
 * follow.
 */
#include "logger_sim.h"

#include "support/test_support.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

// The simulator's bytes are checked against frames written out by hand, never against the
// program's own frame code.

namespace {

QByteArray bytes(const char *hex)
{
    return QByteArray::fromHex(QByteArray(hex));
}

// A plain client on the test's event loop (the simulator runs on the same thread).
class Client
{
public:
    // Waits at most a second and reports nothing itself; a test that depends on the outcome asks
    // connected().
    explicit Client(quint16 port)
    {
        m_socket.connectToHost(QHostAddress::LocalHost, port);
        waitUntil(1000, [this] { return m_socket.state() == QAbstractSocket::ConnectedState; });
    }

    bool connected() const { return m_socket.state() == QAbstractSocket::ConnectedState; }

    // Sends `request` and collects what comes back until `expected` bytes are in, or the
    // time is up.
    QByteArray exchange(const QByteArray &request, qsizetype expected, int timeoutMs = 1000)
    {
        // Cleared so that the result holds only what is read from now on: fewer bytes than
        // `expected` when the time runs out, and possibly more when they arrive together.
        m_received.clear();
        m_socket.write(request);
        waitUntil(timeoutMs, [&] { return m_received.size() >= expected; });
        return m_received;
    }

    // Keeps collecting for `ms` milliseconds.
    QByteArray collect(int ms)
    {
        // The condition is never true, so this waits the full time. Bytes of an earlier exchange
        // stay in front of the new ones.
        waitUntil(ms, [] { return false; });
        return m_received;
    }

    QTcpSocket &socket() { return m_socket; }

private:
    // Runs short-lived event loops until `done` holds or the time is up; a blocking wait would
    // keep the simulator from answering. Each pass ends on new data, a change of connection state
    // or a timer set to the time left, at least 1 ms, and then `done` is tested again. The
    // connections have `loop` as their receiver or context, so they go with it and none is left
    // over for the next pass.
    template <typename Done> void waitUntil(int ms, Done done)
    {
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < ms) {
            QEventLoop loop;
            QTimer::singleShot(std::max<qint64>(1, ms - clock.elapsed()), &loop, &QEventLoop::quit);
            QObject::connect(&m_socket, &QTcpSocket::readyRead, &loop, [&] {
                m_received += m_socket.readAll();
                loop.quit();
            });
            QObject::connect(&m_socket, &QAbstractSocket::stateChanged, &loop, &QEventLoop::quit);
            loop.exec();
        }
    }

    QTcpSocket m_socket;
    QByteArray m_received;
};

// Both ends are included.
std::uint8_t xorOf(const QByteArray &b, qsizetype first, qsizetype last)
{
    std::uint8_t x = 0;
    for (qsizetype i = first; i <= last; ++i)
        x ^= std::uint8_t(b[i]);
    return x;
}

class LoggerSimTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // With no visitors of its own the simulator answers with just the counters a test sets, so
        // whole frames can be compared.
        sim.config().ratePerMinute = 0;
        // Port 0 lets the system pick a free port, which sim.port() then gives.
        ASSERT_TRUE(sim.listen(0));
    }
    loggersim::LoggerSim sim;
};

// The reply is FF, the command 46, the version in ASCII and a check byte: the XOR of the bytes
// after FF, XORed with 8D. For 1.08, 46 ^ 31 ^ 2E ^ 30 ^ 38 = 51 and 51 ^ 8D = DC; for 1.07 the
// XOR is 5E and the check byte D3. The second exchange shows that a changed version counts on a
// connection already open.
TEST_F(LoggerSimTest, AnswersTheFirmwareRequest)
{
    Client client(sim.port());
    EXPECT_EQ(client.exchange(bytes("FF FF 46 00 00 00 00 00 00 00 34"), 7),
        bytes("FF 46 31 2E 30 38 DC"));
    sim.config().firmware = QStringLiteral("1.07");
    EXPECT_EQ(client.exchange(bytes("FF FF 46 00 00 00 00 00 00 00 34"), 7),
        bytes("FF 46 31 2E 30 37 D3"));
}

// A real logger sends more than the version: a longer reply carries filler before its
// check byte (zeros, which leave the check byte as it was).
TEST_F(LoggerSimTest, FirmwareReplyMayBeLonger)
{
    sim.config().firmwareReplyLength = 9;
    Client client(sim.port());
    EXPECT_EQ(client.exchange(bytes("FF FF 46 00 00 00 00 00 00 00 34"), 9),
        bytes("FF 46 31 2E 30 38 00 00 DC"));
}

// Like a real logger, the simulator answers one request after the other: a reply sent in
// pieces is complete before the next one starts, whatever the requests' timing.
TEST_F(LoggerSimTest, RepliesOnOneConnectionDoNotInterleave)
{
    sim.config().firmware = QStringLiteral("1.07");
    sim.config().firmwareReplyLength = 9;
    sim.faults().targets = loggersim::TargetFirmware;
    // Nine bytes in threes take two gaps, 100 ms in all, while the count reply is not a target of
    // the fault. Both requests are written together, so without a queue the second reply could
    // land between the pieces of the first.
    sim.faults().splitBytes = 3;
    sim.faults().splitGapMs = 50;
    auto &c = sim.counters(1, 0);
    c.tx = 5;
    c.rx = 300;
    c.counter = { 1, 2, 3, 4 };
    Client client(sim.port());
    const QByteArray both = client.exchange(
        bytes("FF FF 46 00 00 00 00 00 00 00 34") + bytes("FF FF 03 00 00 0C 60 00 60 00 7D"),
        9 + 16);
    EXPECT_EQ(both,
        bytes("FF 46 31 2E 30 37 00 00 D3")
            + bytes("FF 00 00 05 01 2C 00 03 00 04 00 01 00 02 00 A1"));
}

// The 12-byte record holds tx as 00 05, rx 300 as 01 2C and the four counters, high byte first,
// with the third and fourth sent before the first and second. FF and 00 go before it, 00 and the
// check byte after it: 16 bytes. The request gives addresses low byte first, the end 600C and then
// the start 6000, 12 bytes apart.
TEST_F(LoggerSimTest, AnswersTheWorkedSingleRecordRead)
{
    sim.config().firmware = QStringLiteral("1.07");
    auto &c = sim.counters(1, 0);
    c.tx = 5;
    c.rx = 300;
    c.counter = { 1, 2, 3, 4 };
    Client client(sim.port());
    EXPECT_EQ(client.exchange(bytes("FF FF 03 00 00 0C 60 00 60 00 7D"), 16),
        bytes("FF 00 00 05 01 2C 00 03 00 04 00 01 00 02 00 A1"));
}

TEST_F(LoggerSimTest, CountAreaRepliesHaveTheWidthOfTheFirmware)
{
    const struct
    {
        const char *firmware;
        const char *request;
        int bus;
        int records;
        int width;
    } cases[] = {
        { "1.07", "FF FF 03 00 00 78 60 00 60 00 09", 1, 10, 12 },
        { "1.08", "FF FF 03 00 00 46 64 00 64 00 37", 2, 5, 14 },
        { "2.00", "FF FF 03 00 00 00 60 00 60 00 71", 1, 0, 14 },
    };
    for (const auto &tc : cases) {
        sim.config().firmware = QString::fromLatin1(tc.firmware);
        for (int a = 0; a < tc.records; ++a)
            sim.counters(tc.bus, a).tx = std::uint16_t(0xA000 + a);
        Client client(sim.port());
        // Each frame has 4 bytes besides its records: 10 * 12 + 4 = 124, 5 * 14 + 4 = 74, and just
        // 4 when no records are asked for.
        const qsizetype length = qsizetype(tc.records) * tc.width + 4;
        const QByteArray reply = client.exchange(bytes(tc.request), length);
        ASSERT_EQ(reply.size(), length) << tc.request;
        EXPECT_EQ(std::uint8_t(reply[0]), 0xFF);
        EXPECT_EQ(std::uint8_t(reply[length - 1]), xorOf(reply, 1, length - 2) ^ 0x8D);
        for (int a = 0; a < tc.records; ++a) {
            // Records follow the two leading bytes, so with width 14 record 3 starts at byte 44.
            // Its tx of A000 + a shows that the right record stands there.
            const qsizetype at = 2 + qsizetype(a) * tc.width;
            EXPECT_EQ(std::uint8_t(reply[at]), 0xA0);
            EXPECT_EQ(std::uint8_t(reply[at + 1]), a);
            if (tc.width == 14) {
                EXPECT_EQ(reply[at + 12], 0);
                EXPECT_EQ(reply[at + 13], 0);
            }
        }
    }
}

TEST_F(LoggerSimTest, TxAndRxAdvanceOnEveryReadUnlessFrozen)
{
    sim.config().firmware = QStringLiteral("1.07");
    sim.counters(1, 0) = { 7, 0xFFFF, { 1, 2, 3, 4 } };
    sim.counters(1, 1) = { 9, 40, { 1, 2, 3, 4 } };
    sim.setFrozen(1, 1, true);
    Client client(sim.port());
    // Two records of 12 bytes: E = 0x6018.
    const QByteArray request = bytes("FF FF 03 00 00 18 60 00 60 00 69");
    // A reply carries the counters as they were and they advance afterwards, so the first shows
    // the values set above. Of its 28 bytes, record 0 starts at 2 and record 1 at 2 + 12 = 14.
    const QByteArray first = client.exchange(request, 28);
    const QByteArray second = client.exchange(request, 28);
    ASSERT_EQ(first.size(), 28);
    ASSERT_EQ(second.size(), 28);
    EXPECT_EQ(first.mid(2, 4), bytes("00 07 FF FF"));
    EXPECT_EQ(second.mid(2, 4), bytes("00 08 00 00")) << "16-bit counters wrap";
    EXPECT_EQ(first.mid(14, 4), bytes("00 09 00 28"));
    EXPECT_EQ(second.mid(14, 4), bytes("00 0A 00 28")) << "frozen RX";
}

TEST_F(LoggerSimTest, DamagedRequestsGoUnansweredButAreLogged)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString logPath = dir.filePath(QStringLiteral("frames.log"));
    loggersim::Config config;
    config.logFile = logPath;
    loggersim::LoggerSim logged(config);
    ASSERT_TRUE(logged.listen(0));
    Client client(logged.port());
    // The check byte should be 34. Silence shows only by waiting, here 150 ms; the correct request
    // after it shows that the connection still works.
    EXPECT_TRUE(client.exchange(bytes("FF FF 46 00 00 00 00 00 00 00 35"), 1, 150).isEmpty());
    EXPECT_EQ(client.exchange(bytes("FF FF 46 00 00 00 00 00 00 00 34"), 7).size(), 7);

    QFile log(logPath);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // Read while the simulator still runs, so each line must have reached the file by then.
    EXPECT_EQ(log.readAll(),
        QByteArray("FF FF 46 00 00 00 00 00 00 00 35\nFF FF 46 00 00 00 00 00 00 00 34\n"));
    EXPECT_EQ(logged.frames().size(), 2);
}

// Sets one fault at a time and clears it with {} before the next. Each step connects with a new
// Client, so leftover bytes of one reply cannot be taken for part of another.
TEST_F(LoggerSimTest, ReplyFaults)
{
    const QByteArray request = bytes("FF FF 46 00 00 00 00 00 00 00 34");
    const QByteArray good = bytes("FF 46 31 2E 30 38 DC");

    sim.faults().badCheck = true;
    EXPECT_EQ(Client(sim.port()).exchange(request, 7), bytes("FF 46 31 2E 30 38 DD"));
    sim.faults() = {};

    sim.faults().wrongLength = true;
    EXPECT_EQ(Client(sim.port()).exchange(request, 8), good + bytes("00"));
    sim.faults() = {};

    sim.faults().silent = true;
    EXPECT_TRUE(Client(sim.port()).exchange(request, 1, 150).isEmpty());
    sim.faults() = {};

    sim.faults().targets = loggersim::TargetBus1; // the firmware reply is not hit
    sim.faults().silent = true;
    EXPECT_EQ(Client(sim.port()).exchange(request, 7), good);
    sim.faults() = {};

    sim.faults().garbage = true;
    const QByteArray garbage = Client(sim.port()).exchange(request, 7);
    EXPECT_EQ(garbage.size(), 7);
    EXPECT_NE(std::uint8_t(garbage[0]), 0xFF);
    sim.faults() = {};

    sim.faults().closeMidReply = true;
    {
        Client client(sim.port());
        // Seven bytes never come, so this waits the whole 300 ms, which lets the hang-up arrive as
        // well.
        const QByteArray half = client.exchange(request, 7, 300);
        EXPECT_EQ(half, good.left(3));
        EXPECT_FALSE(client.connected());
    }
    sim.faults() = {};

    sim.faults().splitBytes = 2;
    sim.faults().splitGapMs = 40;
    {
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(Client(sim.port()).exchange(request, 7), good);
        EXPECT_GE(clock.elapsed(), 3 * 40) << "four pieces, three gaps";
    }
    sim.faults() = {};

    sim.faults().drip = true;
    sim.faults().dripMs = 30;
    {
        Client client(sim.port());
        const QByteArray early = client.exchange(request, 7, 45);
        EXPECT_GE(early.size(), 1);
        EXPECT_LT(early.size(), 7);
        // An empty request sends nothing and just collects the rest of the same reply, from the
        // byte where the first 45 ms ended.
        EXPECT_EQ(client.exchange(QByteArray(), 7 - early.size(), 1000),
            bytes("FF 46 31 2E 30 38 DC").mid(early.size()));
    }
    sim.faults() = {};

    sim.faults().delayMs = 120;
    {
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(Client(sim.port()).exchange(request, 7), good);
        EXPECT_GE(clock.elapsed(), 120);
    }
}

TEST_F(LoggerSimTest, RefuseHangsUpAtOnce)
{
    sim.faults().refuse = true;
    Client client(sim.port());
    // The connection can be made before it is closed again, so the constructor may still see it
    // open; this wait lets the hang-up arrive.
    client.collect(150);
    EXPECT_FALSE(client.connected());
    EXPECT_EQ(sim.connectionCount(), 1);
}

TEST_F(LoggerSimTest, FloodSendsMegabytesInsteadOfTheReply)
{
    sim.faults().flood = true;
    sim.faults().floodBytes = 3 * 1024 * 1024;
    Client client(sim.port());
    const QByteArray flood
        = client.exchange(bytes("FF FF 46 00 00 00 00 00 00 00 34"), 3 * 1024 * 1024, 5000);
    EXPECT_EQ(flood.size(), 3 * 1024 * 1024);
    EXPECT_EQ(flood.count(char(0xAA)), flood.size());
}

// The built program: its start line, its help and one exchange.
TEST(LoggerSimProgram, PrintsItsPortAndAnswers)
{
    QProcess help;
    help.start(QStringLiteral(LOGGER_SIM_PATH), { QStringLiteral("--help") });
    ASSERT_TRUE(help.waitForFinished(5000));
    const QString text = QString::fromLocal8Bit(help.readAllStandardOutput());
    for (const char *option : { "--port", "--firmware", "--rate", "--stale", "--only", "--delay",
             "--split", "--split-gap", "--bad-check", "--wrong-length", "--close-mid-reply",
             "--silent", "--garbage", "--refuse", "--flood", "--flood-mb", "--drip", "--drip-ms",
             "--log", "--firmware-reply-length", "--state" })
        EXPECT_TRUE(text.contains(QLatin1String(option))) << option;

    QProcess sim;
    // Port 0 keeps the test clear of ports in use; the one chosen is read from the start line.
    sim.start(QStringLiteral(LOGGER_SIM_PATH),
        { QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--firmware"),
            QStringLiteral("1.07") });
    ASSERT_TRUE(sim.waitForStarted(5000));
    ASSERT_TRUE(sim.waitForReadyRead(5000));
    const QString line = QString::fromLatin1(sim.readLine()).trimmed();
    const auto match
        = QRegularExpression(QStringLiteral("^listening on 127\\.0\\.0\\.1:(\\d+)$")).match(line);
    ASSERT_TRUE(match.hasMatch()) << line.toStdString();
    {
        Client client(quint16(match.captured(1).toUInt()));
        EXPECT_EQ(client.exchange(bytes("FF FF 46 00 00 00 00 00 00 00 34"), 7),
            bytes("FF 46 31 2E 30 37 D3"));
    }
    sim.kill();
    sim.waitForFinished(5000);

    for (const QStringList &arguments :
        { QStringList { QStringLiteral("--only"), QStringLiteral("bus3") },
            // Shorter than FF, the command, four version bytes and the check byte.
            QStringList { QStringLiteral("--firmware-reply-length"), QStringLiteral("6") } }) {
        QProcess bad;
        bad.start(QStringLiteral(LOGGER_SIM_PATH), arguments);
        ASSERT_TRUE(bad.waitForFinished(5000));
        EXPECT_EQ(bad.exitCode(), 2) << arguments.join(u' ').toStdString();
    }
}

// Installed, the simulator is also started as siteplan-logger-sim: it names itself as
// it was started, in its messages and its version.
TEST(LoggerSimProgram, NamesItselfAsStartedAndTellsItsVersion)
{
    QTemporaryDir links;
    ASSERT_TRUE(links.isValid());
    const QString linked = links.filePath(QStringLiteral("siteplan-logger-sim"));
    ASSERT_TRUE(QFile::link(QStringLiteral(LOGGER_SIM_PATH), linked));
    const struct
    {
        QString program;
        const char *name;
    } starts[]
        = { { QStringLiteral(LOGGER_SIM_PATH), "logger-sim" }, { linked, "siteplan-logger-sim" } };
    for (const auto &start : starts) {
        const QString name = QLatin1String(start.name);
        QProcess version;
        version.start(start.program, { QStringLiteral("--version") });
        ASSERT_TRUE(version.waitForFinished(5000));
        EXPECT_EQ(version.exitCode(), 0) << start.name;
        EXPECT_EQ(QString::fromLocal8Bit(version.readAllStandardOutput()),
            name + QStringLiteral(" " SITEPLAN_VERSION "\n"));

        for (const QStringList &arguments :
            { QStringList { QStringLiteral("--rate"), QStringLiteral("-1") },
                QStringList { QStringLiteral("--bogus") } }) {
            QProcess bad;
            bad.start(start.program, arguments);
            ASSERT_TRUE(bad.waitForFinished(5000));
            const QString error = QString::fromLocal8Bit(bad.readAllStandardError());
            // The name has to stand at the very start, which tells the two apart: a message
            // beginning with siteplan-logger-sim does not begin with logger-sim.
            EXPECT_TRUE(error.startsWith(name + QStringLiteral(": "))) << error.toStdString();
            EXPECT_NE(bad.exitCode(), 0) << error.toStdString();
        }
    }
}

} // namespace
