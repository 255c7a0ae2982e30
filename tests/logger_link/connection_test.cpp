// The connection's own socket: addresses and names as operators type them, replies that
// arrive in pieces from a peer that closes, and no descriptor left behind.
#include "logger_link/connection.h"

#include "logger_sim.h"
#include "quiet_sim.h"
#include "support/recording_messages.h"
#include "support/test_support.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

constexpr LoggerLimits kShortLimits { 300ms, 600ms, 300ms };

// The descriptors of this process that are TCP connections to `port` on the loopback: our
// client side, never the listening or accepted sockets of a simulator in the same process.
int openConnectionsTo(quint16 port)
{
    std::set<QByteArray> inodes;
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray remote = ':' + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    table.readLine(); // the heading
    while (!table.atEnd()) {
        const QList<QByteArray> fields = table.readLine().simplified().split(' ');
        if (fields.size() > 9 && fields[2].endsWith(remote) && fields[9] != "0")
            inodes.insert(fields[9]);
    }
    int open = 0;
    const std::string prefix = "socket:[";
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        if (!error && target.starts_with(prefix) && target.size() > prefix.size())
            open += int(inodes.count(QByteArray::fromStdString(
                target.substr(prefix.size(), target.size() - prefix.size() - 1))));
    }
    return open;
}

class ConnectionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(listenQuietlyFor(sim, model));
    }

    Model model;
    RecordingMessages messages;
    loggersim::LoggerSim sim;
};

// Literals connect with blanks around them; names are looked up as they stand. Whatever
// cannot connect is, like a refusal, told only by the connect limit passing.
TEST_F(ConnectionTest, AddressesAndNamesAsTyped)
{
    const struct
    {
        QString address;
        bool connects;
    } cases[] = {
        { QStringLiteral("127.0.0.1"), true },
        { QStringLiteral(" 127.0.0.1 "), true },
        { QStringLiteral("\t127.0.0.1\n"), true },
        { QStringLiteral("127.1"), true },
        { QStringLiteral("::ffff:127.0.0.1"), true },
        { QStringLiteral("localhost"), true },
        { QStringLiteral("LOCALHOST"), true },
        { QStringLiteral("::1"), false }, // the simulator listens on IPv4 only
        { QStringLiteral("nothing.invalid"), false },
        { QStringLiteral(" localhost "), false },
        { QStringLiteral("127.0.0.1 x"), false },
        { QStringLiteral("127.0.0.256"), false },
        { QString::fromUtf8("127.0.0.1\0", 10), false },
    };
    int accepted = 0;
    for (const auto &c : cases) {
        model.IPaddress = c.address;
        LoggerConnection connection(model, messages, kShortLimits);
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(connection.ConnectLogger(), c.connects) << c.address.toStdString();
        EXPECT_EQ(connection.isConnected(), c.connects) << c.address.toStdString();
        const qint64 elapsed = clock.elapsed();
        if (!c.connects)
            EXPECT_GE(elapsed, kShortLimits.connect.count())
                << c.address.toStdString() << ": not reported early";
        EXPECT_LT(elapsed, kShortLimits.connect.count() + 1000) << c.address.toStdString();
        accepted += c.connects;
    }
    // The simulator counts a connection once its event loop has taken it.
    QEventLoop loop;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (sim.connectionCount() >= accepted)
            loop.quit();
    });
    look.start(5);
    QTimer::singleShot(2000, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(sim.connectionCount(), accepted) << "each that connected reached the simulator";
    EXPECT_TRUE(messages.all.isEmpty());
}

// A lookup still running when its connection is destroyed or connects elsewhere hands its
// result to nobody (the sanitizers see any touch of freed memory).
TEST_F(ConnectionTest, ALookupOutlivingItsConnectionTouchesNothing)
{
    model.IPaddress = QStringLiteral("localhost");
    auto first = std::make_unique<LoggerConnection>(model, messages, kShortLimits);
    QTimer::singleShot(0, [&first] { first.reset(); });
    EXPECT_FALSE(first->ConnectLogger()) << "destroyed during the wait";

    LoggerConnection second(model, messages, kShortLimits);
    QTimer::singleShot(0, [&second] { second.stop(); });
    EXPECT_FALSE(second.ConnectLogger());
    second.queryState()->stopped = false;
    model.IPaddress = QStringLiteral("127.0.0.1");
    ASSERT_TRUE(second.ConnectLogger());
    // The names' results arrive by now or later; the connection stays the literal's.
    model.IPaddress = QStringLiteral("localhost");
    LoggerConnection third(model, messages, kShortLimits);
    ASSERT_TRUE(third.ConnectLogger());
    EXPECT_TRUE(second.isConnected());
    EXPECT_EQ(openConnectionsTo(sim.port()), 2);
}

