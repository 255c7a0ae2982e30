/*
 * Draws one day's rows as chart series and answers which row a pointed-at point stands for. show()
 * rebuilds everything: it finds the range of values, makes the axes from it, then adds shading,
 * lines and level lines, each attached to those axes. A row's values hold the shown day's columns
 * first and the compared day's after them, and the drawing and the lookup both rely on that. Each
 * data series is kept in m_lines with the row of each of its points, which is how hovering leads
 * back to a row.
 */
#include "history_window/day_chart.h"

#include "history/local_time.h"

#include <QAreaSeries>
#include <QCategoryAxis>
#include <QFont>
#include <QLineSeries>
#include <QPen>
#include <QScatterSeries>
#include <QTime>
#include <QValueAxis>
#include <algorithm>

namespace historywindow {

// Sets the looks that stay the same from day to day; show() replaces title, axes and series.
DayChart::DayChart()
{
    setAnimationOptions(QChart::NoAnimation);
    // The window's zone list, beside the chart, shows each zone's colour.
    legend()->hide();
    setBackgroundRoundness(0);
    setMargins(QMargins(6, 6, 12, 6));
    QFont titleFont = font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.15);
    titleFont.setBold(true);
    setTitleFont(titleFont);
}

// The order matters: the value axis needs the range found first, the shading reads that axis's
// limits, and a series can only be attached to axes that exist.
void DayChart::show(const DayRows &rows, const QList<QColor> &colours,
    const ChartCaptions &captions, const QHash<int, ZoneMarks> &marks)
{
    // This deletes the series, so the pointers that are keys in m_lines are stale until it is
    // cleared below.
    removeAllSeries();
    const QList<QAbstractAxis *> oldAxes = axes();
    for (QAbstractAxis *axis : oldAxes) {
        removeAxis(axis);
        // removeAxis() hands the axis back to the caller, which has to delete it.
        delete axis;
    }
    m_lines.clear();
    m_rows = rows;
    m_captions = captions;
    m_anyValue = false;
    m_minValue = m_maxValue = 0;

    setTitle(captions.title);
    setTimeAxis();
    findValueRange(marks, captions.levels);
    setValueAxis(captions.valueAxis);
    // Shading first, so that every line is drawn over it.
    for (int column = 0; column < rows.series.size(); ++column) {
        const auto found = marks.constFind(rows.series.at(column).key.id);
        if (found != marks.constEnd())
            addFullShading(*found, colours.value(column, Qt::black));
    }
    for (int column = 0; column < rows.series.size(); ++column) {
        const QColor colour = colours.value(column, Qt::black);
        addLine(column, false, colour);
        if (rows.compared)
            addLine(column, true, colour);
        const auto found = marks.constFind(rows.series.at(column).key.id);
        if (captions.levels && found != marks.constEnd())
            addLevelLines(rows.series.at(column), *found, colour);
    }
}

// Covers the compared day's values too, as they are in the same rows. The first value taken sets
// both ends, so the initial 0 does not count as a value.
void DayChart::findValueRange(const QHash<int, ZoneMarks> &marks, bool levels)
{
    const auto take = [this](qint64 value) {
        m_minValue = m_anyValue ? std::min<qint64>(m_minValue, value) : value;
        m_maxValue = m_anyValue ? std::max<qint64>(m_maxValue, value) : value;
        m_anyValue = true;
    };
    for (const Row &row : std::as_const(m_rows.rows)) {
        if (!row.minute)
            continue; // no place on the chart
        for (const std::optional<std::int64_t> &value : row.values) {
            if (value)
                take(*value);
        }
    }
    // Levels widen the range only when they are drawn: with values up to 40 and a full level of
    // 100, the range reaches 100.
    if (!levels)
        return;
    for (const history::Series &zone : std::as_const(m_rows.series)) {
        const auto found = marks.constFind(zone.key.id);
        if (found == marks.constEnd())
            continue;
        for (const LevelStretch &stretch : found->levels) {
            for (const std::optional<std::int64_t> &level : { stretch.warnAt, stretch.fullAt }) {
                if (level)
                    take(*level);
            }
        }
    }
}

