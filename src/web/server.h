#pragma once

#include "web/access.h"
#include "web/routes.h"

#include <QAbstractHttpServer>
#include <QHostAddress>
#include <QTcpServer>
#include <memory>

namespace web {

// What one server lets a client take.
struct ServerLimits
{
    qint64 maxRequestBytes = 16 * 1024; // a request's line and headers (and any body)
    int maxConnections = 64; // open at once; more are answered 503 and closed
    int idleMs = 30000; // a connection that sends and receives nothing this long is closed
};

// Accepts the server's connections within its limits: past the connection cap a
// newcomer gets 503 at once, a request larger than the cap gets 431 and its
// connection closed, and a connection idle past the timeout is closed. Qt's HTTP
// server has none of these of its own.
class CappedTcpServer : public QTcpServer
{
    Q_OBJECT
public:
    explicit CappedTcpServer(ServerLimits limits, QObject *parent = nullptr);
    int openConnections() const { return m_open; }
    // A reply to the request of `socket` went out: its size count starts again.
    static void requestAnswered(QTcpSocket *socket);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void watch(QTcpSocket *socket);

    ServerLimits m_limits;
    int m_open = 0;
};

// The web view's server, on the thread that creates it (the window's): it answers from
// the snapshot it was last given, through answer().
class Server : public QAbstractHttpServer
{
    Q_OBJECT
public:
    explicit Server(Access access, ServerLimits limits = {}, QObject *parent = nullptr);

    // Listens on `address` and `port` (0: any free port); why it cannot, or empty.
    QString start(const QHostAddress &address, quint16 port);
    quint16 port() const;
    const CappedTcpServer *listener() const { return m_listener; }

    void setSnapshot(std::shared_ptr<const Published> published);

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    Access m_access;
    ServerLimits m_limits;
    CappedTcpServer *m_listener = nullptr;
    std::shared_ptr<const Published> m_published;
};

} // namespace web
