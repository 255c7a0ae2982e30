/*
 * Accepts connections under fixed limits and answers HTTP requests from a shared published
 * snapshot. CappedTcpServer counts and watches a socket before queuing it for the HTTP server,
 * which calls handleRequest() once a request is parsed. That method copies the request into a
 * plain struct, lets answer() decide the reply and writes it out. The two classes also share a
 * byte count kept as a property on the socket, which watch() raises and handleRequest() resets.
 */
#include "web/server.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QTcpSocket>
#include <QTimer>

namespace web {

namespace {

const char *const kReceivedProperty = "siteplanReceived";

// Writes a bare reply directly to the socket; disconnectFromHost() sends pending data before it
// closes.
void refuse(QTcpSocket *socket, const QByteArray &statusLine)
{
    socket->write("HTTP/1.1 " + statusLine
        + "\r\nContent-Length: 0\r\nConnection: close\r\nCache-Control: no-store\r\n\r\n");
    socket->disconnectFromHost();
}

QByteArray header(const QHttpServerRequest &request, const QByteArray &name)
{
    for (const auto &[key, value] : request.headers()) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

QByteArray methodName(QHttpServerRequest::Method method)
{
    using M = QHttpServerRequest::Method;
    switch (method) {
    case M::Get:
        return "GET";
    case M::Head:
        return "HEAD";
    default:
        return "OTHER"; // every other method or verb is refused alike
    }
}

} // namespace

CappedTcpServer::CappedTcpServer(ServerLimits limits, QObject *parent)
    : QTcpServer(parent)
    , m_limits(limits)
{ }

void CappedTcpServer::requestAnswered(QTcpSocket *socket)
{
    socket->setProperty(kReceivedProperty, qint64(0));
}

void CappedTcpServer::incomingConnection(qintptr descriptor)
{
    auto *socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    // Connected before the cap is checked, so refused sockets are deleted too.
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    if (m_open >= m_limits.maxConnections) {
        refuse(socket, "503 Service Unavailable");
        return;
    }
    ++m_open;
    // Tied to destruction, and only for sockets counted just above, so each increment is undone
    // once.
    connect(socket, &QObject::destroyed, this, [this] { --m_open; });
    watch(socket);
    addPendingConnection(socket);
}

// Connected before the HTTP server's own handlers, so these see each piece first.
void CappedTcpServer::watch(QTcpSocket *socket)
{
    auto *idle = new QTimer(socket);
    idle->setSingleShot(true);
    idle->setInterval(m_limits.idleMs);
    connect(idle, &QTimer::timeout, socket, [socket] { socket->abort(); });
    idle->start();
    // Sent data restarts the timer too, so a long reply that keeps moving is not cut off.
    connect(socket, &QTcpSocket::bytesWritten, idle, qOverload<>(&QTimer::start));
    connect(socket, &QTcpSocket::readyRead, socket, [this, socket, idle] {
        idle->start();
        // A property not yet set reads as 0. With the default cap of 16384, a piece of 10000 bytes
        // that is consumed and then one of 7000 make 17000 and are refused.
        const qint64 received
            = socket->property(kReceivedProperty).toLongLong() + socket->bytesAvailable();
        socket->setProperty(kReceivedProperty, received);
        if (received > m_limits.maxRequestBytes) {
            socket->readAll(); // the HTTP server gets none of it
            refuse(socket, "431 Request Header Fields Too Large");
        }
    });
}

// An empty snapshot is published at once, so a request that arrives before setSnapshot() has
// something to read.
Server::Server(Access access, ServerLimits limits, QObject *parent)
    : QAbstractHttpServer(parent)
    , m_access(std::move(access))
    , m_limits(limits)
    , m_published(publish({}))
{ }

QString Server::start(const QHostAddress &address, quint16 port)
{
    // The unique_ptr deletes the listener if listen() fails; once released, its QObject parent
    // owns it.
    auto listener = std::make_unique<CappedTcpServer>(m_limits, this);
    if (!listener->listen(address, port))
        return listener->errorString();
    m_listener = listener.release();
    bind(m_listener);
    return {};
}

quint16 Server::port() const
{
    return m_listener ? m_listener->serverPort() : 0;
}

// `published` must not be null, since handleRequest() dereferences it.
void Server::setSnapshot(std::shared_ptr<const Published> published)
{
    m_published = std::move(published);
}

bool Server::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    Request asked;
    asked.method = methodName(request.method());
    asked.path = request.url().path();
    asked.query = request.url().query(QUrl::FullyEncoded).toUtf8();
    asked.authorization = header(request, "Authorization");
    asked.cookie = header(request, "Cookie");
    asked.now = QDateTime::currentDateTimeUtc();
    const Reply reply = answer(*m_published, asked, m_access);

    // Reset so that the next request on a kept-open connection is counted from zero.
    CappedTcpServer::requestAnswered(socket);
    QHttpServerResponder responder = makeResponder(request, socket);
    responder.writeStatusLine(QHttpServerResponder::StatusCode(reply.status));
    for (const auto &[name, value] : reply.headers)
        responder.writeHeader(name, value);
    // Taken from contentLength because a HEAD reply has an empty body yet names the size GET would
    // get.
    responder.writeHeader("Content-Length", QByteArray::number(reply.contentLength));
    const bool close
        = header(request, "Connection").trimmed().compare("close", Qt::CaseInsensitive) == 0;
    if (close)
        responder.writeHeader("Connection", "close");
    responder.writeBody(reply.body);
    if (close)
        socket->disconnectFromHost();
    return true;
}

void Server::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    handleRequest(request, socket); // never called: every request is handled above
}

} // namespace web
