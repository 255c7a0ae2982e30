/*
 * Checks that local SQLite history reaches the central PostgreSQL database completely and without
 * doubles. Each test writes through history::Writer, closes it, runs a forwarder over the folder
 * and then looks at what the centre holds. Progress is kept in the local table central_progress,
 * while the rows are committed at the centre, so the two can disagree after a crash; two tests
 * bring that about and expect the repeated rows to change nothing.
 */
#include "central/forwarder.h"
#include "forwarding_fixture.h"
#include "support/test_support.h"

#include <QProcess>
#include <QTimeZone>

namespace {

using central::Forwarder;
using CentralForwarder = ForwardingTest;

// Local time, as no zone is given, and exactly on the hour: 150 readings a minute apart run to
// 11:29 and so reach into three hours.
const QDateTime kNine(QDate(2026, 3, 2), QTime(9, 0));

TEST_F(CentralForwarder, SendsEveryReadingOnceInBatchesAndTheSameHours)
{
    const QString hall = location();
    history::Writer writer({}, {});
    write(writer, hall, kNine, 150);
    writer.close();

    Forwarder forwarder(site(QStringLiteral("Store 1")));
    // 150 readings in batches of 40 go as 40, 40, 40 and 30. The loop sees Sent four times, with
    // 110, 70, 30 and then 0 waiting, and a fifth step finds nothing left and ends it with
    // CaughtUp.
    forwarder.setBatchReadings(40);
    int batches = 0;
    Forwarder::Result result = Forwarder::Result::Sent;
    while ((result = forwarder.step(hall)) == Forwarder::Result::Sent) {
        ++batches;
        EXPECT_EQ(forwarder.waiting(), std::max(0, 150 - 40 * batches));
    }
    ASSERT_EQ(result, Forwarder::Result::CaughtUp) << forwarder.errorText().toStdString();
    EXPECT_EQ(batches, 4);
    EXPECT_EQ(centralReadings(QStringLiteral("Store 1")), QStringLiteral("150"));
    EXPECT_EQ(cluster.value(QStringLiteral("SELECT count(*) FROM siteplan.unit_sample")),
        QStringLiteral("150"));
    EXPECT_EQ(cluster.value(QStringLiteral("SELECT count(*) FROM siteplan.zone_sample")),
        QStringLiteral("150"));
    EXPECT_EQ(
        cluster.value(QStringLiteral("SELECT s.name || '/' || l.name FROM siteplan.location l "
                                     "JOIN siteplan.site s ON s.id = l.site_id")),
        QStringLiteral("Store 1/Hall"));
    EXPECT_EQ(cluster.value(QStringLiteral("SELECT name || ' ' || ctype FROM siteplan.zone_info")),
        QStringLiteral("Inside 0"));
    EXPECT_EQ(cluster.value(QStringLiteral("SELECT members FROM siteplan.zone_definition")),
        QStringLiteral(""));

    // The hours the centre holds are the local ones, value for value, though each was
    // sent again with every batch that added to it.
    const auto sameRows = [&](const QString &local, const QString &central) {
        // An empty local result is a failure of its own, as two empty lists would compare equal
        // and prove nothing. A local query that fails also gives an empty list and is caught here.
        const QStringList here = localRows(hall, local);
        EXPECT_FALSE(here.isEmpty());
        EXPECT_EQ(centralRows(central), here);
    };
    // The local file keeps times as epoch seconds and the centre as timestamps, so the central
    // query converts them before the texts are compared. The 9 o'clock hour gets 40 readings with
    // the first batch and 20 with the second; its row must end at 60, not at 20 or 100.
    sameRows(
        QStringLiteral(
            "SELECT start_at, last_at, readings, minutes_kept FROM hour_reading ORDER BY start_at"),
        QStringLiteral(
            "SELECT extract(epoch FROM start_at)::bigint, extract(epoch FROM last_at)::bigint, "
            "readings, minutes_kept FROM siteplan.hour_reading ORDER BY start_at"));
    sameRows(QStringLiteral(
                 "SELECT h.start_at, h.unit_id, u.name, h.count_a, h.count_b, h.increase_a, "
                 "h.increase_b, h.counter1 FROM unit_hour h JOIN unit_info u ON u.ref = h.unit_ref "
                 "ORDER BY h.start_at"),
        QStringLiteral(
            "SELECT extract(epoch FROM h.start_at)::bigint, h.unit_id, u.name, h.count_a, "
            "h.count_b, h.increase_a, h.increase_b, h.counter1 FROM siteplan.unit_hour h "
            "JOIN siteplan.unit_info u ON u.ref = h.unit_ref ORDER BY h.start_at"));
    sameRows(QStringLiteral(
                 "SELECT start_at, zone_id, total, increase FROM zone_hour ORDER BY start_at"),
        QStringLiteral("SELECT extract(epoch FROM start_at)::bigint, zone_id, total, increase FROM "
                       "siteplan.zone_hour ORDER BY start_at"));
    sameRows(QStringLiteral("SELECT r.taken_at, s.count_a, s.increase_a FROM reading r "
                            "JOIN unit_sample s ON s.reading_id = r.id ORDER BY r.taken_at"),
        QStringLiteral("SELECT extract(epoch FROM taken_at)::bigint, count_a, increase_a FROM "
                       "siteplan.unit_sample ORDER BY taken_at"));

    // Everything sent again (the progress lost): nothing changes.
    const QStringList before = centralRows(QStringLiteral(
        "SELECT location_id, start_at, readings FROM siteplan.hour_reading ORDER BY start_at"));
    {
        // The block closes this store before the next forwarder opens the same file. With
        // central_progress empty there is no mark to go on from, so all 150 readings are sent
        // again.
        history::Store store;
        ASSERT_TRUE(store.open(history::sqliteTarget(hall)));
        QSqlQuery(store.database()).exec(QStringLiteral("DELETE FROM central_progress"));
    }
    Forwarder again(site(QStringLiteral("Store 1")));
    ASSERT_EQ(again.forwardAll(hall), Forwarder::Result::CaughtUp)
        << again.errorText().toStdString();
    EXPECT_EQ(centralReadings(QStringLiteral("Store 1")), QStringLiteral("150"));
    EXPECT_EQ(cluster.value(QStringLiteral("SELECT count(*) FROM siteplan.unit_sample")),
        QStringLiteral("150"));
    EXPECT_EQ(cluster.value(QStringLiteral("SELECT count(*) FROM siteplan.unit_info")),
        QStringLiteral("1"));
    // location_id is among the columns so that a location registered again under a new id would
    // show, even if its hours were equal.
    EXPECT_EQ(
        centralRows(QStringLiteral(
            "SELECT location_id, start_at, readings FROM siteplan.hour_reading ORDER BY start_at")),
        before);
}

TEST_F(CentralForwarder, DaysKeptOnlyAsHoursGoAlongBeforeTheReadings)
{
    // Three days of readings every ten minutes; retention keeps the last day's readings.
    const QString hall = location();
    history::Settings oneDay;
    oneDay.minuteDays = 1;
    history::Writer writer({}, oneDay);
    // Dates count from today because the reduction below does too. From 0:05 the day before
    // yesterday, 432 steps of ten minutes would fill three days; the break stops at the present,
    // so a run at noon writes 144 + 144 + 72 = 360 readings.
    const QDateTime first(QDate::currentDate().addDays(-2), QTime(0, 5));
    for (int i = 0; i < 3 * 24 * 6; ++i) {
        const QDateTime at = first.addSecs(600 * i);
        if (at > QDateTime::currentDateTime())
            break;
        writer.write(hall, testhistory::gateReading(at, 3 * i, i));
    }
    // Repeated until it returns false, so that the reduction is finished before the counts below
    // are taken.
    while (writer.reduceOldReadings(QDate::currentDate())) { }
    writer.close();
    const QStringList readingsKept
        = localRows(hall, QStringLiteral("SELECT COUNT(*) FROM reading"));
    const QStringList hoursOnly = localRows(
        hall, QStringLiteral("SELECT COUNT(*) FROM hour_reading WHERE minutes_kept = 0"));
    // At least one hour must have lost its readings; otherwise the test would pass without saying
    // anything about hours sent on their own.
    ASSERT_NE(hoursOnly, QStringList { QStringLiteral("0") });

    Forwarder forwarder(site(QStringLiteral("Store 1")));
    ASSERT_EQ(forwarder.forwardAll(hall), Forwarder::Result::CaughtUp)
        << forwarder.errorText().toStdString();
    EXPECT_EQ(QStringList { centralReadings(QStringLiteral("Store 1")) }, readingsKept);
    EXPECT_EQ(
        centralRows(QStringLiteral("SELECT extract(epoch FROM start_at)::bigint, readings, "
                                   "minutes_kept FROM siteplan.hour_reading ORDER BY start_at")),
        localRows(hall,
            QStringLiteral(
                "SELECT start_at, readings, minutes_kept FROM hour_reading ORDER BY start_at")));
    EXPECT_EQ(
        centralRows(QStringLiteral("SELECT extract(epoch FROM start_at)::bigint, total, increase "
                                   "FROM siteplan.zone_hour ORDER BY start_at")),
        localRows(hall,
            QStringLiteral("SELECT start_at, total, increase FROM zone_hour ORDER BY start_at")));
}

TEST_F(CentralForwarder, TwoSitesIntoOneDatabase)
{
    // Both folders end in "Hall", so the two locations have the same name at the centre and only
    // their site tells them apart.
    const QString first = location(QStringLiteral("one/Hall"));
    const QString second = location(QStringLiteral("two/Hall"));
    history::Writer writer({}, {});
    write(writer, first, kNine, 30);
    // The last of these 20 readings has i = 19, so 1000 + 57 in and 19 out, which gives the 1038
    // expected below. The first site ends at i = 29 with 87 in and 29 out, hence 58.
    write(writer, second, kNine, 20, 1000);
    writer.close();

    Forwarder a(site(QStringLiteral("North"), pgtest::kSiteAService));
    Forwarder b(site(QStringLiteral("South"), pgtest::kSiteBService));
    ASSERT_EQ(a.forwardAll(first), Forwarder::Result::CaughtUp) << a.errorText().toStdString();
    ASSERT_EQ(b.forwardAll(second), Forwarder::Result::CaughtUp) << b.errorText().toStdString();
    EXPECT_EQ(centralReadings(QStringLiteral("North")), QStringLiteral("30"));
    EXPECT_EQ(centralReadings(QStringLiteral("South")), QStringLiteral("20"));
    // The same hour of each site's "Hall" is its own.
    EXPECT_EQ(centralRows(QStringLiteral("SELECT s.name, l.name, h.total FROM siteplan.zone_hour h "
                                         "JOIN siteplan.location l ON l.id = h.location_id JOIN "
                                         "siteplan.site s ON s.id = l.site_id ORDER BY s.name")),
        (QStringList { QStringLiteral("North|Hall|58"), QStringLiteral("South|Hall|1038") }));
}

// A site's name is its login's: another login that names it sends nothing and says
// why; once the owner moves the site to that login, everything waiting goes.
TEST_F(CentralForwarder, ASiteNameRegisteredByAnotherLoginIsRefused)
{
    const QString first = location(QStringLiteral("one/Hall"));
    const QString second = location(QStringLiteral("two/Hall"));
    history::Writer writer({}, {});
    write(writer, first, kNine, 30);
    // Both folders are named "Hall" and end up under the same site, so the hour's shift keeps the
    // times of these 20 readings apart from those of the first 30.
    write(writer, second, kNine.addSecs(3600), 20, 1000);
    writer.close();

    Forwarder owner(site(QStringLiteral("North"), pgtest::kSiteBService));
    ASSERT_EQ(owner.forwardAll(first), Forwarder::Result::CaughtUp)
        << owner.errorText().toStdString();
    Forwarder other(site(QStringLiteral("North"), pgtest::kSiteAService));
    EXPECT_EQ(other.forwardAll(second), Forwarder::Result::Failed);
    EXPECT_EQ(other.trouble(), central::Trouble::Refused);
    EXPECT_EQ(other.errorText(),
        QStringLiteral("the site name 'North' is registered by another login (site_b)"));
    // A refusal leaves the local progress where it was: all 20 still count as waiting and can go
    // later.
    EXPECT_EQ(other.waiting(), 20);
    EXPECT_EQ(centralReadings(QStringLiteral("North")), QStringLiteral("30"));

    // Without a WHERE this changes every site, which is enough here as North is the only one. An
    // empty string from execute() means success.
    ASSERT_EQ(cluster.execute(QStringLiteral("UPDATE siteplan.site SET login_role = 'site_a'")),
        QString());
    ASSERT_EQ(other.forwardAll(second), Forwarder::Result::CaughtUp)
        << other.errorText().toStdString();
    EXPECT_EQ(centralReadings(QStringLiteral("North")), QStringLiteral("50"));
}

TEST_F(CentralForwarder, ChangesOfStateGoAlong)
{
    const QString hall = location();
    history::Writer writer({}, {});
    write(writer, hall, kNine, 2);
    limits::StateChange change;
    change.at = kNine.addSecs(30);
    change.zoneId = 1;
    // Quotes, commas and braces have a meaning in PostgreSQL's array literals, so a name holding
    // all of them shows whether it arrives character for character.
    change.zoneName = QStringLiteral("Inside \"main\", {east}");
    change.from = limits::ZoneState::Open;
    change.to = limits::ZoneState::NearlyFull;
    change.total = 80;
    change.level = 80;
    // In the order warn, full, resume. The third level is not set and has to arrive as NULL rather
    // than 0, so the row below ends in 80|100|NULL.
    change.levels = { 80, 100, std::nullopt };
    writer.writeStateChanges(hall, { change });
    writer.close();

    Forwarder forwarder(site(QStringLiteral("Store 1")));
    ASSERT_EQ(forwarder.forwardAll(hall), Forwarder::Result::CaughtUp)
        << forwarder.errorText().toStdString();
    EXPECT_EQ(centralRows(QStringLiteral(
                  "SELECT extract(epoch FROM changed_at)::bigint, zone_id, zone_name, "
                  "from_state, to_state, total, level, warn_at, full_at, resume_at "
                  "FROM siteplan.state_change")),
        (QStringList { QStringLiteral("%1|1|Inside \"main\", {east}|%2|%3|80|80|80|100|NULL")
                           .arg(change.at.toSecsSinceEpoch())
                           .arg(int(limits::ZoneState::Open))
                           .arg(int(limits::ZoneState::NearlyFull)) }));
}

// A forwarder killed at either moment of a batch, and started again: every reading
// arrives exactly once.
TEST_F(CentralForwarder, KilledInABatchAndStartedAgainLosesAndDoublesNothing)
{
    for (const char *stage : { "inserted", "committed" }) {
        SCOPED_TRACE(stage);
        // The second stage needs an empty centre as well. The reset also removes the schema made
        // in SetUp, so setUpSchema has to run again.
        ASSERT_TRUE(cluster.resetDatabase());
        ASSERT_TRUE(setUpSchema().ok);
        const QString hall = location(QStringLiteral("Hall-") + QLatin1String(stage));
        history::Writer writer({}, {});
        write(writer, hall, kNine, 50);
        writer.close();

        const auto forward = [&](QStringList extra) {
            auto process = std::make_unique<QProcess>();
            process->setProcessEnvironment(cluster.environment());
            process->start(QStringLiteral(CENTRAL_FORWARD),
                QStringList { QStringLiteral("--site"), QStringLiteral("Store 1"),
                    QStringLiteral("--service"), pgtest::kSiteAService, QStringLiteral("--batch"),
                    QStringLiteral("20") }
                    + extra + QStringList { hall });
            return process;
        };
        const auto stopped = forward({ QStringLiteral("--stop-at"), QLatin1String(stage) });
        // The stage's name on standard output is the sign that the child has got there; killing it
        // earlier could hit it while it was still connecting.
        ASSERT_TRUE(stopped->waitForReadyRead(30000))
            << stopped->readAllStandardError().toStdString();
        EXPECT_EQ(stopped->readAllStandardOutput().trimmed(), QByteArray(stage));
        // kill() and not terminate(), so that the child gets no chance to roll back or to save its
        // progress.
        stopped->kill(); // SIGKILL
        ASSERT_TRUE(stopped->waitForFinished(10000));
        // Killed inside the transaction nothing is there; after its commit, the batch is,
        // but the progress is not.
        EXPECT_EQ(centralReadings(QStringLiteral("Store 1")),
            QLatin1String(stage) == u"inserted" ? QStringLiteral("0") : QStringLiteral("20"));

        // Runs over the same folder without --stop-at. After "committed" the centre has 20
        // readings that the local progress knows nothing of, so that batch is sent a second time,
        // and the centre must still end at 50, not 70.
        const auto again = forward({});
        ASSERT_TRUE(again->waitForFinished(60000));
        EXPECT_EQ(again->exitCode(), 0) << again->readAllStandardError().toStdString();
        EXPECT_EQ(centralReadings(QStringLiteral("Store 1")), QStringLiteral("50"));
        EXPECT_EQ(cluster.value(QStringLiteral(
                      "SELECT count(*) || ' ' || count(DISTINCT (taken_at, reading_id)) "
                      "FROM siteplan.unit_sample")),
            QStringLiteral("50 50"));
        // The folder's history is new, so its reading ids run from 1 to 50. Progress at 50 means
        // that the last batch, of only 10 readings, was recorded too.
        EXPECT_EQ(localRows(hall, QStringLiteral("SELECT reading_id FROM central_progress")),
            QStringList { QStringLiteral("50") });
    }
}

} // namespace
