// The History window shows what a location's history holds: the chart and the table
// agree with the readings written, for both measures and the three intervals, with
// the compared day, the gaps and the days without readings, and its Export CSV...
// starts from the day and the choices shown.
#include "window_fixture.h"

#include "history/local_time.h"
#include "history_window/export_dialog.h"
#include "history_window/export_wait.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCategoryAxis>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <QTextCharFormat>
#include <QTimer>

#include <functional>

namespace {

using namespace windowtest;

using Line = QStringList;

// Builds one expected table row from plain literals, so that the cases below can be compared
// directly with what cells() and filledRows() return. The texts are read as UTF-8.
Line line(std::initializer_list<const char *> texts)
{
    Line result;
    for (const char *text : texts)
        result << QString::fromUtf8(text);
    return result;
}

// The defaults are read before a day is set, because setting dtpDay also moves the compared day.
// The window is therefore built here by hand instead of through open(), which the other tests use
// to start on a chosen day.
TEST_F(HistoryWindowTest, OpensOnTodayWithEveryZoneTotalsAndQuarterHours)
{
    auto window = std::make_unique<HistoryWindow>(messages);
    window->showLocation(folder, QStringLiteral("North"));

    EXPECT_EQ(child<QDateEdit>(*window, "dtpDay")->date(), QDate::currentDate());
    EXPECT_FALSE(child<QCheckBox>(*window, "ChkCompare")->isChecked());
    EXPECT_FALSE(child<QDateEdit>(*window, "dtpCompare")->isEnabled());
    EXPECT_EQ(child<QDateEdit>(*window, "dtpCompare")->date(), QDate::currentDate().addDays(-7));
    EXPECT_EQ(child<QComboBox>(*window, "CboMeasure")->currentText(),
        QStringLiteral("Totals as displayed"));
    EXPECT_EQ(
        child<QComboBox>(*window, "CboInterval")->currentText(), QStringLiteral("15 minutes"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("History: North"));

    // From here on the window shows the fixture's day. The zone list is checked for its order as
    // well as its names, since the table's columns and the row numbers used in other tests follow
    // that order.
    child<QDateEdit>(*window, "dtpDay")->setDate(kDay);
    const QListWidget *zones = child<QListWidget>(*window, "LsvZones");
    QStringList listed;
    for (int row = 0; row < zones->count(); ++row) {
        listed << zones->item(row)->text();
        EXPECT_EQ(zones->item(row)->checkState(), Qt::Checked) << row;
    }
    EXPECT_EQ(listed,
        (QStringList { QStringLiteral("Inside"), QStringLiteral("Entries"),
            QStringLiteral("Cafe last minute") }));
    EXPECT_EQ(window->message(), QString());
    // Choosing another day moves the compared day with it, a week behind.
    EXPECT_EQ(child<QDateEdit>(*window, "dtpCompare")->date(), kWeekBefore);
}

// The readings behind the cases (Inside/Entries) are 12/15 at 09:00, 13/17 at 09:01, 21/28 at
// 09:14, 22/29 at 09:15 and 26/40 at 10:30. A total is the last reading within its interval, so
// the quarter hour from 09:00 shows 21/28 and the hour from 09:00 shows 22/29. An increase is the
// difference from the reading before the interval, so at 09:14 it is 21-13=8 and 28-17=11.
TEST_F(HistoryWindowTest, TableHoldsTheReadingsOfBothMeasuresInEachInterval)
{
    struct Case
    {
        const char *measure;
        const char *interval;
        // Intervals in the whole day, with or without readings: 24 hours give 1440 minutes, 96
        // quarter hours or 24 hours. The header row is not counted.
        int rows;
        // The rows expected to hold numbers. Any further row that turns up filled fails the
        // comparison too, so this also proves that the gaps stay empty.
        QList<Line> filled;
    };
    const Case cases[] = {
        { "Totals as displayed", "1 minute", 1440,
            { line({ "09:00", "12", "15", "0" }), line({ "09:01", "13", "17", "0" }),
                line({ "09:14", "21", "28", "0" }), line({ "09:15", "22", "29", "0" }),
                line({ "10:30", "26", "40", "0" }) } },
        { "Totals as displayed", "15 minutes", 96,
            { line({ "09:00", "21", "28", "0" }), line({ "09:15", "22", "29", "0" }),
                line({ "10:30", "26", "40", "0" }) } },
        { "Totals as displayed", "1 hour", 24,
            { line({ "09:00", "22", "29", "0" }), line({ "10:00", "26", "40", "0" }) } },
        // The day's first reading follows one a week old: the logger's day totals
        // started again since, so it holds all counted since midnight.
        { "Increase per interval", "1 minute", 1440,
            { line({ "09:00", "12", "15", "0" }), line({ "09:01", "1", "2", "0" }),
                line({ "09:14", "8", "11", "0" }), line({ "09:15", "1", "1", "0" }),
                line({ "10:30", "4", "11", "0" }) } },
        { "Increase per interval", "15 minutes", 96,
            { line({ "09:00", "21", "28", "0" }), line({ "09:15", "1", "1", "0" }),
                line({ "10:30", "4", "11", "0" }) } },
        { "Increase per interval", "1 hour", 24,
            { line({ "09:00", "22", "29", "0" }), line({ "10:00", "4", "11", "0" }) } },
    };
    // One window serves the whole list of cases, so that each change of measure or interval has to
    // refresh a table that was already filled.
    const auto window = open();
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.measure) + ", " + c.interval);
        child<QComboBox>(*window, "CboMeasure")->setCurrentText(QString::fromLatin1(c.measure));
        child<QComboBox>(*window, "CboInterval")->setCurrentText(QString::fromLatin1(c.interval));
        const QList<Line> all = cells(*window);
        // Stops the test on a wrong size, because first() below needs at least one row. The extra
        // row is the header that cells() puts in front.
        ASSERT_EQ(all.size(), c.rows + 1);
        EXPECT_EQ(all.first(), line({ "Time", "Inside", "Entries", "Cafe last minute" }));
        EXPECT_EQ(filledRows(*window), c.filled);
    }
}

