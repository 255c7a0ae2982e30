// The web server on loopback: replies as they go over the wire, HEAD without a body,
// and the caps on request size, open connections and idle time.
#include "web/server.h"
#include "web/status_json.h"
#include "web_fixture.h"

#include "support/test_support.h"

#include <QEventLoop>
#include <QTcpSocket>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// Runs the event loop until `done` holds or `ms` pass; whether it holds.
bool waitFor(const std::function<bool()> &done, int ms = 5000)
{
    // A nested event loop lets socket signals and timers run while the test function is still on
    // the stack; blocking here instead would leave the clients' readyRead and disconnected
    // handlers uncalled.
    QEventLoop loop;
    QTimer poll;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    poll.start(5);
    deadline.start(ms);
    // Checked once before the loop starts, so a condition that already holds returns at once
    // instead of waiting for the first 5 ms tick.
    if (!done())
        loop.exec();
    // Asked again rather than remembered: after the deadline ends the loop, a condition that came
    // true since the last poll still counts.
    return done();
}

// One client connection that keeps all it receives.
struct Client
{
    std::unique_ptr<QTcpSocket> socket = std::make_unique<QTcpSocket>();
    QByteArray received;
    bool closed = false;

    explicit Client(quint16 port)
    {
        // The handlers capture this, so a Client must stay at one address while its socket lives.
        // They are connected before connectToHost, so no early data or disconnect is missed.
        QObject::connect(socket.get(), &QTcpSocket::readyRead, socket.get(),
            [this] { received += socket->readAll(); });
        QObject::connect(
            socket.get(), &QTcpSocket::disconnected, socket.get(), [this] { closed = true; });
        socket->connectToHost(QHostAddress::LocalHost, port);
    }
    // Gives false only after the full wait if the connection is never made. The server may not
    // have counted the connection yet when this turns true.
    bool connected()
    {
        return waitFor([this] { return socket->state() == QAbstractSocket::ConnectedState; });
    }
    void send(const QByteArray &bytes) { socket->write(bytes); }
    // Whole replies received so far (head and the body its Content-Length names).
    int replies() const
    {
        // Walks the stream reply by reply. For a head followed by "\r\n\r\n" at offset 40 with
        // Content-Length 5, the reply is whole once 49 bytes are in, and the next search starts at
        // 49. A half-received head or body ends the count without being included.
        int count = 0;
        qsizetype at = 0;
        while (true) {
            const qsizetype end = received.indexOf("\r\n\r\n", at);
            if (end < 0)
                return count;
            // Lower-cased because header names may come in any case; the 16 added below is the
            // length of "content-length: ". A head without that header counts as having no body.
            const QByteArray head = received.mid(at, end - at).toLower();
            const qsizetype length = head.indexOf("content-length: ");
            const qint64 size = length < 0
                ? 0
                : head.mid(length + 16, head.indexOf("\r\n", length) - length - 16).toLongLong();
            if (received.size() < end + 4 + size)
                return count;
            at = end + 4 + size;
            ++count;
        }
    }
};

// Each test gets its own fixture and so its own server. Tests call start() themselves instead of
// using SetUp, because several need their own limits, given in the order request bytes, open
// connections, idle milliseconds.
class WebServer : public ::testing::Test
{
protected:
    void start(web::ServerLimits limits = {})
    {
        server = std::make_unique<web::Server>(web::Access::open(), limits);
        // Port 0 lets the system pick a free port, so tests never compete for a fixed one; they
        // read the real one from server->port(). An empty string means the start succeeded.
        ASSERT_EQ(server->start(QHostAddress::LocalHost, 0), QString());
        server->setSnapshot(web::publish(webtest::fixedSnapshot()));
    }
    // Owned by the fixture, so it outlives the clients, which are locals of the test bodies.
    std::unique_ptr<web::Server> server;
};

TEST_F(WebServer, AnswersGetAndHeadAndRefusesOtherMethodsOverTheWire)
{
    start();
    Client client(server->port());
    ASSERT_TRUE(client.connected());
    // Pipelined: the HEAD reply's head is followed at once by the next reply's status
    // line, so it carried no body.
    client.send("HEAD /api/v1/status HTTP/1.1\r\nHost: x\r\n\r\n"
                "GET /api/v1/status HTTP/1.1\r\nHost: x\r\n\r\n"
                "POST /api/v1/status HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\nabc");
    // (The HEAD reply names a length it does not send, so the replies are not counted.)
    ASSERT_TRUE(waitFor([&] { return client.received.endsWith("Method Not Allowed\n"); }))
        << client.received.toStdString();
    const QByteArray json = web::statusJson(webtest::fixedSnapshot());
    ASSERT_TRUE(client.received.startsWith("HTTP/1.1 200 OK\r\n")) << client.received.toStdString();
    const qsizetype headEnd = client.received.indexOf("\r\n\r\n");
    // HEAD must name the length that the same GET would send, here the size of the JSON built from
    // the same snapshot.
    EXPECT_TRUE(client.received.left(headEnd).contains(
        "Content-Length: " + QByteArray::number(json.size())));
    EXPECT_TRUE(client.received.mid(headEnd + 4).startsWith("HTTP/1.1 200 OK\r\n"));
    // The JSON ends exactly where the 405 status line begins, which shows that the GET body has
    // neither missing nor extra bytes.
    EXPECT_TRUE(client.received.contains("\r\n\r\n" + json + "HTTP/1.1 405"));
    EXPECT_TRUE(client.received.contains("Allow: GET, HEAD\r\n"));
}

