/*
 * Checks what history queries return for readings that went through a real writer into a store in
 * a temporary folder. A test sets counts or names on the site's model, write() stores a reading of
 * the model as it then stands, and a Query on the same store reads it back as tables, series or
 * days. Several tests use the nights when Amsterdam changes its clocks, because intervals and days
 * must follow local time there. An interval without readings is expected as an empty value, not as
 * 0.
 */
#include "history/local_time.h"
#include "history/query.h"
#include "history/writer.h"
#include "history_fixture.h"

#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using history::Interval;
using history::Measure;
using history::Query;
using history::SeriesKey;
using history::SeriesKind;
using history::Writer;
using historytest::at;
using historytest::Site;

using Values = QList<std::optional<std::int64_t>>;

// The texts carry the UTC offset, which alone tells the two 02:00 hours of the autumn night apart.
QStringList isoTexts(const QList<QDateTime> &starts)
{
    QStringList texts;
    for (const QDateTime &start : starts)
        texts << start.toString(Qt::ISODate);
    return texts;
}

// The column `column` of a table, one value per interval.
Values column(const history::Table &table, int column)
{
    Values values;
    // value() gives an empty entry where a row is too short, so such a row reads as a gap.
    for (const Values &row : table.values)
        values << row.value(column);
    return values;
}

class HistoryQuery : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // A failed query is reported with its error text and gives an empty table, so the calling test
    // runs on.
    history::Table table(const QDate &from, const QDate &to, Interval interval, Measure measure,
        const QList<SeriesKey> &series)
    {
        Query query(writer.store());
        const std::optional<history::Table> result
            = query.table({ from, to, interval, measure, series });
        EXPECT_TRUE(result) << query.errorText().toStdString();
        return result.value_or(history::Table());
    }

    // Set the counts before calling this. The assertion leaves only this helper when it fails; the
    // test itself continues.
    void write(std::int64_t takenAt)
    {
        writer.write(dir.path(), site.reading(takenAt));
        ASSERT_EQ(writer.statusText(), QString());
    }

    // Must outlive and precede the other members, so that all local times in a test are taken in
    // this zone.
    const historytest::ScopedTimeZone zone { "Europe/Amsterdam" };
    QTemporaryDir dir;
    Site site;
    Writer writer { ZoneTotal, history::Settings() };
};

TEST_F(HistoryQuery, DaysWhenTheClocksChangeHaveOneLabelPerRealInterval)
{
    const QDate spring(2026, 3, 29), summer(2026, 6, 10), autumn(2026, 10, 25);
    struct Case
    {
        QDate day;
        Interval interval;
        qsizetype count;
    };
    // The counts follow from the length of the day: 23 hours give 92 quarters, 25 hours give 100
    // quarters or 1500 minutes.
    const Case cases[] = {
        { spring, Interval::Hour, 23 },
        { summer, Interval::Hour, 24 },
        { autumn, Interval::Hour, 25 },
        { spring, Interval::QuarterHour, 92 },
        { autumn, Interval::QuarterHour, 100 },
        { autumn, Interval::Minute, 1500 },
        { autumn, Interval::Day, 1 },
    };
    for (const Case &c : cases) {
        const QStringList texts = isoTexts(history::intervalStarts(c.day, c.day, c.interval));
        EXPECT_EQ(texts.size(), c.count) << c.day.toString(Qt::ISODate).toStdString();
        // A set drops duplicates, so equal sizes prove that the labels differ.
        EXPECT_EQ(QSet<QString>(texts.begin(), texts.end()).size(), texts.size()) << "no label twice";
    }
    EXPECT_EQ(isoTexts(history::intervalStarts(spring, spring, Interval::Hour)).mid(0, 4),
        (QStringList { QStringLiteral("2026-03-29T00:00:00+01:00"),
            QStringLiteral("2026-03-29T01:00:00+01:00"), QStringLiteral("2026-03-29T03:00:00+02:00"),
            QStringLiteral("2026-03-29T04:00:00+02:00") }));
    EXPECT_EQ(isoTexts(history::intervalStarts(autumn, autumn, Interval::Hour)).mid(1, 4),
        (QStringList { QStringLiteral("2026-10-25T01:00:00+02:00"),
            QStringLiteral("2026-10-25T02:00:00+02:00"), QStringLiteral("2026-10-25T02:00:00+01:00"),
            QStringLiteral("2026-10-25T03:00:00+01:00") }));
    EXPECT_EQ(isoTexts(history::intervalStarts(autumn, autumn, Interval::Hour)).last(),
        QStringLiteral("2026-10-25T23:00:00+01:00"));
    EXPECT_EQ(isoTexts(history::intervalStarts(autumn.addDays(-1), autumn.addDays(1), Interval::Day)),
        (QStringList { QStringLiteral("2026-10-24T00:00:00+02:00"),
            QStringLiteral("2026-10-25T00:00:00+02:00"), QStringLiteral("2026-10-26T00:00:00+01:00") }));
    // A range that ends before it begins has no intervals.
    EXPECT_TRUE(history::intervalStarts(autumn, spring, Interval::Hour).isEmpty());
}