// A point stands at the start of its interval, so 09:00 is at 540 and 10:30 at 630. Neighbouring
// intervals are joined, and a missing one ends the line. With 1 minute, 541 and 554 are therefore
// on separate lines, while with 1 hour, 540 and 600 are neighbours and form one line.
TEST_F(HistoryWindowTest, ChartDrawsTheSameNumbersAndBreaksItsLinesAtGaps)
{
    struct Case
    {
        const char *measure;
        const char *interval;
        QList<Drawn> entries; // minutes since midnight, value
    };
    // In each Drawn the first flag means dots and the second means dashed. A value with a gap on
    // both sides has nothing to be joined to, so it is expected as a dot: 10:30 is one at 1 and 15
    // minutes, but part of the line at 1 hour.
    const Case cases[] = {
        { "Totals as displayed", "1 minute",
            { { "Entries", false, false, { { 540, 15 }, { 541, 17 } } },
                { "Entries", false, false, { { 554, 28 }, { 555, 29 } } },
                { "Entries", true, false, { { 630, 40 } } } } },
        { "Totals as displayed", "15 minutes",
            { { "Entries", false, false, { { 540, 28 }, { 555, 29 } } },
                { "Entries", true, false, { { 630, 40 } } } } },
        { "Totals as displayed", "1 hour",
            { { "Entries", false, false, { { 540, 29 }, { 600, 40 } } } } },
        // The day's first reading follows one of an earlier day: it holds all the
        // logger counted since midnight.
        { "Increase per interval", "1 minute",
            { { "Entries", false, false, { { 540, 15 }, { 541, 2 } } },
                { "Entries", false, false, { { 554, 11 }, { 555, 1 } } },
                { "Entries", true, false, { { 630, 11 } } } } },
        { "Increase per interval", "1 hour",
            { { "Entries", false, false, { { 540, 29 }, { 600, 11 } } } } },
    };
    const auto window = open();
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.measure) + ", " + c.interval);
        child<QComboBox>(*window, "CboMeasure")->setCurrentText(QString::fromLatin1(c.measure));
        child<QComboBox>(*window, "CboInterval")->setCurrentText(QString::fromLatin1(c.interval));
        QList<Drawn> entries = drawn(*window, QStringLiteral("Entries"));
        // Puts lines before dots and then orders by the first point's time, so that the comparison
        // does not depend on the order in which the chart holds its series. The key reads
        // points.first(), so a series without points must not get here.
        std::sort(entries.begin(), entries.end(), [](const Drawn &a, const Drawn &b) {
            return std::tuple(a.dots, a.points.first().x())
                < std::tuple(b.dots, b.points.first().x());
        });
        EXPECT_EQ(entries, c.entries);
    }
    // Each zone's lines have the colour its entry in the zone list shows, and no two
    // zones share one.
    const auto *zones = child<QListWidget>(*window, "LsvZones");
    // Gathers one swatch colour per zone. Two zones with the same colour would leave the set
    // smaller than the zone list, which the last check of this test would catch.
    QSet<QRgb> colours;
    for (int row = 0; row < zones->count(); ++row) {
        const QListWidgetItem *item = zones->item(row);
        // The middle pixel of the 12 by 12 icon is taken, so that a border or a smoothed edge
        // cannot change the colour read.
        const QRgb swatch = item->icon().pixmap(12, 12).toImage().pixel(6, 6);
        colours.insert(swatch);
        int lines = 0;
        for (QAbstractSeries *series : window->chart()->series()) {
            // This holds on a chart of lines and dots, as here. An area series is no QXYSeries,
            // and the cast would give null for it.
            auto *xy = qobject_cast<QXYSeries *>(series);
            if (xy->name() != item->text())
                continue;
            ++lines;
            EXPECT_EQ(xy->pen().color().rgb(), swatch) << item->text().toStdString();
        }
        // Without this count, a zone that has no series at all would pass, since the colour check
        // in the loop would never run for it.
        EXPECT_GT(lines, 0) << item->text().toStdString();
    }
    EXPECT_EQ(colours.size(), zones->count());
}