// A reply in pieces from a peer that closes right after it is read whole; a peer that
// closes before the reply is complete ends the wait at once.
TEST(ConnectionPeerTest, ReplyInPiecesThenThePeerCloses)
{
    QByteArray reply = QByteArray::fromHex("FF0102030405060708090A0B0C0D0E");
    std::uint8_t check = 0x8D;
    for (qsizetype i = 1; i < reply.size(); ++i)
        check ^= std::uint8_t(reply[i]);
    reply.append(char(check));
    ASSERT_TRUE(frames::CheckReply(reply));

    const struct
    {
        const char *name;
        QList<qsizetype> cuts; // where the reply is split; the peer closes after the last piece
        qsizetype sent; // how much of the reply the peer sends at all
        bool valid;
    } cases[] = {
        { "at once", {}, reply.size(), true },
        { "three pieces", { 1, 7 }, reply.size(), true },
        { "byte by byte", { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 }, reply.size(),
            true },
        { "cut short", { 4 }, 9, false },
    };
    for (const auto &c : cases) {
        QTcpServer server;
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&server, &QTcpServer::newConnection, [&] {
            QTcpSocket *peer = server.nextPendingConnection();
            QObject::connect(peer, &QTcpSocket::readyRead, peer, [peer, &c, &reply] {
                peer->readAll();
                qsizetype from = 0;
                int delay = 0;
                QList<qsizetype> ends = c.cuts;
                ends.append(c.sent);
                for (const qsizetype end : ends) {
                    const QByteArray piece = reply.mid(from, end - from);
                    const bool last = end == c.sent;
                    QTimer::singleShot(delay, peer, [peer, piece, last] {
                        peer->write(piece);
                        if (last)
                            peer->disconnectFromHost();
                    });
                    from = end;
                    delay += 15;
                }
            });
        });
        Model model;
        model.IPaddress = QStringLiteral("127.0.0.1");
        model.PortNumber = QString::number(server.serverPort());
        RecordingMessages messages;
        LoggerConnection connection(model, messages, kShortLimits);
        ASSERT_TRUE(connection.ConnectLogger()) << c.name;
        ASSERT_TRUE(connection.SendFrame(frames::firmwareRequest())) << c.name;
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(connection.WaitForReply(int(reply.size())), c.valid) << c.name;
        EXPECT_LT(clock.elapsed(), kShortLimits.reply.count()) << c.name << ": ended by the close";
        connection.waitFor(1000ms, [&] { return !connection.isConnected(); });
        EXPECT_FALSE(connection.isConnected()) << c.name << ": the close is seen";
        EXPECT_EQ(model.ReceiveBuffer, reply.left(c.sent)) << c.name;
        EXPECT_FALSE(connection.SendFrame(frames::firmwareRequest())) << c.name;
    }
}

// Requests that the kernel cannot take at once (the peer reads nothing for a while) go out
// later, whole and in order.
TEST(ConnectionPeerTest, RequestsTheKernelCannotTakeAtOnceFollowInOrder)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    const int small = 2048; // inherited by the accepted socket: a narrow window
    ::setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&address), length), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length), 0);

    Model model;
    model.IPaddress = QStringLiteral("127.0.0.1");
    model.PortNumber = QString::number(ntohs(address.sin_port));
    RecordingMessages messages;
    LoggerConnection connection(model, messages, kShortLimits);
    ASSERT_TRUE(connection.ConnectLogger());
    const int peer = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    ::close(listener);
    ASSERT_GE(peer, 0);

    // Far more than the loopback holds for a peer that does not read.
    QByteArray expected;
    for (int i = 0; i < 400000; ++i) {
        const frames::Fields fields = frames::countAreaRequest(frames::kBus1Start, i % 64, 14);
        ASSERT_TRUE(connection.SendFrame(fields)) << i;
        expected += frames::requestFrame(fields);
    }
    QByteArray received;
    QSocketNotifier readable(peer, QSocketNotifier::Read);
    QEventLoop loop;
    QObject::connect(&readable, &QSocketNotifier::activated, &loop, [&] {
        char chunk[65536];
        ssize_t n = 0;
        while ((n = ::recv(peer, chunk, sizeof chunk, 0)) > 0)
            received.append(chunk, n);
        if (n == 0 || received.size() >= expected.size())
            loop.quit();
    });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    ::close(peer);
    EXPECT_EQ(received.size(), expected.size());
    EXPECT_TRUE(received == expected) << "every request whole and in order";
    EXPECT_TRUE(connection.isConnected());
}

// Connections opened and closed, dropped by the next connect, refused, or ended by the
// destruction of the connection in the middle of a wait leave no descriptor behind.
TEST_F(ConnectionTest, NoDescriptorIsLeftOpen)
{
    ASSERT_EQ(openConnectionsTo(sim.port()), 0);
    LoggerConnection connection(model, messages, kShortLimits);
    for (int i = 0; i < 40; ++i) {
        ASSERT_TRUE(connection.ConnectLogger());
        ASSERT_TRUE(connection.SendFrame(frames::firmwareRequest()));
        if (i % 2 == 0)
            connection.close(); // else the next connect drops it
    }
    EXPECT_EQ(openConnectionsTo(sim.port()), 1);
    connection.close();
    EXPECT_EQ(openConnectionsTo(sim.port()), 0);

    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 closedPort = probe.serverPort();
    probe.close();
    model.PortNumber = QString::number(closedPort);
    for (int i = 0; i < 2; ++i)
        EXPECT_FALSE(connection.ConnectLogger());
    EXPECT_EQ(openConnectionsTo(closedPort), 0);

    model.PortNumber = QString::number(sim.port());
    sim.faults().silent = true;
    auto doomed = std::make_unique<LoggerConnection>(model, messages); // the real limits
    ASSERT_TRUE(doomed->ConnectLogger());
    ASSERT_TRUE(doomed->SendFrame(frames::firmwareRequest()));
    EXPECT_EQ(openConnectionsTo(sim.port()), 1);
    QTimer::singleShot(50, [&doomed] { doomed.reset(); });
    EXPECT_FALSE(doomed->WaitForReply(7));
    EXPECT_EQ(doomed, nullptr);
    EXPECT_EQ(openConnectionsTo(sim.port()), 0);
    EXPECT_TRUE(messages.all.isEmpty());
}

} // namespace
