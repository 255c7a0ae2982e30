/*
 * Feeds readings to history::Writer and checks the rows it stores and the status text it shows.
 * The writer gets a folder with each write, opens the history there, works out the increases
 * against the reading before and appends the result. A failed write shows in statusText(), so the
 * tests look there for success, which leaves it empty unless a notice stands. After writing, the
 * rows are read back through the writer's own store.
 */
#include "history/writer.h"
#include "history_fixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using history::Writer;
using historytest::at;
using historytest::rows;
using historytest::Site;

class HistoryWriter : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // Each call gives a writer with no memory of earlier ones, as after a program start.
    Writer writer() { return Writer(ZoneTotal, history::Settings()); }

    // The increases stored for `sql`'s rows, in reading order.
    QList<QVariantList> stored(Writer &w, const QString &sql) { return rows(w.store(), sql); }

    // Declared first, so the time zone is in force before the other members are built and is
    // restored after they are destroyed.
    const historytest::ScopedTimeZone zone { "Europe/Amsterdam" };
    const QDate day { 2026, 6, 10 };
    QTemporaryDir dir;
    Site site;
};

// A reset has to be recognised on each channel, not on a zone's total, because a total can fall by
// itself: at 9:02 zone 10 changes by 1 + 0 - 15 - 7 = -22 while no counter goes back.
TEST_F(HistoryWriter, IncreasesFollowTheChannelsAndARestartNeverGoesNegative)
{
    Writer w = writer();
    // Entrance in/out, side door in/out; then the logger is reset between 9:02 and 9:03.
    const struct
    {
        int minute;
        std::int32_t entranceIn, entranceOut, sideIn, sideOut;
    } steps[] = {
        { 0, 100, 40, 10, 2 },
        { 1, 110, 45, 12, 2 },
        { 2, 111, 60, 12, 9 },
        { 3, 4, 1, 0, 0 },
    };
    for (const auto &s : steps) {
        site.counts(1, s.entranceIn, s.entranceOut);
        site.counts(2, s.sideIn, s.sideOut);
        w.write(dir.path(), site.reading(at(day, 9, s.minute)));
        // An empty status means the reading was written; stopping at the first failure keeps the
        // later differences from being misread.
        ASSERT_EQ(w.statusText(), QString());
    }
    // The first reading has nothing to be compared with and gets NULL, not 0 or 100. Then 110 -
    // 100 = 10 and 45 - 40 = 5. At 9:03 the count of 4 is below 111, so the increase is 4 itself
    // and not 4 - 111 = -107.
    EXPECT_EQ(stored(w, QStringLiteral("SELECT s.increase_a, s.increase_b FROM unit_sample s "
                                       "JOIN unit_info u ON u.ref = s.unit_ref WHERE u.unit_id = 1 "
                                       "ORDER BY s.reading_id")),
        (QList<QVariantList> { { QVariant(), QVariant() }, { 10, 5 }, { 1, 15 }, { 4, 1 } }));
    // "Inside" (in minus out) may fall; "Entries" only grows; after the reset each
    // channel counts from zero.
    EXPECT_EQ(stored(w, QStringLiteral("SELECT z.zone_id, s.increase FROM zone_sample s "
                                       "JOIN zone_info z ON z.ref = s.zone_ref WHERE z.zone_id IN (10, 20) "
                                       "ORDER BY s.reading_id, z.zone_id")),
        (QList<QVariantList> { { 10, QVariant() }, { 20, QVariant() }, { 10, 10 + 2 - 5 - 0 },
            { 20, 12 }, { 10, 1 + 0 - 15 - 7 }, { 20, 1 }, { 10, 4 + 0 - 1 - 0 }, { 20, 4 } }));
    // The hour began with the history's first reading, whose increase is not known: the
    // hour's is not either (12 + 1 + 4 would pass for all of it).
    EXPECT_EQ(stored(w, QStringLiteral("SELECT total, increase FROM zone_hour WHERE zone_id = 20")),
        (QList<QVariantList> { { 4, QVariant() } }));
}

// The total of such a zone is already a difference: 53 - 50 = 3, then 60 - 53 = 7. Subtracting one
// total from the next would give 7 - 3 = 4, so the increase has to come from the channel counts.
TEST_F(HistoryWriter, ALastMinuteZoneGrowsByWhatItsChannelsCounted)
{
    Writer w = writer();
    for (const auto &[minute, cafe] : { std::pair { 0, 50 }, { 1, 53 }, { 2, 60 } }) {
        site.counts(3, cafe);
        w.write(dir.path(), site.reading(at(day, 12, minute)));
    }
    // The display shows the growth since the last tick; the increase is that growth too.
    EXPECT_EQ(stored(w, QStringLiteral("SELECT s.total, s.increase FROM zone_sample s "
                                       "JOIN zone_info z ON z.ref = s.zone_ref WHERE z.zone_id = 30 "
                                       "ORDER BY s.reading_id")),
        (QList<QVariantList> { { 50, QVariant() }, { 3, 3 }, { 7, 7 } }));
}