// Both days share one scale of minutes since midnight, so a compared reading lands at the same x
// and in the same table row as one taken at that time on the day shown.
TEST_F(HistoryWindowTest, ComparedDayIsDashedOnTheSameTimeAxisAndInTheTable)
{
    const auto window = open();
    child<QCheckBox>(*window, "ChkCompare")->setChecked(true);
    EXPECT_TRUE(child<QDateEdit>(*window, "dtpCompare")->isEnabled());

    // The columns run through the zones for the day shown first and then again for the compared
    // day. With two days the headers need the date, because the zone names alone would appear
    // twice.
    EXPECT_EQ(cells(*window).first(),
        line({ "Time", "Inside (Tue 12 May 2026)", "Entries (Tue 12 May 2026)",
            "Cafe last minute (Tue 12 May 2026)", "Inside (Tue 5 May 2026)",
            "Entries (Tue 5 May 2026)", "Cafe last minute (Tue 5 May 2026)" }));
    // The compared day has readings in the quarter hours from 09:00 and 09:15 but none at 10:30.
    // That row is still listed because the day shown has numbers there, and the compared cells are
    // blank, not 0.
    EXPECT_EQ(filledRows(*window),
        (QList<Line> { line({ "09:00", "21", "28", "0", "4", "4", "0" }),
            line({ "09:15", "22", "29", "0", "7", "8", "0" }),
            line({ "10:30", "26", "40", "0", "", "", "" }) }));
    // Shown, each day stands below its zone's name.
    EXPECT_EQ(window->tableModel()->headerData(5, Qt::Horizontal).toString(),
        QStringLiteral("Entries\nTue 5 May 2026"));
    // Tests for containment because drawn() returns the series of both days. The dashed one has 4
    // at 540 and 8 at 555, the same minutes at which the solid line has 28 and 29.
    EXPECT_TRUE(drawn(*window, QStringLiteral("Entries"))
                    .contains(Drawn { "Entries", false, true, { { 540, 4 }, { 555, 8 } } }));
    EXPECT_EQ(window->chart()->title(),
        QStringLiteral("North, Tuesday 12 May 2026 (solid) and Tuesday 5 May 2026 (dashed)"));

    // A day the operator picks stays when the day shown changes.
    child<QDateEdit>(*window, "dtpCompare")->setDate(kDay);
    // The compared day has to be set by hand before this line. Left untouched, it would follow the
    // day shown a week behind, as the first test proves.
    child<QDateEdit>(*window, "dtpDay")->setDate(kWeekBefore);
    EXPECT_EQ(child<QDateEdit>(*window, "dtpCompare")->date(), kDay);
    // The days have changed places: 4 and 4 of the week before now come first, and 21 and 28 of
    // the compared day follow.
    EXPECT_EQ(filledRows(*window).first(), line({ "09:00", "4", "4", "0", "21", "28", "0" }));

    // Switching the comparison off has to undo both of its effects: the dated headers with their
    // extra columns, and the dashed series on the chart.
    child<QCheckBox>(*window, "ChkCompare")->setChecked(false);
    EXPECT_EQ(cells(*window).first(), line({ "Time", "Inside", "Entries", "Cafe last minute" }));
    for (const Drawn &d : drawn(*window, QStringLiteral("Entries")))
        EXPECT_FALSE(d.dashed);
}

// The two date fields have a calendar each, so both are checked. Marking the days in one of them
// would not mark them in the other.
TEST_F(HistoryWindowTest, CalendarsShowTheDaysWithReadingsInBold)
{
    const auto window = open();
    for (const char *name : { "dtpDay", "dtpCompare" }) {
        SCOPED_TRACE(name);
        const QCalendarWidget *calendar = child<QDateEdit>(*window, name)->calendarWidget();
        ASSERT_NE(calendar, nullptr);
        QList<QDate> bold;
        // Scans from three days before the first day with readings to three days after the last, 2
        // to 15 May. The days between and around them are thus proved not to be bold.
        for (QDate day = kWeekBefore.addDays(-3); day <= kDay.addDays(3); day = day.addDays(1)) {
            if (calendar->dateTextFormat(day).fontWeight() == QFont::Bold)
                bold << day;
        }
        EXPECT_EQ(bold, (QList<QDate> { kWeekBefore, kDay }));
    }
}

