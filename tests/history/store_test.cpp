/*
 * Runs history::Store against real SQLite files in a temporary folder and checks the rows, files
 * and Problem codes that result. Readings built by the Site fixture go in through append(), and
 * the SQL that checks them runs through a store, mostly after a reopen or a refused write. Where a
 * test needs a rival, a second, separately named connection prepares a foreign file or holds the
 * write lock. The last test leaves Store aside and checks how moveAside() renames a file together
 * with its journal.
 */
#include "history/store.h"
#include "history_fixture.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using history::Problem;
using history::Store;
using historytest::count;
using historytest::rows;
using historytest::Site;

// An empty result means either an empty file or one that could not be opened, so a comparison
// proves something when the expected bytes are not empty.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces what the file held. The file is closed when the function returns, so the bytes are on
// hand for whoever opens it next. A failed ASSERT leaves this helper, not the calling test.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

class HistoryStore : public ::testing::Test
{
protected:
    // QTemporaryDir reports failure through isValid() rather than throwing; a fatal failure here
    // keeps the test body from running.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    // Must name the same file that sqliteTarget() picks inside the folder, since the tests prepare
    // and inspect it behind the store's back.
    QString path() const { return dir.filePath(QStringLiteral("history.sqlite")); }
    history::Target target() const { return history::sqliteTarget(dir.path()); }

    // Runs `sql` through a connection of its own, as another program would.
    void otherProgram(const QStringList &sql)
    {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
            db.setDatabaseName(path());
            ASSERT_TRUE(db.open());
            QSqlQuery query(db);
            for (const QString &statement : sql)
                ASSERT_TRUE(query.exec(statement)) << query.lastError().text().toStdString();
        }
        // Qt wants no QSqlDatabase or QSqlQuery of a connection left when it is removed, hence the
        // inner block that destroys both first.
        QSqlDatabase::removeDatabase(QStringLiteral("other"));
    }

    QTemporaryDir dir;
    Site site;
};

TEST_F(HistoryStore, ANewDatabaseGetsTheSchemaInWalModeWithFullSync)
{
    Store store;
    ASSERT_TRUE(store.open(target())) << store.errorText().toStdString();
    // foundVersion() tells what the file held before open() worked on it: 0 here, although the
    // version row is already there for the next check.
    EXPECT_EQ(store.foundVersion(), 0);
    EXPECT_TRUE(QFile::exists(path()));
    EXPECT_EQ(rows(store, QStringLiteral("SELECT version FROM schema_version")),
        (QList<QVariantList> { { Store::kSchemaVersion } }));
    EXPECT_EQ(rows(store, QStringLiteral("PRAGMA journal_mode")).value(0).value(0).toString(),
        QStringLiteral("wal"));
    // SQLite keeps this setting per connection and not in the file, so it has to be asked through
    // the store itself; WAL mode, in contrast, stays with the file.
    EXPECT_EQ(rows(store, QStringLiteral("PRAGMA synchronous")).value(0).value(0).toInt(), 2); // FULL
    store.close();

    Store again;
    ASSERT_TRUE(again.open(target()));
    EXPECT_EQ(again.foundVersion(), Store::kSchemaVersion);
}