TEST_F(WebServer, ClosesAfterAReplyWhenAskedTo)
{
    start();
    Client client(server->port());
    ASSERT_TRUE(client.connected());
    client.send("GET /metrics HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    // HTTP/1.1 keeps a connection open by default, so the close has to come from the request's
    // header. Counting one whole reply afterwards shows the body was delivered before the close.
    ASSERT_TRUE(waitFor([&] { return client.closed; }));
    EXPECT_EQ(client.replies(), 1);
    EXPECT_TRUE(client.received.contains("siteplan_zone_total{"));
}

TEST_F(WebServer, RefusesAnOversizedRequestAndClosesItsConnection)
{
    start({ 4096, 8, 30000 });
    // Three ways past the 4096 bytes: a long header, a request line whose head never ends, so the
    // refusal cannot wait for the blank line, and a short head announcing a large body. In each
    // case the 431 must reach the client before the close, even with request bytes still arriving.
    for (const QByteArray &request : { "GET /api/v1/status HTTP/1.1\r\nHost: x\r\nX-Filler: "
                 + QByteArray(8000, 'a') + "\r\n\r\n",
             "GET /api/v1/status?" + QByteArray(5000, 'q') + " HTTP/1.1\r\n",
             "HEAD / HTTP/1.1\r\nContent-Length: 100000\r\n\r\n" + QByteArray(100000, 'b') }) {
        Client client(server->port());
        ASSERT_TRUE(client.connected());
        client.send(request);
        ASSERT_TRUE(waitFor([&] { return client.closed; }));
        EXPECT_TRUE(client.received.startsWith("HTTP/1.1 431 ")) << client.received.toStdString();
    }
    // Requests within the cap, one after another on one connection, each start afresh.
    Client client(server->port());
    ASSERT_TRUE(client.connected());
    // Each request is 3030 bytes, under the cap, but two together make 6060. A byte count carried
    // over from one request to the next would refuse the second.
    const QByteArray request = "GET / HTTP/1.1\r\nX-Filler: " + QByteArray(3000, 'a') + "\r\n\r\n";
    for (int i = 1; i <= 3; ++i) {
        client.send(request);
        ASSERT_TRUE(waitFor([&] { return client.replies() == i; }));
    }
    EXPECT_FALSE(client.closed);
}

TEST_F(WebServer, CapsOpenConnectionsAndTakesNewOnesWhenOthersClose)
{
    start({ 16 * 1024, 4, 30000 });
    // Held by pointer because the socket handlers capture the Client's address, which must not
    // change as the vector grows.
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < 4; ++i) {
        clients.push_back(std::make_unique<Client>(server->port()));
        ASSERT_TRUE(clients.back()->connected());
    }
    // A client can be connected before the server has accepted it, so the server's own count is
    // awaited; otherwise the fifth connection might not meet a full server.
    ASSERT_TRUE(waitFor([&] { return server->listener()->openConnections() == 4; }));
    // Its connected state is not asserted, since the refusal may close it before a poll sees that
    // state.
    Client extra(server->port());
    ASSERT_TRUE(waitFor([&] { return extra.closed; }));
    EXPECT_TRUE(extra.received.startsWith("HTTP/1.1 503 ")) << extra.received.toStdString();

    clients.front()->socket->disconnectFromHost();
    // The freed place must be counted before the next client arrives, or that client could be
    // refused with 503 as well.
    ASSERT_TRUE(waitFor([&] { return server->listener()->openConnections() == 3; }));
    Client next(server->port());
    ASSERT_TRUE(next.connected());
    next.send("GET /api/v1/status HTTP/1.1\r\nHost: x\r\n\r\n");
    ASSERT_TRUE(waitFor([&] { return next.replies() == 1; }));
    EXPECT_TRUE(next.received.startsWith("HTTP/1.1 200 OK"));
    // The ones held open are still served.
    clients.back()->send("GET /metrics HTTP/1.1\r\n\r\n");
    EXPECT_TRUE(waitFor([&] { return clients.back()->replies() == 1; }));
}

TEST_F(WebServer, ClosesAnIdleConnection)
{
    // An idle limit of 300 ms lies well inside the 5 second waits, so a close seen there comes
    // from the limit.
    start({ 16 * 1024, 4, 300 });
    Client silent(server->port());
    ASSERT_TRUE(silent.connected());
    EXPECT_TRUE(waitFor([&] { return silent.closed; }, 5000));
    // One that stopped half-way through a request too.
    Client half(server->port());
    ASSERT_TRUE(half.connected());
    half.send("GET /api/v1/st");
    EXPECT_TRUE(waitFor([&] { return half.closed; }, 5000));
    // An unfinished request is dropped without any reply, not answered with an error.
    EXPECT_TRUE(half.received.isEmpty());
}

TEST_F(WebServer, ReportsAPortThatIsTaken)
{
    start();
    web::Server second(web::Access::open());
    // The first server still holds this port, so the second start has to fail and return its
    // reason as text of a single line.
    const QString problem = second.start(QHostAddress::LocalHost, server->port());
    EXPECT_FALSE(problem.isEmpty());
    EXPECT_FALSE(problem.contains(QLatin1Char('\n')));
}

TEST_F(WebServer, AnswersFromTheNewestSnapshot)
{
    start();
    web::Snapshot next = webtest::fixedSnapshot();
    next.location = QStringLiteral("South");
    // Replaces the snapshot that start() published while the server is already running; the reply
    // must carry the new location.
    server->setSnapshot(web::publish(next));
    Client client(server->port());
    ASSERT_TRUE(client.connected());
    client.send("GET /api/v1/status HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(waitFor([&] { return client.replies() == 1; }));
    EXPECT_TRUE(client.received.contains(R"("location":"South")"));
}

} // namespace
