/*
 * Runs a throwaway PostgreSQL server for tests, with its roles, one database and the libpq files
 * that clients log in with. The constructor does the whole set-up in order and stops at the first
 * step that fails, leaving the reason in m_error. The server's tools go through run(), and SQL
 * goes through query(), which execute() and value() wrap. The tests' own SQL enters as superuser
 * over the Unix socket without a password, while the services connect over loopback TCP and must
 * give one.
 */
#include "postgres_cluster.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace pgtest {

namespace {

const QString kBin = QStringLiteral("/usr/lib/postgresql/15/bin/");

struct RolePassword
{
    const char *role;
    const char *password; // as in the password file
};
// site_wrong's password in the file is not its own.
const RolePassword kRoles[] = {
    { "siteplan_admin", "admin-secret-1" },
    { "site_a", "site-a-secret" },
    { "site_b", "site-b-secret" },
    { "site_wrong", "not-the-password" },
};

// A loopback port nothing listens on at this moment.
quint16 freePort()
{
    // Port 0 in the zeroed address makes the kernel choose, and getsockname() reads the choice
    // back. Closing the socket releases the port, so another process can take it before the server
    // does. Returns 0 on failure.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 0;
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    quint16 port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

// Gives each query() call a connection name of its own, since Qt replaces an existing connection
// when a name is used again.
int serial()
{
    static int next = 0;
    return ++next;
}

} // namespace

Cluster::Cluster()
    : Cluster(Options {})
{ }

Cluster::Cluster(Options options)
    : m_options(options)
{
    // PostgreSQL refuses to run as root, so under root the tools and the server run as the
    // postgres user.
    m_asPostgres = ::geteuid() == 0;
    // A short path: the server's socket lives in it.
    m_serverDir = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/sppg-XXXXXX"));
    m_clientDir = std::make_unique<QTemporaryDir>();
    if (!m_serverDir->isValid() || !m_clientDir->isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return;
    }
    // QTemporaryDir gives access to its owner alone, so the server's folder must change hands
    // before initdb writes there. The client folder stays with the test's user.
    if (m_asPostgres) {
        const passwd *postgres = ::getpwnam("postgres");
        if (!postgres
            || ::chown(QFile::encodeName(m_serverDir->path()).constData(), postgres->pw_uid,
                   postgres->pw_gid)
                != 0) {
            m_error = QStringLiteral("no postgres user to run the server as (postgresql-15 "
                                     "creates it)");
            return;
        }
    }
    if (!initialise())
        return;
    // A port can be lost between freePort() and the server's start, so each attempt picks a new
    // one. The error is cleared each time, so that a success after a failure leaves no old
    // message.
    for (int attempt = 0; attempt < 3 && !m_running; ++attempt) {
        m_port = freePort();
        m_error.clear();
        start();
    }
    if (!m_running)
        return;
    // Started before the roles and the database are made, so a process that dies during those
    // steps is cleaned up after as well.
    startWatchdog();

    // The group role comes first because the site roles join it with IN ROLE. The admin does not
    // join it, but may create roles. Roles belong to the whole cluster, so they outlast
    // resetDatabase().
    QString roles = QStringLiteral("CREATE ROLE siteplan_monitor NOLOGIN;");
    for (const RolePassword &role : kRoles) {
        const QString name = QString::fromLatin1(role.role);
        const QString password = name == u"site_wrong" ? QStringLiteral("its-real-password")
                                                       : QString::fromLatin1(role.password);
        roles += QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2'%3;")
                     .arg(name, password,
                         name == u"siteplan_admin" ? QStringLiteral(" CREATEROLE")
                                                   : QStringLiteral(" IN ROLE siteplan_monitor"));
    }
    const QString made = execute(roles, QStringLiteral("postgres"));
    if (!made.isEmpty()) {
        m_error = QStringLiteral("roles: ") + made;
        return;
    }
    // resetDatabase() reports only true or false and drops the server's text, hence the general
    // message here.
    if (!resetDatabase() && m_error.isEmpty())
        m_error = QStringLiteral("the database siteplan cannot be made");
    if (ok() && !writeClientFiles())
        m_error = QStringLiteral("the service and password files cannot be written");
}

Cluster::~Cluster()
{
    // The temporary folders are members and go only after this body, so pg_ctl still finds the
    // data folder.
    if (m_running)
        stop();
}

// Succeeds only on a normal exit with code 0 within 60 seconds. Standard output and error arrive
// merged in `output`, also on failure, when they go into m_error too.
bool Cluster::run(const QString &program, const QStringList &arguments, QString *output)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // The server's folder is its own: the tools start there, not in one it may not enter.
    process.setWorkingDirectory(m_serverDir->path());
    // The "--" ends runuser's own options, so that a tool's -D or -U is not read as one of them.
    if (m_asPostgres)
        process.start(QStringLiteral("runuser"),
            QStringList {
                QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--"), program }
                + arguments);
    else
        process.start(program, arguments);
    const bool done = process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
    const QString text = QString::fromLocal8Bit(process.readAll());
    if (output)
        *output = text;
    if (!done)
        m_error = QStringLiteral("%1 failed: %2").arg(QDir(program).dirName(), text.trimmed());
    return done;
}

// Local socket connections are trusted, which query() relies on; TCP connections need the role's
// password. The fixed locale and encoding keep sorting and text independent of the machine's
// settings.
bool Cluster::initialise()
{
    return run(kBin + QStringLiteral("initdb"),
        { QStringLiteral("-D"), m_serverDir->filePath(QStringLiteral("data")), QStringLiteral("-U"),
            QStringLiteral("postgres"), QStringLiteral("--auth-local=trust"),
            QStringLiteral("--auth-host=scram-sha-256"), QStringLiteral("--no-locale"),
            QStringLiteral("-E"), QStringLiteral("UTF8"), QStringLiteral("--no-sync") });
}

// Uses m_port as it stands, so a start after stop() returns on the port that the service and
// password files name.
bool Cluster::start()
{
    if (m_running)
        return true;
    QString options
        = QStringLiteral("-p %1 -k %2 -c listen_addresses=127.0.0.1 -c max_connections=60")
              .arg(m_port)
              .arg(m_serverDir->path());
    // Without these a crash of the machine could corrupt the data, which matters only to tests
    // that ask for a durable server.
    if (!m_options.durable)
        options
            += QStringLiteral(" -c fsync=off -c synchronous_commit=off -c full_page_writes=off");
    // -w returns once the server is ready, or fails after 30 seconds, inside run()'s limit of 60.
    // -l sends the server's output to a file rather than to run()'s pipe.
    m_running = run(kBin + QStringLiteral("pg_ctl"),
        { QStringLiteral("-D"), m_serverDir->filePath(QStringLiteral("data")), QStringLiteral("-l"),
            m_serverDir->filePath(QStringLiteral("server.log")), QStringLiteral("-w"),
            QStringLiteral("-t"), QStringLiteral("30"), QStringLiteral("-o"), options,
            QStringLiteral("start") });
    return m_running;
}

bool Cluster::stop()
{
    if (!m_running)
        return true;
    // Fast mode disconnects open sessions instead of waiting for them. If pg_ctl fails, the server
    // still counts as running.
    m_running = !run(kBin + QStringLiteral("pg_ctl"),
        { QStringLiteral("-D"), m_serverDir->filePath(QStringLiteral("data")), QStringLiteral("-w"),
            QStringLiteral("-m"), QStringLiteral("fast"), QStringLiteral("stop") });
    return !m_running;
}

void Cluster::startWatchdog()
{
    // pg_ctl puts the server in a session of its own: a test process that dies takes
    // nothing with it. This shell outlives the process, stops the server and removes
    // its folder once the process is gone.
    const QString stopCommand
        = (m_asPostgres ? QStringLiteral("runuser -u postgres -- ") : QString()) + kBin
        + QStringLiteral("pg_ctl -D %1/data -m immediate stop").arg(m_serverDir->path());
    // kill -0 sends no signal and only tests whether the process exists, once a second. After an
    // ordinary stop the pg_ctl call fails quietly and rm -f accepts folders already gone.
    // Immediate mode skips the clean shutdown, as the data is deleted next.
    const QString script = QStringLiteral("while kill -0 %1 2>/dev/null; do sleep 1; done; "
                                          "%2 >/dev/null 2>&1; rm -rf %3 %4")
                               .arg(QCoreApplication::applicationPid())
                               .arg(stopCommand, m_serverDir->path(), m_clientDir->path());
    QProcess::startDetached(
        QStringLiteral("/bin/sh"), { QStringLiteral("-c"), script }, QStringLiteral("/"));
}

// Needs the final m_port, since both files carry it and libpq looks a password up by host, port,
// database and user; the * matches any database.
bool Cluster::writeClientFiles()
{
    QString services;
    const auto service = [&](const QString &name, const char *user, const QString &extra = {}) {
        services += QStringLiteral("[%1]\nhost=127.0.0.1\nport=%2\ndbname=siteplan\nuser=%3\n%4\n")
                        .arg(name)
                        .arg(m_port)
                        .arg(QLatin1String(user), extra);
    };
    service(kAdminService, "siteplan_admin");
    service(kSiteAService, "site_a");
    service(kSiteBService, "site_b");
    service(kWrongPasswordService, "site_wrong");
    // The same login as site A's, but insisting on TLS, which start() does not turn on and
    // PostgreSQL leaves off by default.
    service(kTlsService, "site_a", QStringLiteral("sslmode=require\n"));
    QString passwords;
    for (const RolePassword &role : kRoles)
        passwords += QStringLiteral("127.0.0.1:%1:*:%2:%3\n")
                         .arg(m_port)
                         .arg(QLatin1String(role.role), QLatin1String(role.password));
    QFile serviceFile(this->serviceFile());
    QFile passFile(this->passFile());
    // libpq ignores a password file that others may read.
    return serviceFile.open(QIODevice::WriteOnly) && serviceFile.write(services.toUtf8()) > 0
        && passFile.open(QIODevice::WriteOnly)
        && passFile.setPermissions(QFile::ReadOwner | QFile::WriteOwner)
        && passFile.write(passwords.toUtf8()) > 0;
}

QString Cluster::serviceFile() const
{
    return m_clientDir->filePath(QStringLiteral("pg_service.conf"));
}

QString Cluster::passFile() const
{
    return m_clientDir->filePath(QStringLiteral("pgpass"));
}

QProcessEnvironment Cluster::environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PGSERVICEFILE"), serviceFile());
    environment.insert(QStringLiteral("PGPASSFILE"), passFile());
    return environment;
}