TEST_F(HistoryStore, AReadingIsKeptWithItsSamplesAndItsHour)
{
    const historytest::ScopedTimeZone zone("Europe/Amsterdam");
    const QDate day(2026, 6, 10);
    site.counts(1, 57, 37);
    site.counts(3, 12);
    {
        // This store is gone before the next one opens, so the checks below read what reached the
        // file and not what a store remembers.
        Store store;
        ASSERT_TRUE(store.open(target()));
        history::Reading first = site.reading(historytest::at(day, 9, 14, 30), history::QueryKind::StartUp);
        // Increases are set by hand because the store keeps what it is given. increaseB stays
        // unset, which the sample row must show as NULL rather than 0.
        first.units[0].increaseA = 4;
        first.zones[0].increase = -2;
        ASSERT_TRUE(store.append(first)) << store.errorText().toStdString();
        // The second reading carries no increases: the hour's increase_a must stay 4, although the
        // counter rose by 60 - 57 = 3.
        site.counts(1, 60, 37);
        ASSERT_TRUE(store.append(site.reading(historytest::at(day, 9, 15, 30))));
    }
    Store store;
    ASSERT_TRUE(store.open(target()));
    // Ids follow the order of appending, which the query for reading_id = 1 below relies on.
    EXPECT_EQ(rows(store, QStringLiteral("SELECT id, taken_at, kind FROM reading ORDER BY id")),
        (QList<QVariantList> { { 1, historytest::at(day, 9, 14, 30), 1 },
            { 2, historytest::at(day, 9, 15, 30), 2 } }));
    // One dictionary row per configuration, however many readings.
    EXPECT_EQ(count(store, QStringLiteral("unit_info")), 3);
    EXPECT_EQ(count(store, QStringLiteral("zone_info")), 3);
    EXPECT_EQ(rows(store, QStringLiteral(
                  "SELECT s.counter1, s.counter2, s.count_a, s.count_b, s.increase_a, s.increase_b "
                  "FROM unit_sample s JOIN unit_info u ON u.ref = s.unit_ref "
                  "WHERE s.reading_id = 1 AND u.name = 'Entrance'")),
        (QList<QVariantList> { { 57, 37, 57, 37, 4, QVariant() } }));
    EXPECT_EQ(rows(store, QStringLiteral("SELECT count_b FROM unit_sample s JOIN unit_info u "
                                         "ON u.ref = s.unit_ref WHERE u.name = 'Cafe'"))
                  .value(0)
                  .value(0),
        QVariant());
    // The hour holds the last values and the summed increases.
    EXPECT_EQ(rows(store, QStringLiteral("SELECT start_at, last_at, readings, minutes_kept FROM hour_reading")),
        (QList<QVariantList> {
            { historytest::at(day, 9, 0), historytest::at(day, 9, 15, 30), 2, 1 } }));
    EXPECT_EQ(rows(store, QStringLiteral("SELECT count_a, increase_a FROM unit_hour WHERE unit_id = 1")),
        (QList<QVariantList> { { 60, 4 } }));
    // The total is that of the last reading, 60 - 37 = 23, neither the first one's 57 - 37 = 20
    // nor a sum of both. A zone's increase may be negative, as its total can fall.
    EXPECT_EQ(rows(store, QStringLiteral("SELECT total, increase FROM zone_hour WHERE zone_id = 10")),
        (QList<QVariantList> { { 60 - 37, -2 } }));
}

TEST_F(HistoryStore, DatabasesItCannotUseAreLeftAsTheyAre)
{
    struct Case
    {
        const char *what;
        QStringList prepare; // run by another program first
        Problem problem;
    };
    // A table named schema_version is not enough to pass for a history: without a row in it the
    // file is refused just like one that lacks the table.
    const Case cases[] = {
        { "a newer schema",
            { QStringLiteral("CREATE TABLE schema_version (version INTEGER NOT NULL)"),
                QStringLiteral("INSERT INTO schema_version VALUES (99)") },
            Problem::NewerVersion },
        { "another program's database", { QStringLiteral("CREATE TABLE orders (id INTEGER)") },
            Problem::NotHistory },
        { "no version row", { QStringLiteral("CREATE TABLE schema_version (version INTEGER NOT NULL)") },
            Problem::NotHistory },
    };
    for (const Case &c : cases) {
        // Each case needs a new file; with the first one left in place, the CREATE TABLE of the
        // third would fail because the table exists.
        QFile::remove(path());
        otherProgram(c.prepare);
        const QByteArray before = contents(path());
        Store store;
        EXPECT_FALSE(store.open(target())) << c.what;
        EXPECT_EQ(store.problem(), c.problem) << c.what;
        EXPECT_FALSE(store.isOpen()) << c.what;
        // Comparing bytes also catches a mere switch to WAL mode, which SQLite records in the
        // file's header.
        EXPECT_EQ(contents(path()), before) << c.what;
    }
}

TEST_F(HistoryStore, ReadingOnlyNeverCreatesTheFile)
{
    Store store;
    EXPECT_FALSE(store.open(target(), Store::Access::ReadOnly));
    EXPECT_EQ(store.problem(), Problem::Missing);
    // SQLite by default creates a missing file on opening, so a read-only open has to prevent that
    // and report Missing.
    EXPECT_FALSE(QFile::exists(path()));
}

