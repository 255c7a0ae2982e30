#include "history/local_time.h"
#include "history/query.h"
#include "history/writer.h"
#include "history_fixture.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using history::Interval;
using history::Measure;
using history::SeriesKey;
using history::SeriesKind;
using historytest::at;
using historytest::count;
using historytest::rows;

// Three days of readings every ten minutes from 08:00 to 11:50; the entrance counts
// 3 in and 1 out each time and the logger starts again every midnight.
class Retention : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        for (int d = 0; d < 3; ++d) {
            int in = 0;
            int out = 0;
            for (int hour = 8; hour < 12; ++hour) {
                for (int minute = 0; minute < 60; minute += 10) {
                    in += 3;
                    out += 1;
                    site.counts(1, in, out);
                    writer.write(dir.path(), site.reading(at(first.addDays(d), hour, minute)));
                    ASSERT_EQ(writer.statusText(), QString());
                }
            }
        }
    }

    history::Table table(Interval interval, Measure measure)
    {
        history::Query query(writer.store());
        const QList<SeriesKey> series { { SeriesKind::Zone, 10 }, { SeriesKind::Zone, 20 },
            { SeriesKind::UnitChannelA, 1 }, { SeriesKind::UnitChannelB, 1 } };
        const auto result = query.table({ first, first.addDays(2), interval, measure, series });
        EXPECT_TRUE(result) << query.errorText().toStdString();
        return result.value_or(history::Table());
    }

    qint64 minuteReadingsOn(const QDate &day)
    {
        return rows(writer.store(),
            QStringLiteral("SELECT COUNT(*) FROM reading WHERE taken_at >= %1 AND taken_at < %2")
                .arg(history::dayStart(day))
                .arg(history::dayStart(day.addDays(1))))
            .value(0)
            .value(0)
            .toLongLong();
    }

    const historytest::ScopedTimeZone zone { "Europe/Amsterdam" };
    const QDate first { 2026, 6, 8 };
    QTemporaryDir dir;
    historytest::Site site;
    // Every reading of the last two days, today included.
    static history::Settings twoDays()
    {
        history::Settings settings;
        settings.minuteDays = 2;
        return settings;
    }
    history::Writer writer { ZoneTotal, twoDays() };
};

// What the minute readings say about each hour: the last total in it, or the sum of
// the increases in it, unknown once a minute with a total has none (no clock change
// in June: 60 minutes to the hour).
QList<QList<std::optional<std::int64_t>>> byHour(
    const history::Table &totals, const history::Table &minutes, Measure measure)
{
    QList<QList<std::optional<std::int64_t>>> hours;
    for (qsizetype start = 0; start < minutes.values.size(); start += 60) {
        QList<std::optional<std::int64_t>> hour(minutes.series.size());
        QList<bool> unknown(minutes.series.size());
        for (qsizetype m = start; m < start + 60; ++m) {
            for (qsizetype c = 0; c < hour.size(); ++c) {
                const std::optional<std::int64_t> v = minutes.values[m][c];
                unknown[c] = unknown[c] || (!v && totals.values[m][c]);
                if (!v)
                    continue;
                hour[c] = measure == Measure::Totals ? *v : hour[c].value_or(0) + *v;
            }
        }
        for (qsizetype c = 0; c < hour.size(); ++c) {
            if (unknown[c])
                hour[c].reset();
        }
        hours << hour;
    }
    return hours;
}

TEST_F(Retention, OldMinuteReadingsBecomeHourlyWithTheSameTotalsAndIncreases)
{
    const history::Table minuteTotals = table(Interval::Minute, Measure::Totals);
    const QList<QList<std::optional<std::int64_t>>> totalsFromMinutes
        = byHour(minuteTotals, minuteTotals, Measure::Totals);
    const QList<QList<std::optional<std::int64_t>>> increasesFromMinutes
        = byHour(minuteTotals, table(Interval::Minute, Measure::Increase), Measure::Increase);
    const history::Table daysBefore = table(Interval::Day, Measure::Increase);
    const history::Table quartersBefore = table(Interval::QuarterHour, Measure::Increase);

    // Readings of the first day are older than the last two days: in slices, oldest first.
    const QDate today = first.addDays(2);
    const std::int64_t cutoff = history::dayStart(first.addDays(1));
    EXPECT_EQ(writer.store().dropMinuteReadings(cutoff, 10), 10);
    EXPECT_EQ(writer.store().dropMinuteReadings(cutoff, 10), 10);
    EXPECT_FALSE(writer.reduceOldReadings(today)) << "the last 4 are less than a slice";
    EXPECT_FALSE(writer.reduceOldReadings(today));

    EXPECT_EQ(minuteReadingsOn(first), 0);
    EXPECT_EQ(minuteReadingsOn(first.addDays(1)), 24);
    EXPECT_EQ(minuteReadingsOn(today), 24);
    EXPECT_EQ(count(writer.store(), QStringLiteral("reading")), 48);
    for (const char *samples : { "unit_sample", "zone_sample" }) {
        EXPECT_EQ(rows(writer.store(),
                      QStringLiteral("SELECT COUNT(*) FROM %1 s LEFT JOIN reading r "
                                     "ON r.id = s.reading_id WHERE r.id IS NULL")
                          .arg(QString::fromLatin1(samples)))
                      .value(0)
                      .value(0),
            0)
            << samples << ": no sample outlives its reading";
    }
    EXPECT_EQ(rows(writer.store(),
                  QStringLiteral("SELECT minutes_kept, COUNT(*) FROM hour_reading GROUP BY minutes_kept "
                                 "ORDER BY minutes_kept")),
        (QList<QVariantList> { { 0, 4 }, { 1, 8 } }));

    // The hours hold what the minutes said, for the old day too.
    EXPECT_EQ(table(Interval::Hour, Measure::Totals).values, totalsFromMinutes);
    EXPECT_EQ(table(Interval::Hour, Measure::Increase).values, increasesFromMinutes);
    EXPECT_EQ(table(Interval::Day, Measure::Increase).values, daysBefore.values);
    EXPECT_EQ(increasesFromMinutes.value(8).value(1), std::nullopt)
        << "Entries 08:00: the history's first reading, its increase unknown, is in it";
    EXPECT_EQ(increasesFromMinutes.value(9).value(1), 18) << "Entries 09:00";
    EXPECT_EQ(increasesFromMinutes.value(24 + 8).value(1), 18) << "Entries on day 2, after the restart";

    // The old day by the quarter hour: each hour's increase in the quarter of its last
    // reading (08:50 for 08:00), the recent days as before.
    const history::Table quarters = table(Interval::QuarterHour, Measure::Increase);
    QList<std::optional<std::int64_t>> firstMorning;
    for (int q = 8 * 4; q < 12 * 4; ++q)
        firstMorning << quarters.values.value(q).value(1); // "Entries"
    QList<std::optional<std::int64_t>> expected(16);
    expected[7] = expected[11] = expected[15] = 18; // 08:00 is not known (above)
    EXPECT_EQ(firstMorning, expected);
    EXPECT_EQ(quarters.values.mid(96), quartersBefore.values.mid(96));
}

TEST_F(Retention, NothingIsRemovedWithinTheMinuteDays)
{
    EXPECT_FALSE(writer.reduceOldReadings(first.addDays(1)));
    EXPECT_EQ(count(writer.store(), QStringLiteral("reading")), 72);
}

} // namespace