// The message and the views take turns: a day without readings hides the tabs and shows the text,
// and a day with readings clears the text and brings the tabs back in the same window.
TEST_F(HistoryWindowTest, DayWithoutReadingsSaysSoInsteadOfAnEmptyChart)
{
    const auto window = open(kDay.addDays(1));
    EXPECT_EQ(window->message(),
        QStringLiteral("No readings on Wednesday 13 May 2026.\n"
                       "The calendar shows the days with readings in bold."));
    const auto *views = window->findChild<QTabWidget *>(QStringLiteral("tabViews"));
    ASSERT_NE(views, nullptr);
    // isVisibleTo() asks whether the tabs would show if the window did. The test does not show the
    // window, so isVisible() would be false in either state and prove nothing.
    EXPECT_FALSE(views->isVisibleTo(window.get()));

    child<QDateEdit>(*window, "dtpDay")->setDate(kDay);
    EXPECT_EQ(window->message(), QString());
    EXPECT_TRUE(views->isVisibleTo(window.get()));
}

// The window starts on a folder without a history file, and has to pick the file up once a writer
// has created it and readingWritten() names that folder. No call to showLocation() comes in
// between.
TEST_F(HistoryWindowTest, LocationWithoutHistorySaysSoUntilTheFirstReading)
{
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    HistoryWindow window(messages);
    window.showLocation(empty.path(), QStringLiteral("South"));
    EXPECT_EQ(window.message(), QStringLiteral("No history has been recorded for South yet."));
    EXPECT_FALSE(QFile::exists(empty.path() + QStringLiteral("/history.sqlite")))
        << "looking creates nothing";

    // The recorder writes the location's first reading: the window shows it.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // The entrance counts 7 in and 0 out, which gives 7 for both Inside and Entries in the row
    // expected at the end.
    site.counts(1, 7, 0);
    site.counts(2, 0, 0);
    history::Writer first { ZoneTotal, history::Settings() };
    first.write(empty.path(), site.reading(now));
    // A failed write leaves its reason in the status text. Stopping here keeps such a failure from
    // looking like a fault of the window.
    ASSERT_EQ(first.statusText(), QString());
    window.readingWritten(folder); // another location's reading changes nothing
    EXPECT_EQ(window.message(), QStringLiteral("No history has been recorded for South yet."));
    // The path is what ties a reading to the window: the same call with the other folder has just
    // left the message as it was.
    window.readingWritten(empty.path());
    EXPECT_EQ(window.message(), QString());
    EXPECT_EQ(child<QDateEdit>(window, "dtpDay")
                  ->calendarWidget()
                  ->dateTextFormat(QDate::currentDate())
                  .fontWeight(),
        QFont::Bold)
        << "today has readings now";
    const QDateTime taken = history::withOffset(now);
    // Rounds down to the start of the quarter hour through integer division: at 09:44, 44 / 15 is
    // 2 and 2 * 15 is 30, which gives the label "09:30". This matches the 15 minutes in which the
    // window opens.
    const QString quarter = QTime(taken.time().hour(), taken.time().minute() / 15 * 15)
                                .toString(QStringLiteral("HH:mm"));
    EXPECT_EQ(filledRows(window),
        (QList<Line> {
            Line { quarter, QStringLiteral("7"), QStringLiteral("7"), QStringLiteral("0") } }));
}

// A refresh after a new reading has to add the row without losing the operator's current cell.
TEST_F(HistoryWindowTest, ReadingOfTodayIsShownAsItIsWritten)
{
    // One reading at the start of today, then the window, then one now.
    history::Writer today { ZoneTotal, history::Settings() };
    site.counts(1, 30, 0);
    site.counts(2, 0, 0);
    // One second after the start of the day still lies in the minute labelled 00:00, where the row
    // is expected below.
    today.write(folder, site.reading(history::dayStart(QDate::currentDate()) + 1));
    ASSERT_EQ(today.statusText(), QString());
    auto window = std::make_unique<HistoryWindow>(messages);
    window->showLocation(folder, QStringLiteral("North"));
    child<QComboBox>(*window, "CboInterval")->setCurrentText(QStringLiteral("1 minute"));
    ASSERT_EQ(filledRows(*window), (QList<Line> { line({ "00:00", "30", "30", "0" }) }));
    auto *table = child<QTableView>(*window, "LsvHistory");
    // Makes the cell at 00:05 under "Inside" the current one before the refresh. A table filled
    // anew without care would lose it.
    table->setCurrentIndex(window->tableModel()->index(5, 1));

    const qint64 now = QDateTime::currentSecsSinceEpoch();
    site.counts(1, 40, 1);
    site.counts(2, 2, 0);
    today.write(folder, site.reading(now));
    ASSERT_EQ(today.statusText(), QString());
    window->readingWritten(folder);

    const QString minute = history::withOffset(now).toString(QStringLiteral("HH:mm"));
    // Inside adds up what came in less what went out, (40-1)+(2-0)=41, and Entries adds up what
    // came in, 40+2=42. The newest reading is the last filled row.
    EXPECT_EQ(filledRows(*window).last(),
        (Line { minute, QStringLiteral("41"), QStringLiteral("42"), QStringLiteral("0") }));
    EXPECT_EQ(table->currentIndex(), window->tableModel()->index(5, 1))
        << "the operator's place stays";
}

