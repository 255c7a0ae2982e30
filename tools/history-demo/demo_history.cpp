#include "demo_history.h"

#include "history/local_time.h"
#include "history/reading.h"
#include "history/writer.h"
#include "limits/limits_monitor.h"
#include "main_window/counts_display.h"
#include "main_window/zone_totals.h"
#include "platform/failure.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace demohistory {

namespace {

struct Hours
{
    QTime open;
    QTime close;
};

Hours openingHours(const QDate &day)
{
    if (day.dayOfWeek() == Qt::Sunday)
        return { QTime(11, 0), QTime(17, 0) };
    return { QTime(9, 0), QTime(18, 0) };
}

// Busier towards the weekend, quiet on Sunday.
double dayFactor(const QDate &day)
{
    static const double factors[] = { 0.8, 0.9, 1.0, 1.0, 1.15, 1.3, 0.3 }; // Monday first
    return factors[std::clamp(day.dayOfWeek(), 1, 7) - 1];
}

// Share of those inside who leave in a minute: a stay of some forty minutes, and a
// hurry in the last half hour.
constexpr double kLeavingPerMinute = 1.0 / 40;
constexpr double kLeavingBeforeClosing = 0.2;
constexpr int kClosingHurryMinutes = 30;

// What one unit has counted today.
struct UnitState
{
    int row = 0;
    double weight = 1;
    std::int32_t in = 0; // day total of the counter channel A shows
    std::int32_t out = 0; // day total of the counter channel B shows
    std::int32_t inside = 0; // came in by it and not yet left
};

void setCounter(CountRecord &record, int counter, std::int32_t value)
{
    switch (counter) {
    case 1:
        record.Counter1 = value;
        break;
    case 2:
        record.Counter2 = value;
        break;
    case 3:
        record.Counter3 = value;
        break;
    case 4:
        record.Counter4 = value;
        break;
    default:
        break; // a channel without a counter counts nothing
    }
}

CountRecord &countsOf(Model &model, const UnitRecord &unit)
{
    return (unit.Highway == 1 ? model.CountsHW1 : model.CountsHW2)[std::size_t(unit.Address)];
}

} // namespace

bool isOpen(const QDate &day, const QTime &time)
{
    const Hours hours = openingHours(day);
    return time >= hours.open && time < hours.close;
}

double arrivalsPerMinute(const QDate &day, const QTime &time)
{
    if (!isOpen(day, time))
        return 0;
    const Hours hours = openingHours(day);
    const int sinceOpening = hours.open.secsTo(time) / 60;
    const int untilClosing = time.secsTo(hours.close) / 60;
    double shape = 1.0;
    if (sinceOpening < 60)
        shape = 0.6;
    else if (untilClosing <= 60)
        shape = 0.5;
    else if (time >= QTime(12, 0) && time < QTime(13, 30))
        shape = 2.2; // lunch
    else if (time >= QTime(16, 0))
        shape = 1.3;
    return 1.5 * shape * dayFactor(day);
}

FillResult fill(Model &model, const QString &locationFolder, const QDate &first,
    const QDateTime &until, std::uint32_t seed, int step, const limits::LocationLimits &limits)
{
    FillResult result;
    std::mt19937 random(seed);

    std::vector<UnitState> units;
    for (int row = 1; row <= std::min(int(model.UnitCount), kUnitRows - 1); ++row) {
        const UnitRecord &unit = model.Units[std::size_t(row)];
        if (unit.ID == 0 || (unit.Highway != 1 && unit.Highway != 2) || unit.Address < 1
            || unit.Address >= kCountRows)
            continue;
        // Some doors are busier than others; the same unit is always as busy.
        units.push_back({ row, 0.5 + double((unit.ID * 7919) % 100) / 100.0 });
    }

    history::Writer writer(ZoneTotal, history::Settings());
    writer.store().setDurability(history::Store::Durability::WhenTheSystemWrites);
    const auto shown = [&model](int zone) {
        try {
            return QString::number(ZoneTotal(model, zone));
        } catch (const Failure &) {
            return QString(); // a zone whose total fails shows no number
        }
    };

    limits::Monitor monitor; // the window's own rule, so the history holds what it would show
    monitor.reset(limits);
    QDate today;
    std::int32_t link = 0; // TX and RX: the logger answered every read
    const std::int64_t end = until.toSecsSinceEpoch();
    for (std::int64_t at = history::dayStart(first); at <= end; at += std::max(step, 1)) {
        const QDateTime local = QDateTime::fromSecsSinceEpoch(at);
        if (local.date() != today) {
            // The logger's day totals start again at midnight.
            today = local.date();
            for (UnitState &state : units)
                state.in = state.out = state.inside = 0;
        }
        const QTime time = local.time();
        const bool open = isOpen(today, time);
        const int untilClosing = time.secsTo(openingHours(today).close) / 60;
        const double leavingPerMinute = !open ? 1.0
            : untilClosing <= kClosingHurryMinutes ? kLeavingBeforeClosing
                                                   : kLeavingPerMinute;
        // A longer step counts what its minutes would have.
        const double minutes = std::max(step, 1) / 60.0;
        const double leaving = 1.0 - std::pow(1.0 - leavingPerMinute, minutes);
        ++link;
        for (UnitState &state : units) {
            UnitRecord &unit = model.Units[std::size_t(state.row)];
            const double expected = arrivalsPerMinute(today, time) * state.weight * minutes;
            const int in = expected > 0 ? std::poisson_distribution<int>(expected)(random) : 0;
            const int out = state.inside > 0
                ? std::binomial_distribution<int>(state.inside, leaving)(random)
                : 0;
            state.inside += in - out;
            // An omni-directional unit counts every pass on its one channel; a "div 2"
            // one counts each visitor twice (in and out) and shows half.
            state.in += unit.SensorType == 2 ? 2 * in : in;
            state.out += out;

            CountRecord &record = countsOf(model, unit);
            record.Previous1 = record.Counter1;
            record.Previous2 = record.Counter2;
            record.Previous3 = record.Counter3;
            record.Previous4 = record.Counter4;
            setCounter(record, unit.ChannelA, state.in);
            if (unit.SensorType == 0 && unit.ChannelB != unit.ChannelA)
                setCounter(record, unit.ChannelB, state.out);
            record.TX = record.RX = link;
        }
        try {
            for (const UnitState &state : units) {
                MarkerFace face;
                ShowUnitCounts(model, state.row, true, face);
            }
        } catch (const Failure &failure) {
            result.error = failure.description();
            return result;
        }
        const history::QueryKind kind
            = result.readings == 0 ? history::QueryKind::StartUp : history::QueryKind::Tick;
        const history::Reading reading
            = history::takeReading(model, kind, at, { true, true }, shown);
        writer.write(locationFolder, reading);
        QVector<limits::ZoneSeen> seen;
        for (const history::ZoneReading &zone : reading.zones) {
            limits::ZoneSeen z { zone.row, zone.id, zone.name, {} };
            z.report.total = zone.total;
            z.report.lastMinute = zone.type.trimmed() != QLatin1String("0");
            seen << z;
        }
        // Every reading is a tick that reached the logger on both buses.
        const QVector<limits::StateChange> changes
            = monitor.check(seen, QDateTime::fromSecsSinceEpoch(at, Qt::UTC), true, true);
        if (!changes.isEmpty())
            writer.writeStateChanges(locationFolder, changes);
        if (!writer.statusText().isEmpty()) {
            result.error = writer.statusText();
            return result;
        }
        ++result.readings;
    }
    writer.close();
    return result;
}

} // namespace demohistory
