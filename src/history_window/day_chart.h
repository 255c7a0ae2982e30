#pragma once

#include "history_window/day_rows.h"
#include "history_window/limit_marks.h"

#include <QChart>
#include <QColor>
#include <QHash>
#include <QList>
#include <QPointF>
#include <QString>

class QXYSeries;

namespace historywindow {

// What the chart says besides its lines.
struct ChartCaptions
{
    QString title;
    QString valueAxis; // the vertical axis: what the values are
    QString dayName; // "Tue 12 May 2026", in what a pointed-at point says
    QString compareName;
    int intervalSeconds = 60; // the length of one interval, for the time a point covers
    bool levels = false; // the values are totals, which the zones' levels are drawn beside
};

// One day of history as lines over the time of day: a solid line per series, the
// compared day's as a dashed line of the same colour on the same time axis. A gap
// breaks the line; a value standing alone between gaps is a dot. A zone with limits
// has the time it was full shaded in its colour, and, beside totals, its warning and
// full levels as thin dotted and dash-dotted lines.
class DayChart : public QChart
{
    Q_OBJECT
public:
    DayChart();

    // `colours` has a colour per series of `rows` (the series' own, so a zone keeps its
    // colour whichever others are shown).
    // `marks` are the limits of the day shown, by zone ID.
    void show(const DayRows &rows, const QList<QColor> &colours, const ChartCaptions &captions,
        const QHash<int, ZoneMarks> &marks = {});

    // What the point of `series` nearest to `at` (the chart's values) says: which
    // series, which day, its time and value. Empty for a series not of this chart.
    QString pointText(const QXYSeries *series, const QPointF &at) const;

Q_SIGNALS:
    // The pointer rests on a point (what pointText says), or left it (empty).
    void pointHovered(const QString &text);

private:
    struct Line
    {
        int valueColumn = 0; // in Row::values
        bool compare = false;
        QList<int> rows; // the row of each point, in the order of the points
    };

    void addLine(int column, bool compare, const QColor &colour);
    QXYSeries *addSeries(QXYSeries *series, const Line &line, const QColor &colour, bool compare);
    void setTimeAxis();
    void setValueAxis(const QString &title);
    // The range of the values (and levels) shown, before any line is added.
    void findValueRange(const QHash<int, ZoneMarks> &marks, bool levels);
    void addFullShading(const ZoneMarks &marks, const QColor &colour);
    void addLevelLines(const history::Series &zone, const ZoneMarks &marks, const QColor &colour);

    DayRows m_rows;
    ChartCaptions m_captions;
    QHash<const QXYSeries *, Line> m_lines;
    qint64 m_minValue = 0;
    qint64 m_maxValue = 0;
    bool m_anyValue = false;
};

} // namespace historywindow