// Each stretch is a rectangle over the whole height of the value axis, so it has to be drawn after
// that axis has its final range.
void DayChart::addFullShading(const ZoneMarks &marks, const QColor &colour)
{
    const auto *axis = qobject_cast<QValueAxis *>(axes(Qt::Vertical).value(0));
    if (!axis)
        return;
    for (const FullStretch &stretch : marks.full) {
        auto *upper = new QLineSeries;
        upper->append(stretch.from, axis->max());
        upper->append(stretch.to, axis->max());
        auto *lower = new QLineSeries;
        lower->append(stretch.from, axis->min());
        lower->append(stretch.to, axis->min());
        auto *area = new QAreaSeries(upper, lower);
        // As children of the area, the two edges are deleted together with it when the chart is
        // cleared.
        upper->setParent(area);
        lower->setParent(area);
        QColor fill = colour;
        fill.setAlpha(46);
        area->setBrush(fill);
        area->setPen(Qt::NoPen);
        // The base class's function is named outright because DayChart has its own addSeries(),
        // which would enter the area in m_lines.
        QChart::addSeries(area);
        for (QAbstractAxis *attached : axes())
            area->attachAxis(attached);
    }
}

// Each stretch of each level is a horizontal line of two points, so a level that changes during
// the day appears as separate pieces.
void DayChart::addLevelLines(
    const history::Series &zone, const ZoneMarks &marks, const QColor &colour)
{
    struct Kind
    {
        std::optional<std::int64_t> LevelStretch::*level;
        Qt::PenStyle style;
        qreal width;
        const char *caption;
    };
    const Kind kinds[] = { { &LevelStretch::warnAt, Qt::DotLine, 1.4, "Warn at" },
        { &LevelStretch::fullAt, Qt::DashDotLine, 1.6, "Full at" } };
    for (const Kind &kind : kinds) {
        for (const LevelStretch &stretch : marks.levels) {
            const std::optional<std::int64_t> level = stretch.*kind.level;
            if (!level)
                continue;
            auto *line = new QLineSeries;
            line->append(stretch.from, double(*level));
            line->append(stretch.to, double(*level));
            const QString text = QStringLiteral("%1, %2 %3")
                                     .arg(zone.caption, QString::fromLatin1(kind.caption))
                                     .arg(*level);
            line->setName(text);
            QPen pen(colour);
            pen.setWidthF(kind.width);
            pen.setStyle(kind.style);
            line->setPen(pen);
            QChart::addSeries(line);
            for (QAbstractAxis *attached : axes())
                line->attachAxis(attached);
            // These lines are not in m_lines, so they carry their own text instead of asking
            // pointText().
            connect(line, &QXYSeries::hovered, this, [this, text](const QPointF &, bool state) {
                Q_EMIT pointHovered(state ? text : QString());
            });
        }
    }
}

// Cuts one column into runs at its gaps. The values 5, 7, gap, 9, gap, 4, 6 give two lines and one
// dot; all the dots of a column share one scatter series.
void DayChart::addLine(int column, bool compare, const QColor &colour)
{
    // With three series, column 1 is value 1 for the shown day and value 4 for the compared day.
    const int valueColumn = column + (compare ? int(m_rows.series.size()) : 0);
    // The points between two gaps; one standing alone is drawn as a dot.
    QList<QPointF> points;
    Line segment { valueColumn, compare, {} };
    Line dots { valueColumn, compare, {} };
    QList<QPointF> dotPoints;
    const auto endSegment = [&] {
        if (points.size() == 1) {
            dotPoints << points.first();
            dots.rows << segment.rows.first();
        } else if (points.size() > 1) {
            auto *series = new QLineSeries;
            series->replace(points);
            addSeries(series, segment, colour, compare);
        }
        points.clear();
        segment.rows.clear();
    };
    for (int row = 0; row < m_rows.rows.size(); ++row) {
        const Row &line = m_rows.rows.at(row);
        if (!line.minute)
            continue; // the compared day's hour that the day shown has not: no place on its axis
        const std::optional<std::int64_t> value = line.values.value(valueColumn);
        if (!value) {
            endSegment();
            continue;
        }
        points << QPointF(*line.minute, double(*value));
        // Grows together with `points`: pointText() finds a row by the position of its point.
        segment.rows << row;
    }
    // The last run has no gap after it to end it.
    endSegment();
    if (!dotPoints.isEmpty()) {
        auto *series = new QScatterSeries;
        series->setMarkerShape(QScatterSeries::MarkerShapeCircle);
        series->setMarkerSize(compare ? 6 : 7);
        series->replace(dotPoints);
        addSeries(series, dots, colour, compare);
    }
}

