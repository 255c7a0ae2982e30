// A day and the day it is compared with are lined up by the time of day, also when the
// clocks change on one of them: every interval of either day is one row, in its place,
// and no two rows read alike.
#include "history/history_fixture.h"
#include "history/query.h"
#include "history_window/day_rows.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

using historywindow::combineDays;
using historywindow::DayRows;

// The one zone that table() fills; tests ask combineDays for the same key to get its values back.
const history::SeriesKey kZone { history::SeriesKind::Zone, 7 };

// A day's table of one zone whose value in the n-th interval is `first` + n.
history::Table table(const QDate &day, history::Interval interval, int first)
{
    history::Table t;
    t.series << history::Series { kZone, QStringLiteral("Hall"), QStringLiteral("Hall") };
    // The number of starts follows the clocks: by the hour, 25 October 2026 gives 25 values and 29
    // March gives 23. Numbering them in order makes each value tell which interval it came from.
    t.starts = history::intervalStarts(day, day, interval);
    for (int n = 0; n < t.starts.size(); ++n)
        t.values << QList<std::optional<std::int64_t>> { first + n };
    return t;
}

// A row as the test writes it: label, minute on the day shown (-1: none), the day's
// value and the compared day's (-1: a gap).
struct Expected
{
    const char *label;
    // Minutes of real time since the day began, not the time on the clock: on 25 October 03:00 is
    // minute 240, as the hour from 02:00 passes twice.
    double minute;
    int day;
    int compare;
};

// Checks the number of rows and that their labels differ, then compares the rows in `expected` one
// by one, starting at index `from`. The rest of the rows are not compared, so a test can list just
// the hours around the clock change.
void expectRows(
    const DayRows &rows, qsizetype count, int from, const std::vector<Expected> &expected)
{
    // Has to stop the helper on a mismatch, because at() below must not run past the end.
    ASSERT_EQ(rows.rows.size(), count);
    QSet<QString> labels;
    for (const historywindow::Row &row : rows.rows)
        labels.insert(row.label);
    // The set drops duplicates, so its size equals the row count just when no label occurs twice.
    EXPECT_EQ(labels.size(), count) << "no two rows read alike";
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const historywindow::Row &row = rows.rows.at(from + qsizetype(i));
        const Expected &e = expected[i];
        SCOPED_TRACE(e.label);
        EXPECT_EQ(row.label, QString::fromLatin1(e.label));
        EXPECT_EQ(row.minute, e.minute < 0 ? std::nullopt : std::optional<double>(e.minute));
        const auto value
            = [](int v) { return v < 0 ? std::nullopt : std::optional<std::int64_t>(v); };
        EXPECT_EQ(
            row.values, (QList<std::optional<std::int64_t>> { value(e.day), value(e.compare) }));
    }
}

class DayRowsTest : public ::testing::Test
{
protected:
    // Set before a test body runs, so the interval starts and labels are worked out with
    // Amsterdam's clock changes.
    const historytest::ScopedTimeZone zone { "Europe/Amsterdam" };
};

TEST_F(DayRowsTest, TheRepeatedHourIsTwoRowsToldApartByTheirOffsets)
{
    const QDate autumn(2026, 10, 25), weekBefore(2026, 10, 18);
    const DayRows rows = combineDays(autumn, table(autumn, history::Interval::Hour, 0),
        table(weekBefore, history::Interval::Hour, 100), { kZone });
    // 25 hours of 60 minutes.
    EXPECT_EQ(rows.dayMinutes, 1500);
    // The week before has a single 02:00, which is paired with the first showing; the second has a
    // gap. From there the two days run one interval apart, so 03:00 pairs value 4 with 103.
    expectRows(rows, 25, 1,
        { { "01:00", 60, 1, 101 }, { "02:00 (UTC+02:00)", 120, 2, 102 },
            { "02:00 (UTC+01:00)", 180, 3, -1 }, { "03:00", 240, 4, 103 } });
    EXPECT_EQ(rows.rows.last().label, QStringLiteral("23:00"));
    EXPECT_EQ(rows.rows.last().values, (QList<std::optional<std::int64_t>> { 24, 123 }));
}