TEST_F(HistoryStore, FailuresAreToldApart)
{
    // A file that is no database.
    writeFile(path(), QByteArray(4096, 'x'));
    {
        Store store;
        EXPECT_FALSE(store.open(target()));
        EXPECT_EQ(store.problem(), Problem::Damaged);
    }
    // Without this the next store would meet the same damaged file instead of creating a new one.
    QFile::remove(path());

    // Another program holds the write lock.
    Store store;
    store.setBusyTimeout(50);
    // Opened before the lock is taken, because creating the schema needs the write lock too.
    ASSERT_TRUE(store.open(target()));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("locker"));
        db.setDatabaseName(path());
        ASSERT_TRUE(db.open());
        QSqlQuery lock(db);
        // IMMEDIATE takes the write lock at once; a plain BEGIN would wait for the first write and
        // leave the append free to succeed.
        ASSERT_TRUE(lock.exec(QStringLiteral("BEGIN IMMEDIATE")));
        EXPECT_FALSE(store.append(site.reading(1'700'000'000)));
        EXPECT_EQ(store.problem(), Problem::InUse);
        lock.exec(QStringLiteral("ROLLBACK"));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("locker"));
    // The same store accepts the reading it has just refused, without being reopened.
    EXPECT_TRUE(store.append(site.reading(1'700'000'000))) << "the lock is gone";

    // No room left: the database may not grow.
    const qint64 pages = rows(store, QStringLiteral("PRAGMA page_count")).value(0).value(0).toLongLong();
    // The limit belongs to the connection, so it is set through the store's own. At the present
    // page count, new rows can use just the free space in existing pages.
    rows(store, QStringLiteral("PRAGMA max_page_count = %1").arg(pages));
    bool full = false;
    // Some appends may still fit, so the loop goes on to the first refusal, which problem() then
    // describes. It starts at 1 because 1'700'000'000 is already recorded; the first new time is
    // 1'700'000'060. The bound of 200 ends the test if no refusal comes.
    for (int i = 1; i <= 200 && !full; ++i) {
        if (!store.append(site.reading(1'700'000'000 + i * 60)))
            full = true;
    }
    ASSERT_TRUE(full);
    EXPECT_EQ(store.problem(), Problem::DiskFull);
    // The refused append must leave a sound database behind, with no half-written reading damaging
    // it.
    EXPECT_EQ(rows(store, QStringLiteral("PRAGMA integrity_check")).value(0).value(0).toString(),
        QStringLiteral("ok"));
}

TEST_F(HistoryStore, AReadOnlyFolderCannotBeWritten)
{
    const QString folder = dir.filePath(QStringLiteral("Depot"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // A QTemporaryDir is open to its owner alone. Other users must be able to pass through it, or
    // the open would fail before the permissions of Depot mattered.
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
            | QFileDevice::ExeOwner | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
            | QFileDevice::ExeOther));
    ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner
            | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
            | QFileDevice::ExeOther));
    {
        // Permission bits do not hold back the superuser, so the attempt is made as an ordinary
        // user.
        const historytest::AsOrdinaryUser ordinary;
        ASSERT_TRUE(ordinary.ok());
        Store store;
        EXPECT_FALSE(store.open(history::sqliteTarget(folder)));
        EXPECT_EQ(store.problem(), Problem::CannotWrite) << store.errorText().toStdString();
    }
    EXPECT_FALSE(QFile::exists(QDir(folder).filePath(QStringLiteral("history.sqlite"))));
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST_F(HistoryStore, ADamagedFileIsMovedAsideUnderItsDay)
{
    writeFile(path(), "damaged");
    // SQLite finds a journal by the database's name plus "-wal". Both files have to move together,
    // or a new history.sqlite would meet the old journal.
    writeFile(path() + QStringLiteral("-wal"), "its journal");
    const QDate day(2026, 3, 29);
    // The result is the bare file name, without the folder, and the day is the one passed in.
    EXPECT_EQ(history::moveAside(path(), day), QStringLiteral("history-damaged-2026-03-29.sqlite"));
    EXPECT_FALSE(QFile::exists(path()));
    EXPECT_FALSE(QFile::exists(path() + QStringLiteral("-wal")));
    EXPECT_EQ(contents(dir.filePath(QStringLiteral("history-damaged-2026-03-29.sqlite"))), "damaged");
    EXPECT_EQ(contents(dir.filePath(QStringLiteral("history-damaged-2026-03-29.sqlite-wal"))),
        "its journal");

    writeFile(path(), "damaged again");
    // A name already taken that day gets a number before the extension, starting at 2, so the
    // earlier damaged file is not overwritten.
    EXPECT_EQ(history::moveAside(path(), day), QStringLiteral("history-damaged-2026-03-29-2.sqlite"));
    EXPECT_EQ(contents(dir.filePath(QStringLiteral("history-damaged-2026-03-29-2.sqlite"))),
        "damaged again");
    EXPECT_EQ(history::moveAside(path(), day), QString()) << "nothing left to move";
}

} // namespace
