#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

namespace central {

// Why the central database could not be used, as the status line tells it.
enum class Trouble
{
    None,
    Unreachable, // no connection: the server is down, the network is, or it is too slow
    LoginRefused, // wrong password, no password in the password file, unknown role
    UnknownService, // the service is not in pg_service.conf
    NoTls, // TLS was asked for and could not be had (or the server's certificate failed)
    NoSchema, // the database holds no central schema yet
    NewerSchema, // the central schema is of a newer program version
    Refused, // the server refused a statement (privileges, constraints, ...)
    NoDriver, // Qt's QPSQL driver is not installed
    LocalHistory, // the location's own history cannot be read (or holds what cannot be sent)
};

// The few words for `trouble` in the status line.
QString troubleText(Trouble trouble);

// What a failed connection attempt means, from libpq's message.
Trouble connectTrouble(const QSqlError &error);

// One QPSQL connection of its own, closed and removed with the object. Used by the
// thread that opened it.
class Connection
{
public:
    explicit Connection(const QString &connectOptions);
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // False with trouble() and errorText() when it cannot be opened.
    bool open();
    void close();
    bool isOpen() const;
    QSqlDatabase database() const;

    Trouble trouble() const { return m_trouble; }
    // The driver's own words; may name hosts, never a password (none is ever given).
    QString errorText() const { return m_errorText; }

private:
    QString m_name;
    QString m_options;
    Trouble m_trouble = Trouble::None;
    QString m_errorText;
};

} // namespace central