// Styles a data series, adds it to the chart and records its rows. It must be in the chart before
// the axes can be attached.
QXYSeries *DayChart::addSeries(
    QXYSeries *series, const Line &line, const QColor &colour, bool compare)
{
    // The remainder leads a compared column back to its series: of three series, value 4 belongs
    // to series 1.
    const history::Series &shown = m_rows.series.at(line.valueColumn % m_rows.series.size());
    series->setName(shown.caption);
    QPen pen(colour);
    pen.setWidthF(compare ? 1.6 : 2.2);
    pen.setStyle(compare ? Qt::DashLine : Qt::SolidLine);
    series->setPen(pen);
    series->setColor(colour);
    if (auto *dots = qobject_cast<QScatterSeries *>(series))
        dots->setBorderColor(colour);
    QChart::addSeries(series);
    for (QAbstractAxis *axis : axes())
        series->attachAxis(axis);
    m_lines.insert(series, line);
    connect(series, &QXYSeries::hovered, this, [this, series](const QPointF &at, bool state) {
        Q_EMIT pointHovered(state ? pointText(series, at) : QString());
    });
    return series;
}

void DayChart::setTimeAxis()
{
    // Labels at every third hour of the clock, placed by real time, so a day when the
    // clocks change keeps its length and names no hour twice.
    auto *axis = new QCategoryAxis;
    axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    axis->setRange(0, m_rows.dayMinutes);
    // A label stands at the end of its category, so the first category runs from -1 to 0 to put
    // "00:00" at the start of the day.
    axis->setStartValue(-1);
    const std::int64_t begin = history::dayStart(m_rows.date);
    axis->append(QStringLiteral("00:00"), 0);
    for (int hour = 3; hour < 24; hour += 3) {
        const QDateTime at(m_rows.date, QTime(hour, 0));
        if (!at.isValid() || at.time() != QTime(hour, 0))
            continue; // the clock skips it that day
        // Minutes really elapsed since the day began: where the clocks go from 02:00 to 03:00,
        // "03:00" stands at 120 instead of 180.
        axis->append(
            at.toString(QStringLiteral("HH:mm")), double(at.toSecsSinceEpoch() - begin) / 60.0);
    }
    axis->append(QStringLiteral("24:00"), m_rows.dayMinutes);
    axis->setTitleText(QStringLiteral("Time of day"));
    axis->setGridLineVisible(true);
    addAxis(axis, Qt::AlignBottom);
}

void DayChart::setValueAxis(const QString &title)
{
    auto *axis = new QValueAxis;
    // The axis starts at zero unless a value lies below it, and is at least one unit high when
    // there are no values or only zeros. Values from 12 to 47 give 0 to 47, which is then widened
    // to round numbers.
    const qint64 low = std::min<qint64>(0, m_minValue);
    const qint64 high = std::max<qint64>(m_maxValue, low + 1);
    axis->setRange(double(low), double(high));
    axis->applyNiceNumbers();
    axis->setLabelFormat(QStringLiteral("%i"));
    axis->setTitleText(title);
    addAxis(axis, Qt::AlignLeft);
}

QString DayChart::pointText(const QXYSeries *series, const QPointF &at) const
{
    const auto found = m_lines.constFind(series);
    // The rows are looked up by point position, so the two lists must be equally long; the check
    // also ensures that there is at least one point.
    if (found == m_lines.constEnd() || found->rows.isEmpty()
        || series->count() != found->rows.size())
        return {};
    const QList<QPointF> points = series->points();
    // The point nearest to `at` along the time axis.
    const auto after = std::lower_bound(points.cbegin(), points.cend(), at.x(),
        [](const QPointF &point, double x) { return point.x() < x; });
    qsizetype index = after - points.cbegin();
    // Past the last point the last one is taken. Between points at 60 and 120, 80 goes to 60,
    // while 90, halfway, goes to 120.
    if (index == points.size()
        || (index > 0 && at.x() - points.at(index - 1).x() < after->x() - at.x()))
        --index;
    const Row &row = m_rows.rows.at(found->rows.at(index));
    const std::optional<std::int64_t> value = row.values.value(found->valueColumn);
    const QDateTime start = found->compare ? row.compareStart : row.start;
    if (!value || !start.isValid())
        return {};
    QString time = row.label;
    // An interval longer than a minute also names its end: 3600 seconds from 14:00 add "to 15:00".
    // The end is reckoned in elapsed seconds, so it stays right when the clocks change.
    if (m_captions.intervalSeconds > 60)
        time += QStringLiteral(" to %1").arg(
            history::withOffset(start.toSecsSinceEpoch() + m_captions.intervalSeconds)
                .toString(QStringLiteral("HH:mm")));
    const history::Series &shown = m_rows.series.at(found->valueColumn % m_rows.series.size());
    return QStringLiteral("%1, %2, %3: %4")
        .arg(shown.caption, found->compare ? m_captions.compareName : m_captions.dayName, time)
        .arg(*value);
}

} // namespace historywindow
