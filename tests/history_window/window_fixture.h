#pragma once

#include "history/history_fixture.h"
#include "history/writer.h"
#include "history_window/day_chart.h"
#include "history_window/history_table_model.h"
#include "history_window/history_window.h"
#include "support/recording_messages.h"

#include <QAbstractSeries>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineSeries>
#include <QListWidget>
#include <QPen>
#include <QScatterSeries>
#include <QTableView>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <memory>

namespace windowtest {

using historytest::at;

// The day the window is looked at on, and the same weekday a week before.
inline const QDate kDay(2026, 5, 12); // a Tuesday
inline const QDate kWeekBefore(2026, 5, 5);

// A line or dots of the chart as drawn.
struct Drawn
{
    QString name;
    bool dots = false; // points standing alone
    bool dashed = false; // the compared day
    QList<QPointF> points;
    bool operator==(const Drawn &) const = default;
};

inline std::ostream &operator<<(std::ostream &out, const Drawn &d)
{
    out << d.name.toStdString() << (d.dots ? " dots" : " line") << (d.dashed ? " dashed" : "")
        << " [";
    for (const QPointF &p : d.points)
        out << "(" << p.x() << "," << p.y() << ")";
    return out << "]";
}

// One location's history, written as the recorder writes it, from the small site of
// the history tests (zones 10 "Inside": entrances in minus out, 20 "Entries": both
// entrances in, 30 "Cafe last minute"):
//
//   the week before  09:00:10  Entrance 3/0, Side door 1/0   Inside 4, Entries 4
//                    09:20:00  Entrance 6/1, Side door 2/0   Inside 7, Entries 8
//   the day          09:00:10  Entrance 10/2, Side door 5/1  Inside 12, Entries 15
//                    09:01:10  Entrance 12/3, Side door 5/1  Inside 13, Entries 17
//                    09:14:50  Entrance 20/5, Side door 8/2  Inside 21, Entries 28
//                    09:15:30  Entrance 21/5, Side door 8/2  Inside 22, Entries 29
//                    (nothing from 09:16 to 10:29)
//                    10:30:00  Entrance 30/10, Side door 10/4 Inside 26, Entries 40
//
// The day's first reading follows one of an earlier day: the logger's day totals
// started again at the midnights between, so its increase is its day totals.
class HistoryWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        folder = dir.path();
        write(kWeekBefore, 9, 0, 10, { 3, 0 }, { 1, 0 });
        write(kWeekBefore, 9, 20, 0, { 6, 1 }, { 2, 0 });
        write(kDay, 9, 0, 10, { 10, 2 }, { 5, 1 });
        write(kDay, 9, 1, 10, { 12, 3 }, { 5, 1 });
        write(kDay, 9, 14, 50, { 20, 5 }, { 8, 2 });
        write(kDay, 9, 15, 30, { 21, 5 }, { 8, 2 });
        write(kDay, 10, 30, 0, { 30, 10 }, { 10, 4 });
        writer.close();
    }

    // A reading at `hour:minute:second` of `day` with the entrance's and the side
    // door's two day totals.
    void write(const QDate &day, int hour, int minute, int second, std::array<int, 2> entrance,
        std::array<int, 2> sideDoor)
    {
        site.counts(1, entrance[0], entrance[1]);
        site.counts(2, sideDoor[0], sideDoor[1]);
        site.counts(3, 0);
        writer.write(folder, site.reading(at(day, hour, minute, second)));
        ASSERT_EQ(writer.statusText(), QString());
    }

    // A window on the history, showing `day`.
    std::unique_ptr<HistoryWindow> open(const QDate &day = kDay)
    {
        auto window = std::make_unique<HistoryWindow>(messages);
        window->showLocation(folder, QStringLiteral("North"));
        child<QDateEdit>(*window, "dtpDay")->setDate(day);
        return window;
    }

    template <typename Widget> static Widget *child(const HistoryWindow &window, const char *name)
    {
        auto *widget = window.findChild<Widget *>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    // The table as its cells read, one list of texts per row, the header first.
    static QList<QStringList> cells(const HistoryWindow &window)
    {
        const historywindow::HistoryTableModel &model = *window.tableModel();
        QList<QStringList> lines;
        QStringList header;
        for (int column = 0; column < model.columnCount(); ++column)
            header << model.headerData(column, Qt::Horizontal, historywindow::kPlainHeaderRole)
                          .toString();
        lines << header;
        for (int row = 0; row < model.rowCount(); ++row) {
            QStringList line;
            for (int column = 0; column < model.columnCount(); ++column)
                line << model.text(row, column);
            lines << line;
        }
        return lines;
    }

    // The rows of the table that hold a value, by their time.
    static QList<QStringList> filledRows(const HistoryWindow &window)
    {
        QList<QStringList> filled;
        const QList<QStringList> all = cells(window);
        for (qsizetype row = 1; row < all.size(); ++row) {
            const QStringList &line = all.at(row);
            if (std::any_of(line.cbegin() + 1, line.cend(),
                    [](const QString &cell) { return !cell.isEmpty(); }))
                filled << line;
        }
        return filled;
    }

    static QList<Drawn> drawn(const HistoryWindow &window, const QString &name)
    {
        QList<Drawn> result;
        for (QAbstractSeries *series : window.chart()->series()) {
            auto *xy = qobject_cast<QXYSeries *>(series);
            if (!xy || xy->name() != name)
                continue;
            result << Drawn { xy->name(), qobject_cast<QScatterSeries *>(series) != nullptr,
                xy->pen().style() == Qt::DashLine, xy->points() };
        }
        return result;
    }

    const historytest::ScopedTimeZone zone { "Europe/Amsterdam" };
    QTemporaryDir dir;
    QString folder;
    RecordingMessages messages;
    historytest::Site site;
    history::Writer writer { ZoneTotal, history::Settings() };
};

} // namespace windowtest