TEST_F(HistoryWriter, ItCarriesOnWhereTheLastRunStopped)
{
    site.counts(1, 100, 40);
    {
        // This writer is gone before the next one is made, so the later one can take its starting
        // counts from the database alone.
        Writer w = writer();
        w.write(dir.path(), site.reading(at(day, 9, 0)));
    }
    Writer w = writer();
    site.counts(1, 108, 41);
    // Measured against the last run's reading: 108 - 100 = 8 and 41 - 40 = 1, across half an
    // hour's gap.
    w.write(dir.path(), site.reading(at(day, 9, 30), history::QueryKind::StartUp));
    // The unit's configuration changes: its channels start afresh.
    site.model.Units[1].Cor1 = 90;
    // The counts rise by 2 and 1, but they were taken under two configurations, so NULL is
    // expected in place of a difference.
    site.counts(1, 110, 42);
    w.write(dir.path(), site.reading(at(day, 9, 31)));
    // Selecting by unit_id and not by ref gathers the unit's samples from before and after the
    // change, as each configuration has a dictionary row of its own.
    EXPECT_EQ(stored(w, QStringLiteral("SELECT s.increase_a, s.increase_b FROM unit_sample s "
                                       "JOIN unit_info u ON u.ref = s.unit_ref WHERE u.unit_id = 1 "
                                       "ORDER BY s.reading_id")),
        (QList<QVariantList> { { QVariant(), QVariant() }, { 8, 1 }, { QVariant(), QVariant() } }));
}

TEST_F(HistoryWriter, ADamagedFileIsMovedAsideAndANewOneStarted)
{
    const QString path = dir.filePath(QStringLiteral("history.sqlite"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(8192, '\x5a'));
    }
    Writer w = writer();
    // One call does it all: it meets the damaged file, moves it aside, starts a new history and
    // records this same reading, so the count below is 1.
    w.write(dir.path(), site.reading(at(day, 9, 0)));
    // The name carries the current date, not the reading's day in June 2026.
    const QString keptAs = QStringLiteral("history-damaged-%1.sqlite")
                               .arg(QDate::currentDate().toString(Qt::ISODate));
    EXPECT_TRUE(QFile::exists(dir.filePath(keptAs)));
    EXPECT_EQ(w.statusText(),
        QStringLiteral("New history started; the damaged file is %1")
            .arg(keptAs));
    EXPECT_EQ(historytest::count(w.store(), QStringLiteral("reading")), 1);
    // The second reading joins the first in the new file; nothing is moved aside again.
    w.write(dir.path(), site.reading(at(day, 9, 1)));
    EXPECT_EQ(historytest::count(w.store(), QStringLiteral("reading")), 2);
}

TEST_F(HistoryWriter, AFailureIsOneLineUntilAReadingIsWrittenAgain)
{
    const QString folder = dir.filePath(QStringLiteral("Depot"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
            | QFileDevice::ExeOwner | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
            | QFileDevice::ExeOther);
    Writer w = writer();
    {
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner
                | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
            | QFileDevice::ExeOther);
        const historytest::AsOrdinaryUser ordinary;
        ASSERT_TRUE(ordinary.ok());
        w.write(folder, site.reading(at(day, 9, 0)));
        // The serial stands still while the same failure repeats, so a caller can compare it to
        // tell whether the status is news.
        const int serial = w.statusSerial();
        w.write(folder, site.reading(at(day, 9, 1)));
        EXPECT_EQ(w.statusSerial(), serial) << "the same failure is not news";
    }
    EXPECT_EQ(w.statusText(),
        QStringLiteral("History not recorded: history.sqlite cannot be written"));
    // With write permission back, the same writer recovers at its next write and its failure text
    // goes away.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    w.write(folder, site.reading(at(day, 9, 2)));
    EXPECT_EQ(w.statusText(), QString());
    // Just the 9:02 reading is there: those refused at 9:00 and 9:01 are not kept for a later try.
    EXPECT_EQ(historytest::count(w.store(), QStringLiteral("reading")), 1);

    // The folder comes with each write, so a writer that has just succeeded can still fail on the
    // next call.
    w.write(QString(), site.reading(at(day, 9, 3)));
    EXPECT_EQ(w.statusText(), QStringLiteral("History not recorded: the location has no folder"));
}

TEST_F(HistoryWriter, ASettingNotTakenIsANotice)
{
    history::Settings settings;
    settings.problem = QStringLiteral("siteplan-history.ini: MinuteDays ...");
    Writer w(ZoneTotal, settings);
    // The notice shows from construction on, before a first write.
    EXPECT_EQ(w.statusText(), settings.problem);
    w.write(dir.path(), site.reading(at(day, 9, 0)));
    // Unlike a failure, which the next written reading clears, the settings' problem still holds
    // after a success.
    EXPECT_EQ(w.statusText(), settings.problem) << "a written reading does not end a notice";
}

} // namespace