TEST_F(HistoryQuery, DaysWhenTheClocksChangeKeepEachHoursOwnReadings)
{
    // A reading every 20 minutes of real time from midnight for five hours; the
    // entrance counts 10 more each time. The five hours are the first five rows:
    // in spring 00:00+01, 01:00+01, 03:00+02, 04:00+02, 05:00+02; in autumn 00:00+02,
    // 01:00+02, 02:00+02, 02:00+01, 03:00+01.
    const struct
    {
        QDate day;
        qsizetype hours;
    } days[] = { { QDate(2026, 3, 29), 23 }, { QDate(2026, 10, 25), 25 } };
    // Zone 20 adds the A channels of units 1 and 2. Unit 2 stays at 0 here, so both series must
    // show the same numbers.
    const QList<SeriesKey> series { { SeriesKind::Zone, 20 }, { SeriesKind::UnitChannelA, 1 } };
    // The history begins the evening before, so that each day's first reading follows
    // one of an earlier day: it holds what the logger counted since midnight.
    site.counts(1, 500);
    write(history::dayStart(days[0].day) - 3600);
    for (const auto &d : days) {
        SCOPED_TRACE(d.day.toString(Qt::ISODate).toStdString());
        const std::int64_t midnight = history::dayStart(d.day);
        site.counts(1, 0); // the logger's new day
        for (int i = 0; i < 15; ++i) {
            site.counts(1, 10 * i);
            // Steps of real seconds from midnight, not clock times, so the readings stay 20
            // minutes apart across the change.
            write(midnight + i * 20 * 60);
        }

        const history::Table increases
            = table(d.day, d.day, Interval::Hour, Measure::Increase, series);
        ASSERT_EQ(increases.starts.size(), d.hours);
        Values expected(d.hours);
        expected[0] = 0 + 10 + 10; // the first reading at midnight: nothing counted yet
        // Three readings fall in each hour, each 10 above the one before. Hour 1 has 30, 40 and 50
        // after a 20 in hour 0, so 30 were counted.
        for (int hour = 1; hour <= 4; ++hour)
            expected[hour] = 30;
        EXPECT_EQ(column(increases, 0), expected);
        EXPECT_EQ(column(increases, 1), expected);
        EXPECT_EQ(increases.series.value(0).caption, QStringLiteral("Entries"));
        EXPECT_EQ(increases.series.value(1).caption, QStringLiteral("Entrance A"));

        const history::Table totals = table(d.day, d.day, Interval::Hour, Measure::Totals, series);
        Values lastTotals(d.hours);
        // A total is the last reading of its hour: in hour 1 that is 50, or 20 + 30.
        for (int hour = 0; hour <= 4; ++hour)
            lastTotals[hour] = 20 + 30 * hour;
        EXPECT_EQ(column(totals, 0), lastTotals);

        const history::Table around = table(d.day.addDays(-1), d.day.addDays(1), Interval::Day,
            Measure::Increase, series);
        // The 15 readings run from 0 to 140. The day before is empty in spring because its only
        // reading is the first of all, with nothing to compare, and in autumn because it has none.
        EXPECT_EQ(column(around, 0), (Values { std::nullopt, 140, std::nullopt }));
    }
}

TEST_F(HistoryQuery, ShortIntervalsComeFromTheReadingsWithTheirGaps)
{
    const QDate day(2026, 6, 10);
    for (const auto &[minute, count] : { std::pair { 0, 5 }, { 1, 8 }, { 2, 9 }, { 20, 30 } }) {
        site.counts(1, count);
        write(at(day, 10, minute, 30));
    }
    const QList<SeriesKey> series { { SeriesKind::Zone, 20 } };
    const history::Table minutes = table(day, day, Interval::Minute, Measure::Increase, series);
    // This day has no clock change, so row 600 is 10:00 and the 21 rows reach 10:20.
    const Values tenOClock = column(minutes, 0).mid(10 * 60, 21);
    // Entry 0 stays empty: the reading at 10:00:30 is the first, so its increase is unknown.
    Values expected(21);
    expected[1] = 3;
    expected[2] = 1;
    expected[20] = 21; // counted since 10:02, over the gap
    EXPECT_EQ(tenOClock, expected);
    EXPECT_EQ(isoTexts(minutes.starts).value(10 * 60 + 20), QStringLiteral("2026-06-10T10:20:00+02:00"));

    const history::Table quarters = table(day, day, Interval::QuarterHour, Measure::Totals, series);
    // Row 40 is the quarter from 10:00, whose last reading is 9; the next ends on 30, and the one
    // from 10:30 has none.
    EXPECT_EQ(column(quarters, 0).mid(40, 3), (Values { 9, 30, std::nullopt }));
    EXPECT_EQ(column(quarters, 0).value(39), std::nullopt);
}

