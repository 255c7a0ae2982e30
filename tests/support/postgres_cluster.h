#pragma once

#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <optional>

// A throwaway PostgreSQL 15 cluster for tests and benchmarks: initdb and pg_ctl in a
// temporary folder, the server on a free loopback port with its socket in that
// folder, stopped and removed when the object goes (and, should the test process
// die, by a watchdog shell a moment later). As root, the server runs as the
// `postgres` user, since initdb and the server refuse root.
//
// It makes the database "siteplan" owned by the role siteplan_admin (who may create
// roles), the group role siteplan_monitor and the login roles site_a, site_b and
// site_wrong in it, a password file (mode 0600; site_wrong's password in it is
// wrong) and a pg_service.conf with the services below. environment() hands both
// to a child process; useInThisProcess() to this one.
namespace pgtest {

inline const QString kAdminService = QStringLiteral("siteplan-admin");
inline const QString kSiteAService = QStringLiteral("site-a");
inline const QString kSiteBService = QStringLiteral("site-b");
inline const QString kWrongPasswordService = QStringLiteral("wrong-password");
inline const QString kTlsService = QStringLiteral("tls-required"); // site_a with sslmode=require
inline const QString kMonitorGroup = QStringLiteral("siteplan_monitor");

class Cluster
{
public:
    struct Options
    {
        // Every commit on the disk, as a real server runs; off, tests run faster.
        bool durable = false;
    };
    Cluster();
    explicit Cluster(Options options);
    ~Cluster();
    Cluster(const Cluster &) = delete;
    Cluster &operator=(const Cluster &) = delete;

    // Started; otherwise error() says why.
    bool ok() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }

    quint16 port() const { return m_port; }
    QString serviceFile() const;
    QString passFile() const;

    // The system environment with PGSERVICEFILE and PGPASSFILE set.
    QProcessEnvironment environment() const;
    // Sets them in this process, for connections opened here.
    void useInThisProcess() const;

    // Stops the server (a monitor's "server down") and starts it again on the same port.
    bool stop();
    bool start();

    // Drops the database "siteplan" and makes it again, empty, owned by siteplan_admin.
    bool resetDatabase();

    // Runs `sql` as the superuser in `database`; the rows as text (NULL as an empty
    // optional), or nothing with `error`.
    std::optional<QList<QList<std::optional<QString>>>> query(const QString &sql,
        QString *error = nullptr, const QString &database = QStringLiteral("siteplan"));
    // query() for a statement whose rows do not matter; the error, empty when done.
    QString execute(const QString &sql, const QString &database = QStringLiteral("siteplan"));
    // The single value of a one-row, one-column query, or "error: ..." text.
    QString value(const QString &sql);

private:
    bool run(const QString &program, const QStringList &arguments, QString *output = nullptr);
    bool initialise();
    void startWatchdog();
    bool writeClientFiles();

    Options m_options;
    std::unique_ptr<QTemporaryDir> m_serverDir; // data, socket, log
    std::unique_ptr<QTemporaryDir> m_clientDir; // pg_service.conf, pgpass
    quint16 m_port = 0;
    bool m_running = false;
    bool m_asPostgres = false;
    QString m_error;
};

// One cluster for the whole test program, started on first use and stopped at its end.
Cluster &sharedCluster();

} // namespace pgtest