TEST_F(DayRowsTest, TheSkippedHourHasARowButNoPlaceOnTheChart)
{
    const QDate spring(2026, 3, 29), weekBefore(2026, 3, 22);
    const DayRows rows = combineDays(spring, table(spring, history::Interval::Hour, 0),
        table(weekBefore, history::Interval::Hour, 100), { kZone });
    EXPECT_EQ(rows.dayMinutes, 1380);
    // 23 hours of the day itself plus the 02:00 that just the compared day has make 24 rows. That
    // row has no minute, and 03:00 follows 01:00 directly at minute 120.
    expectRows(rows, 24, 1,
        { { "01:00", 60, 1, 101 }, { "02:00", -1, -1, 102 }, { "03:00", 120, 2, 103 } });
}

TEST_F(DayRowsTest, ARepeatedHourOfTheComparedDayIsLabelledByItsOffsets)
{
    const QDate day(2026, 11, 1), autumn(2026, 10, 25);
    const DayRows rows = combineDays(day, table(day, history::Interval::Hour, 0),
        table(autumn, history::Interval::Hour, 100), { kZone });
    // Here the day shown has the single 02:00. It takes the label and the value of the first
    // showing, and the second showing is a row without a minute or a value of its own. That makes
    // 24 + 1 rows.
    expectRows(rows, 25, 2,
        { { "02:00 (UTC+02:00)", 120, 2, 102 }, { "02:00 (UTC+01:00)", -1, -1, 103 },
            { "03:00", 180, 3, 104 } });
}

TEST_F(DayRowsTest, QuarterHoursOfTheRepeatedHourFollowTheirFirstShowing)
{
    const QDate autumn(2026, 10, 25);
    const DayRows rows = combineDays(
        autumn, table(autumn, history::Interval::QuarterHour, 0), std::nullopt, { kZone });
    // 25 hours of four quarters.
    ASSERT_EQ(rows.rows.size(), 100);
    QStringList labels;
    // Rows 8 to 11 are the first showing of the 02:00 hour and 12 to 15 the second, so this range
    // covers both seams: from one showing to the next, and on to 03:00.
    for (qsizetype i = 11; i < 17; ++i)
        labels << rows.rows.at(i).label;
    EXPECT_EQ(labels,
        (QStringList { QStringLiteral("02:45 (UTC+02:00)"), QStringLiteral("02:00 (UTC+01:00)"),
            QStringLiteral("02:15 (UTC+01:00)"), QStringLiteral("02:30 (UTC+01:00)"),
            QStringLiteral("02:45 (UTC+01:00)"), QStringLiteral("03:00") }));
    // Minutes of real time: a straight run without a step back.
    for (qsizetype i = 1; i < rows.rows.size(); ++i)
        EXPECT_EQ(*rows.rows.at(i).minute, *rows.rows.at(i - 1).minute + 15) << i;
}

TEST_F(DayRowsTest, ColumnsFollowTheZonesAskedForAndAnUnknownOneIsAGap)
{
    const QDate day(2026, 6, 10);
    const history::SeriesKey unknown { history::SeriesKind::Zone, 99 };
    const DayRows rows = combineDays(
        day, table(day, history::Interval::Hour, 0), std::nullopt, { unknown, kZone });
    // The unknown zone is asked for first on purpose: it keeps its column, and Hall stays second
    // instead of moving up.
    ASSERT_EQ(rows.series.size(), 2);
    EXPECT_EQ(rows.series.at(1).caption, QStringLiteral("Hall"));
    ASSERT_EQ(rows.rows.size(), 24);
    EXPECT_EQ(rows.rows.at(5).values, (QList<std::optional<std::int64_t>> { std::nullopt, 5 }));
    EXPECT_FALSE(rows.compared);
}

TEST(UtcOffsetText, SignHoursAndMinutes)
{
    // The negative case has minutes too: -12600 seconds is three and a half hours, where the sign
    // belongs in front once and not on the minutes. 20700 is 5 x 3600 + 45 x 60.
    const struct
    {
        int seconds;
        const char *text;
    } cases[] = { { 7200, "UTC+02:00" }, { 0, "UTC+00:00" }, { -12600, "UTC-03:30" },
        { 20700, "UTC+05:45" } };
    for (const auto &c : cases)
        EXPECT_EQ(historywindow::utcOffsetText(c.seconds), QString::fromLatin1(c.text));
}

} // namespace