// The label takes the point nearest in time, whatever the pointer's height: with points at 540 and
// 555, 551 is 11 away from one and 4 from the other, so it reads 09:15. Quarter hours and hours
// are told with their start and end, a minute with its start alone.
TEST_F(HistoryWindowTest, PointingAtAPointTellsItsTimeAndValue)
{
    struct Case
    {
        const char *interval;
        // True picks a series of the compared day, which is recognised by its dashed pen; dots
        // tells whether the single points or the lines are meant.
        bool compare;
        bool dots;
        QPointF pointer;
        const char *text;
    };
    const Case cases[] = {
        { "15 minutes", false, false, { 551, 0 }, "Entries, Tue 12 May 2026, 09:15 to 09:30: 29" },
        { "15 minutes", false, false, { 545, 0 }, "Entries, Tue 12 May 2026, 09:00 to 09:15: 28" },
        { "15 minutes", false, true, { 630, 40 }, "Entries, Tue 12 May 2026, 10:30 to 10:45: 40" },
        { "15 minutes", true, false, { 556, 0 }, "Entries, Tue 5 May 2026, 09:15 to 09:30: 8" },
        { "1 minute", false, false, { 541.2, 0 }, "Entries, Tue 12 May 2026, 09:01: 17" },
        { "1 hour", false, false, { 599, 0 }, "Entries, Tue 12 May 2026, 10:00 to 11:00: 40" },
    };
    const auto window = open();
    // The comparison stays on throughout, so that "Entries" has series for both days and the label
    // has to name the right date.
    child<QCheckBox>(*window, "ChkCompare")->setChecked(true);
    const auto *point = child<QLabel>(*window, "lblPoint");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        child<QComboBox>(*window, "CboInterval")->setCurrentText(QString::fromLatin1(c.interval));
        // Of the day's lines (or dots) of "Entries", the one with a point nearest the pointer.
        QXYSeries *pointed = nullptr;
        // Has no meaning until a first point is found, which is why the test below looks at
        // pointed before comparing distances.
        double nearest = 0;
        for (QAbstractSeries *series : window->chart()->series()) {
            auto *xy = qobject_cast<QXYSeries *>(series);
            if (xy->name() != QStringLiteral("Entries")
                || (xy->pen().style() == Qt::DashLine) != c.compare
                || (qobject_cast<QScatterSeries *>(xy) != nullptr) != c.dots)
                continue;
            for (const QPointF &p : xy->points()) {
                // A day can have several lines of one zone, split at gaps. With 1 minute, the
                // pointer at 541.2 has to choose the line that ends at 541 and not the one that
                // starts at 554.
                if (!pointed || std::abs(p.x() - c.pointer.x()) < nearest) {
                    pointed = xy;
                    nearest = std::abs(p.x() - c.pointer.x());
                }
            }
        }
        ASSERT_NE(pointed, nullptr);
        // Emits the series' own signal in place of moving a mouse, so neither a shown window nor
        // pixel positions are needed. The second emission, with false, is the pointer leaving,
        // which has to bring the hint back.
        Q_EMIT pointed->hovered(c.pointer, true);
        EXPECT_EQ(point->text(), QString::fromLatin1(c.text));
        Q_EMIT pointed->hovered(c.pointer, false);
        EXPECT_EQ(point->text(), QStringLiteral("Point at a line to read its time and value."));
    }
}

