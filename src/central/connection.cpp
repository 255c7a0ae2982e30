#include "central/connection.h"

#include <atomic>

namespace central {

namespace {

const QString kDriver = QStringLiteral("QPSQL");

QString uniqueName()
{
    // Qt SQL's connection names are one list for the process, and the History window's
    // module has a counter of its own: the counter's address tells the copies apart.
    static std::atomic<int> serial { 0 };
    return QStringLiteral("siteplan-central-%1-%2").arg(quintptr(&serial), 0, 16).arg(++serial);
}

} // namespace

QString troubleText(Trouble trouble)
{
    switch (trouble) {
    case Trouble::None:
        return QString();
    case Trouble::Unreachable:
        return QStringLiteral("server unreachable");
    case Trouble::LoginRefused:
        return QStringLiteral("login refused by the server");
    case Trouble::UnknownService:
        return QStringLiteral("service not found in pg_service.conf");
    case Trouble::NoTls:
        return QStringLiteral("no TLS connection to the server");
    case Trouble::NoSchema:
        return QStringLiteral("no central schema (siteplan --central-setup makes it)");
    case Trouble::NewerSchema:
        return QStringLiteral("the central schema is of a newer program version");
    case Trouble::Refused:
        return QStringLiteral("the server refused the readings");
    case Trouble::LocalHistory:
        return QStringLiteral("the local history cannot be read");
    case Trouble::NoDriver:
        break;
    }
    return QStringLiteral("Qt's PostgreSQL driver (QPSQL) is not installed");
}

Trouble connectTrouble(const QSqlError &error)
{
    // libpq gives no codes for these, only its messages (which are not translated
    // unless the server's or the client's locale asks for it).
    const QString text = error.databaseText() + QLatin1Char(' ') + error.driverText();
    if (text.contains(QStringLiteral("service"), Qt::CaseInsensitive)
        && (text.contains(QStringLiteral("not found"))
            || text.contains(QStringLiteral("definition of service"))))
        return Trouble::UnknownService;
    if (text.contains(QStringLiteral("SSL")) || text.contains(QStringLiteral("certificate")))
        return Trouble::NoTls;
    if (text.contains(QStringLiteral("authentication failed"))
        || text.contains(QStringLiteral("no password supplied"))
        || text.contains(QStringLiteral("does not exist"))
        || text.contains(QStringLiteral("not permitted to log in"))
        || text.contains(QStringLiteral("no pg_hba.conf entry")))
        return Trouble::LoginRefused;
    return Trouble::Unreachable;
}

Connection::Connection(const QString &connectOptions)
    : m_name(uniqueName())
    , m_options(connectOptions)
{ }

Connection::~Connection()
{
    close();
}

bool Connection::open()
{
    close();
    m_trouble = Trouble::None;
    m_errorText.clear();
    if (!QSqlDatabase::isDriverAvailable(kDriver)) {
        m_trouble = Trouble::NoDriver;
        return false;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(kDriver, m_name);
    // Everything goes through the options: Qt would quote a service given as the
    // database name.
    db.setConnectOptions(m_options);
    if (db.open())
        return true;
    m_trouble = connectTrouble(db.lastError());
    m_errorText = db.lastError().text().trimmed();
    return false;
}

void Connection::close()
{
    if (!QSqlDatabase::contains(m_name))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
}

bool Connection::isOpen() const
{
    return QSqlDatabase::contains(m_name) && database().isOpen();
}

QSqlDatabase Connection::database() const
{
    return QSqlDatabase::database(m_name, false);
}

} // namespace central
