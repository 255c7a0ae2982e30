#pragma once

#include <QByteArray>
#include <QString>

// Where this installation's history is copied to: the [Central] section of the program
// folder's siteplan-history.ini, in libpq's own conventions.
//
//   [Central]
//   Site=Store 12
//   Service=siteplan            ; a section of pg_service.conf, or:
//   Connection=host=db.example.org dbname=siteplan user=store12 sslmode=verify-full
//
// Passwords are never taken from our files: libpq finds them in its password file
// (~/.pgpass or PGPASSFILE). A Connection holding one is refused, and neither it nor
// any part of it is written anywhere.
namespace central {

struct Settings
{
    // A [Central] section with at least one of its keys is there.
    bool configured = false;
    QString site; // this installation's name, unique in the central database
    QString service;
    QString connection;
    // Why the section cannot be used, one line; empty when it can.
    QString problem;

    bool usable() const { return configured && problem.isEmpty(); }

    // The options for QSqlDatabase::setConnectOptions() of the QPSQL driver: the
    // service or the connection string, with a connect timeout of `timeoutSeconds`
    // (which an explicit connect_timeout of the Connection overrides).
    QString connectOptions(int timeoutSeconds = kConnectTimeout) const;

    // What tells one central database apart from another for the progress the local
    // history keeps: the site and where it is sent.
    QString destination() const;

    static constexpr int kConnectTimeout = 5;
    static constexpr int kMaxSiteLength = 200;
};

// The [Central] settings of INI text (the text of siteplan-history.ini).
Settings settingsFromText(const QByteArray &text);

// The [Central] settings of the program folder's siteplan-history.ini.
Settings readSettings(const QString &programFolder);

// Checks a libpq connection string (keyword=value pairs, or a postgresql:// URI) for
// what this program cannot pass on safely: a password, or a ";" (the QPSQL driver turns
// it into a space). The reason, or empty when it can be used.
QString checkConnectionString(const QString &connection);

// Why the Service or Connection of `settings` cannot be used (neither or both given, or
// one that checkConnectionString() refuses); empty when it can.
QString connectionProblem(const Settings &settings);

// `value` as a libpq connection string value: quoted, with \ and ' escaped.
QString conninfoValue(const QString &value);

} // namespace central