TEST_F(HistoryWindowTest, ZonesChosenInTheListAreTheOnesShown)
{
    const auto window = open();
    auto *zones = child<QListWidget>(*window, "LsvZones");
    zones->setFocus();
    zones->setCurrentRow(0);
    // The space key acts on the current item, so the focus and the current row have to be set
    // first. Going through the key proves that the list can be used without a mouse.
    QTest::keyClick(zones, Qt::Key_Space); // unchecks "Inside"
    EXPECT_EQ(zones->item(0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(cells(*window).first(), line({ "Time", "Entries", "Cafe last minute" }));
    EXPECT_TRUE(drawn(*window, QStringLiteral("Inside")).isEmpty());
    EXPECT_FALSE(drawn(*window, QStringLiteral("Entries")).isEmpty());

    // The choice stays when what is plotted changes.
    child<QComboBox>(*window, "CboInterval")->setCurrentText(QStringLiteral("1 hour"));
    EXPECT_EQ(zones->item(0)->checkState(), Qt::Unchecked);
    // The hour from 09:00 holds 22 for Inside and 29 for Entries. With Inside unchecked, its cell
    // is gone from the row, and 29 follows the time directly.
    EXPECT_EQ(filledRows(*window).first(), line({ "09:00", "29", "0" }));

    // With no zone left there is nothing to plot even though the day has readings, so the message
    // has to name the list and not the day.
    child<QPushButton>(*window, "CmdNoZones")->click();
    EXPECT_EQ(window->message(),
        QStringLiteral("No zone is chosen: check one or more zones in the list."));
    child<QPushButton>(*window, "CmdAllZones")->click();
    EXPECT_EQ(window->message(), QString());
    EXPECT_EQ(cells(*window).first(), line({ "Time", "Inside", "Entries", "Cafe last minute" }));
}

// The copy is the smallest rectangle around the selected cells, with the column headers as its
// first line. Cells inside it that are not selected stay blank, which keeps the columns in line
// when the text is pasted into a sheet.
TEST_F(HistoryWindowTest, CtrlCCopiesTheSelectedCellsAsTabSeparatedText)
{
    const auto window = open();
    auto *table = child<QTableView>(*window, "LsvHistory");
    // The table is on the second tab. It has to be on the visible page of a shown window to take
    // the focus, and with it the key press.
    child<QTabWidget>(*window, "tabViews")->setCurrentIndex(1);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QApplication::clipboard()->clear();

    struct Case
    {
        // A row number is the minutes since midnight divided by 15: 09:00 is 540 / 15 = 36, 09:30
        // is 38 and 10:30 is 42. Column 0 is the time, and the zones follow from 1.
        QList<std::pair<int, int>> cells; // row, column; 15-minute rows, 09:00 is row 36
        std::string text;
    };
    const Case cases[] = {
        { { { 36, 0 }, { 36, 1 }, { 36, 2 }, { 37, 0 }, { 37, 1 }, { 37, 2 } },
            "Time\tInside\tEntries\n09:00\t21\t28\n09:15\t22\t29\n" },
        { { { 37, 2 }, { 38, 2 } }, "Entries\n29\n\n" }, // 09:30 is a gap
        { { { 36, 1 }, { 42, 3 } }, // rows 37 to 41 (09:15 to 10:15) hold nothing selected
            "Inside\tEntries\tCafe last minute\n"
            "21\t\t\n"
            "\t\t\n"
            "\t\t\n"
            "\t\t\n"
            "\t\t\n"
            "\t\t\n"
            "\t\t0\n" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // Select adds a cell to what is already selected, so the cells of the case before have to
        // be cleared first.
        table->clearSelection();
        for (const auto &[row, column] : c.cells)
            table->selectionModel()->select(
                window->tableModel()->index(row, column), QItemSelectionModel::Select);
        table->setFocus();
        QTest::keyClick(table, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QApplication::clipboard()->text().toStdString(), c.text);
    }
}

// The expected labels need a local time zone that goes from UTC+02:00 back to UTC+01:00 on this
// date. The day then has 25 hours, and 02:00 comes twice.
TEST_F(HistoryWindowTest, DaysWhenTheClocksChangeKeepEveryHourOnce)
{
    // Four readings, one in each of the hours around the clocks going back: 01:30
    // and 02:30 summer time, 02:30 again and 03:30 winter time; the entrance counts one
    // more each time.
    const QDate autumn(2026, 10, 25);
    // Counting in seconds from the day's start avoids naming a clock time that exists twice. 5400
    // seconds is 01:30, and each further 3600 is one real hour later, so the third reading falls
    // in the second 02:30.
    const std::int64_t midnight = history::dayStart(autumn);
    for (int i = 0; i < 4; ++i) {
        site.counts(1, 100 + i, 0);
        site.counts(2, 0, 0);
        writer.write(folder, site.reading(midnight + 5400 + i * 3600));
        ASSERT_EQ(writer.statusText(), QString());
    }
    writer.close();
    const auto window = open(autumn);
    child<QComboBox>(*window, "CboInterval")->setCurrentText(QStringLiteral("1 hour"));
    const QList<Line> all = cells(*window);
    // One row for each of the 25 real hours and the header. Rows keyed by the clock hour would
    // give 24 and merge the two readings taken at 02:30.
    ASSERT_EQ(all.size(), 25 + 1);
    QSet<QString> labels;
    for (qsizetype row = 1; row < all.size(); ++row)
        labels.insert(all.at(row).first());
    EXPECT_EQ(labels.size(), 25) << "no label twice";
    // Row 0 is the header and row 1 is 00:00, so the four rows from 2 start at 01:00. The offset
    // is added just to the two labels that would otherwise be the same.
    EXPECT_EQ(all.mid(2, 4),
        (QList<Line> { line({ "01:00", "100", "100", "0" }),
            line({ "02:00 (UTC+02:00)", "101", "101", "0" }),
            line({ "02:00 (UTC+01:00)", "102", "102", "0" }),
            line({ "03:00", "103", "103", "0" }) }));
    // The x values are minutes passed since midnight, not clock minutes: the second 02:00 is at
    // 180 and 03:00 at 240. Clock minutes would put both readings of 02:00 at 120.
    EXPECT_EQ(drawn(*window, QStringLiteral("Entries")),
        (QList<Drawn> { { "Entries", false, false,
            { { 60, 100 }, { 120, 101 }, { 180, 102 }, { 240, 103 } } } }));

    // The time axis runs 25 hours and names each clock hour it marks once.
    auto *axis = qobject_cast<QCategoryAxis *>(window->chart()->axes(Qt::Horizontal).value(0));
    ASSERT_NE(axis, nullptr);
    EXPECT_EQ(axis->max(), 1500);
    const QStringList marks = axis->categoriesLabels();
    // A label that occurred twice would shrink the set below the list.
    EXPECT_EQ(QSet<QString>(marks.cbegin(), marks.cend()).size(), marks.size());
    EXPECT_EQ(axis->endValue(QStringLiteral("03:00")), 240);
    EXPECT_EQ(axis->endValue(QStringLiteral("24:00")), 1500);
}

// Runs `look` on the export dialog once it shows, then cancels it unless `look` closed it.
void onExportDialog(const std::function<void(ExportDialog &)> &look)
{
    // Has to be called before the click that opens the dialog, since that click does not return
    // until the dialog is closed. The timer fires within the dialog's own event loop. The function
    // is copied because this call ends before it runs; what it refers to must live until the
    // dialog has closed.
    QTimer::singleShot(0, [look] {
        auto *dialog = qobject_cast<ExportDialog *>(QApplication::activeModalWidget());
        // Within the lambda this ends the lambda alone, not the test. A caller that needs to know
        // whether its checks ran has to record that itself, as the next test does with shown.
        ASSERT_NE(dialog, nullptr) << "no export dialog";
        look(*dialog);
        // A dialog left open would keep the click in the test from ever returning.
        if (dialog->isVisible())
            dialog->CmdCancel_Click();
    });
}

// The export takes over the day, the interval and the measure, except that it has no 1 minute: a
// window showing minutes offers 15 minutes instead.
TEST_F(HistoryWindowTest, ExportCsvOffersTheDayShownWithTheWindowsChoices)
{
    struct Case
    {
        const char *interval; // in the window
        int measure; // the window's Show: 0 totals, 1 increase
        const char *exported; // the export's interval
        bool totals;
    };
    const Case cases[] = {
        { "15 minutes", 0, "15 minutes", true }, { "1 hour", 1, "1 hour", false },
        { "1 minute", 1, "15 minutes", false }, // the export's finest
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.interval);
        // A new window for each case, on a day other than today, so that a date field left at its
        // default would be noticed.
        const auto window = open(kWeekBefore);
        child<QComboBox>(*window, "CboInterval")->setCurrentText(QString::fromLatin1(c.interval));
        child<QComboBox>(*window, "CboMeasure")->setCurrentIndex(c.measure);
        bool shown = false;
        onExportDialog([&](ExportDialog &dialog) {
            shown = true;
            EXPECT_EQ(dialog.lblLocation->text(), QStringLiteral("North"));
            EXPECT_EQ(dialog.dtpFrom->date(), kWeekBefore);
            EXPECT_EQ(dialog.dtpTo->date(), kWeekBefore);
            EXPECT_EQ(dialog.CboInterval->currentText(), QString::fromLatin1(c.exported));
            EXPECT_EQ(dialog.OpTotals->isChecked(), c.totals);
            EXPECT_EQ(dialog.OpIncrease->isChecked(), !c.totals);
        });
        child<QPushButton>(*window, "CmdExport")->click();
        // The checks in the callback run just when a dialog appears, so a button that did nothing
        // would pass without this.
        EXPECT_TRUE(shown);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
    EXPECT_EQ(messages.all, QStringList());
}

TEST_F(HistoryWindowTest, ExportCsvWritesTheDayShown)
{
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    const QString file = out.filePath(QStringLiteral("day.csv"));
    const auto window = open();
    onExportDialog([&](ExportDialog &dialog) {
        // Stands in for the file dialog and returns the path at once, since nobody is there to
        // answer one.
        dialog.chooseFile = [&](QWidget *, const QString &) { return file; };
        // The export runs on a thread of its own. Without the wait, the dialog would be cancelled
        // as soon as this function returned, perhaps before the file was complete.
        exportAndWait(dialog);
    });
    child<QPushButton>(*window, "CmdExport")->click();
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // The lines end in \r\n, so splitting at \n leaves the \r on them, and the header is compared
    // with it.
    const QList<QByteArray> lines = written.readAll().split('\n');
    // The header, 96 quarter hours of the day and the empty rest after the last line end.
    ASSERT_EQ(lines.size(), 1 + 96 + 1);
    EXPECT_EQ(lines[0], "time,Inside,Entries,Cafe last minute\r");
    EXPECT_TRUE(lines[1].startsWith("2026-05-12T00:00:00+")) << lines[1].toStdString();
    EXPECT_EQ(messages.errors, QStringList());
}

// The click has to report the missing history and return without opening a dialog. One that opened
// here would block the test, as no callback is waiting to close it.
TEST_F(HistoryWindowTest, ExportCsvWithoutAHistorySaysSo)
{
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    HistoryWindow window(messages);
    window.showLocation(empty.path(), QStringLiteral("South"));
    child<QPushButton>(window, "CmdExport")->click();
    EXPECT_EQ(messages.errors,
        QStringList { QStringLiteral("No history has been recorded for location \"South\" yet.") });
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// Damage found when the history is opened, or in a number read for the day shown: the
// window says the history is damaged (and names the file) rather than that there is
// none, or numbers made up from it.
TEST_F(HistoryWindowTest, ADamagedHistorySaysItIsDamaged)
{
    const QString file
        = QDir::toNativeSeparators(QDir(folder).filePath(QStringLiteral("history.sqlite")));
    // Changes the history file behind the window's back, through a database connection of its own.
    const auto tamper = [&](const QString &sql) {
        {
            // The connection and its query live in an inner block because both must be gone before
            // removeDatabase(), which otherwise warns that the connection is still in use.
            QSqlDatabase db
                = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("tamper"));
            db.setDatabaseName(file);
            ASSERT_TRUE(db.open());
            QSqlQuery query(db);
            ASSERT_TRUE(query.exec(sql)) << query.lastError().text().toStdString();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("tamper"));
    };
    const QString damaged = QStringLiteral("The history of North is damaged: %1 (").arg(file);

    // SQLite keeps a text that is no number even in an integer column, so the damage shows up when
    // the total is read and not when it is written.
    tamper(QStringLiteral("UPDATE zone_sample SET total = 'many' WHERE reading_id = 4"));
    auto window = open();
    EXPECT_TRUE(window->message().startsWith(damaged)) << window->message().toStdString();
    // One unreadable number empties the whole table: the good readings of the day are not shown
    // beside it.
    EXPECT_EQ(window->tableModel()->rowCount(), 0);

    tamper(QStringLiteral("UPDATE schema_version SET version = 'one'"));
    // Showing the location again makes the window open the history anew, which is when the version
    // is read.
    window->showLocation(folder, QStringLiteral("North"));
    EXPECT_TRUE(window->message().startsWith(damaged)) << window->message().toStdString();
}

TEST_F(HistoryWindowTest, ADayKeptAsHoursOffersOnlyHoursAndSaysWhy)
{
    {
        // Retention has reduced the week before to its hours.
        history::Store store;
        ASSERT_TRUE(store.open(history::sqliteTarget(folder)));
        // The two readings dropped are those of the week before. The limit is the start of kDay,
        // so that day keeps its readings for the second half of the test. The store goes out of
        // scope before the window opens the file.
        ASSERT_EQ(store.dropMinuteReadings(history::dayStart(kDay), 100), 2);
    }
    const auto window = open(kWeekBefore);
    auto *interval = child<QComboBox>(*window, "CboInterval");
    auto *kept = child<QLabel>(*window, "lblKept");
    // Lists the intervals that can be chosen. The others stay in the box but are disabled, so
    // counting the items would not show the difference.
    const auto offered = [&] {
        QStringList texts;
        for (int i = 0; i < interval->count(); ++i) {
            if (interval->model()->index(i, 0).flags().testFlag(Qt::ItemIsEnabled))
                texts << interval->itemText(i);
        }
        return texts;
    };
    const QString why = QStringLiteral("Only hourly figures are kept for Tue 5 May 2026.");
    EXPECT_EQ(offered(), QStringList { QStringLiteral("1 hour") });
    // The window starts with 15 minutes, which this day cannot offer, so it has to move to an
    // interval that is left.
    EXPECT_EQ(interval->currentText(), QStringLiteral("1 hour"));
    EXPECT_TRUE(kept->isVisibleTo(window.get()));
    EXPECT_EQ(kept->text(), why);
    EXPECT_EQ(interval->accessibleDescription(), why);
    // The hour keeps the last totals of its readings: 4/4 and then 7/8 leave 7/8.
    EXPECT_EQ(filledRows(*window), (QList<Line> { line({ "09:00", "7", "8", "0" }) }));

    // A day with its readings: every interval again.
    child<QDateEdit>(*window, "dtpDay")->setDate(kDay);
    EXPECT_EQ(offered(),
        (QStringList {
            QStringLiteral("1 minute"), QStringLiteral("15 minutes"), QStringLiteral("1 hour") }));
    EXPECT_FALSE(kept->isVisibleTo(window.get()));
    interval->setCurrentText(QStringLiteral("15 minutes"));
    EXPECT_EQ(interval->currentText(), QStringLiteral("15 minutes"));

    // Laid over a day that keeps only hours: hours for both.
    child<QCheckBox>(*window, "ChkCompare")->setChecked(true);
    child<QDateEdit>(*window, "dtpCompare")->setDate(kWeekBefore);
    // The day shown has its minutes, but both days share one interval, so the coarser day decides.
    // The reason given names the compared day.
    EXPECT_EQ(offered(), QStringList { QStringLiteral("1 hour") });
    EXPECT_EQ(interval->currentText(), QStringLiteral("1 hour"));
    EXPECT_EQ(kept->text(), why);
}

} // namespace