// libpq reads these variables when it connects, so this has to come before the connection is
// opened.
void Cluster::useInThisProcess() const
{
    qputenv("PGSERVICEFILE", QFile::encodeName(serviceFile()));
    qputenv("PGPASSFILE", QFile::encodeName(passFile()));
}

// Two calls, because PostgreSQL runs several statements sent together as one transaction and
// neither of these may be in one. They run from the postgres database, as the current one cannot
// be dropped; FORCE ends sessions still using it.
bool Cluster::resetDatabase()
{
    const QString error = execute(QStringLiteral("DROP DATABASE IF EXISTS siteplan WITH (FORCE)"),
        QStringLiteral("postgres"));
    return error.isEmpty()
        && execute(QStringLiteral("CREATE DATABASE siteplan OWNER siteplan_admin"),
            QStringLiteral("postgres"))
               .isEmpty();
}

// No value means that connecting or the statement failed, with the text in `error`; a statement
// without rows gives an empty list. Inside a row, no value stands for SQL NULL, distinct from an
// empty string.
std::optional<QList<QList<std::optional<QString>>>> Cluster::query(
    const QString &sql, QString *error, const QString &database)
{
    const QString name = QStringLiteral("pgtest-superuser-%1").arg(serial());
    std::optional<QList<QList<std::optional<QString>>>> rows;
    QString problem;
    {
        // The inner block destroys the query and the handle before removeDatabase(), which
        // otherwise warns that the connection is still in use. A host that begins with a slash is
        // taken by libpq as the socket's folder.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        // The server's notices ("... does not exist, skipping") are not the test's output.
        db.setConnectOptions(QStringLiteral("host=%1;port=%2;user=postgres;dbname=%3;"
                                            "options='-c client_min_messages=warning'")
                                 .arg(m_serverDir->path())
                                 .arg(m_port)
                                 .arg(database));
        if (!db.open()) {
            problem = db.lastError().text();
        } else {
            QSqlQuery q(db);
            if (!q.exec(sql)) {
                problem = q.lastError().text();
            } else {
                rows.emplace();
                while (q.next()) {
                    QList<std::optional<QString>> row;
                    for (int i = 0; i < q.record().count(); ++i)
                        row << (q.isNull(i) ? std::nullopt : std::optional(q.value(i).toString()));
                    rows->append(row);
                }
            }
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    if (error)
        *error = problem;
    return rows;
}

QString Cluster::execute(const QString &sql, const QString &database)
{
    QString error;
    query(sql, &error, database);
    return error;
}

// Folds each outcome into one string a test can compare: the single cell, "NULL", or a text
// starting with "error: ". No rows give "error: 0 rows"; one row of two columns gives "error: 1
// rows".
QString Cluster::value(const QString &sql)
{
    QString error;
    const auto rows = query(sql, &error);
    if (!rows)
        return QStringLiteral("error: ") + error;
    if (rows->size() != 1 || rows->first().size() != 1)
        return QStringLiteral("error: %1 rows").arg(rows->size());
    return rows->first().first().value_or(QStringLiteral("NULL"));
}

// Made at the first call and stopped at normal exit. Tests that use it share its data, so one
// needing an empty database calls resetDatabase().
Cluster &sharedCluster()
{
    static Cluster cluster;
    return cluster;
}

} // namespace pgtest