TEST_F(HistoryQuery, SeriesCarryTheirLatestNames)
{
    const QDate day(2026, 6, 10);
    write(at(day, 9, 0));
    // Row 2 is zone 20. Only the second reading carries the new name, yet it must stand for the
    // whole day.
    site.model.Zones[2].Name = QStringLiteral("Visitors");
    write(at(day, 9, 1));

    Query query(writer.store());
    const auto zones = query.zones(day, day);
    ASSERT_TRUE(zones);
    QStringList captions;
    for (const history::Series &s : *zones)
        captions << QStringLiteral("%1 %2").arg(s.key.id).arg(s.caption);
    EXPECT_EQ(captions,
        (QStringList { QStringLiteral("10 Inside"), QStringLiteral("20 Visitors"),
            QStringLiteral("30 Cafe last minute") }));

    const auto units = query.unitChannels(day, day);
    ASSERT_TRUE(units);
    captions.clear();
    for (const history::Series &s : *units)
        captions << s.caption;
    EXPECT_EQ(captions,
        (QStringList { QStringLiteral("Entrance A"), QStringLiteral("Entrance B"),
            QStringLiteral("Side door A"), QStringLiteral("Side door B"), QStringLiteral("Cafe A") }));
    // A day without readings gives an empty list, not a failure; value() would throw on a failure.
    EXPECT_TRUE(query.zones(day.addDays(1), day.addDays(1)).value().isEmpty());

    const auto days = query.recordedDays();
    ASSERT_TRUE(days);
    EXPECT_EQ(days->first, day);
    EXPECT_EQ(days->second, day);

    // A series never recorded: its key for a caption, and only gaps.
    const history::Table unknown
        = table(day, day, Interval::Hour, Measure::Totals, { { SeriesKind::Zone, 99 } });
    EXPECT_EQ(unknown.series.value(0).caption, QStringLiteral("Zone 99"));
    EXPECT_EQ(column(unknown, 0), Values(24));
}

TEST_F(HistoryQuery, DaysWithReadingsAreTheLocalDaysTheyFellOn)
{
    // Around the night the clocks go back: the last minutes of the 24th, two readings on
    // the 25th (a 25-hour day), none on the 26th, one just after midnight on the 27th.
    const QDate sat(2026, 10, 24), sun(2026, 10, 25), mon(2026, 10, 26), tue(2026, 10, 27);
    write(at(sat, 23, 59, 50));
    write(at(sun, 1, 30));
    // More than 24 hours after this day's midnight, so counting days as 24 hours would put it on
    // Monday.
    write(at(sun, 23, 59, 30));
    write(at(tue, 0, 0, 30));
    Query query(writer.store());
    const struct
    {
        QDate from;
        QDate to;
        QList<QDate> days;
    } cases[] = {
        { sat, tue, { sat, sun, tue } },
        { sun, mon, { sun } },
        { mon, mon, {} },
        { tue.addDays(1), tue.addDays(30), {} },
        { tue, sat, {} }, // no days asked for
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.from.toString(Qt::ISODate).toStdString() + " to "
            + c.to.toString(Qt::ISODate).toStdString());
        EXPECT_EQ(query.daysWithReadings(c.from, c.to), c.days);
        // Checked for the empty answers too, since an empty list alone doesn't tell whether the
        // query failed.
        EXPECT_EQ(query.errorText(), QString());
    }
}

TEST_F(HistoryQuery, NothingRecordedIsNoFailure)
{
    // No reading is written in this test, so the store is opened directly.
    ASSERT_TRUE(writer.store().open(history::sqliteTarget(dir.path())));
    Query query(writer.store());
    // Without an error text, the missing value means that nothing was recorded.
    EXPECT_EQ(query.recordedDays(), std::nullopt);
    EXPECT_EQ(query.errorText(), QString());
    const QDate day(2026, 6, 10);
    EXPECT_EQ(query.daysWithReadings(day, day), QList<QDate>());
    // The range ends the day before it begins, and the answer is no table at all, not an empty
    // one.
    EXPECT_EQ(query.table({ day, day.addDays(-1), Interval::Hour, Measure::Totals, {} }), std::nullopt);
}

} // namespace
