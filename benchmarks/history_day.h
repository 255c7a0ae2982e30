#pragma once

// A full-size site (128 units on two buses, 25 zones) and a day of its readings, one a
// minute, written into a location's history as the recorder writes them: people come
// from 08:00, most at lunch, and are gone by 20:00.
#include "config_store/model.h"
#include "history/reading.h"
#include "history/writer.h"
#include "main_window/zone_totals.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <algorithm>
#include <cmath>
#include <random>

namespace benchhistory {

constexpr int kUnits = 128;
constexpr int kZones = 25;

// Unit i (1..128) sits on bus 1 (1..64) or 2, in on channel A and out on B. Zone z
// holds five units: every fifth zone counts their entries, the others the people
// inside (in minus out).
inline Model fullSite()
{
    Model model;
    ResetUnits(model);
    for (int i = 1; i <= kUnits; ++i) {
        UnitRecord &unit = model.Units[std::size_t(i)];
        unit.ID = std::int16_t(i);
        unit.Name = QStringLiteral("Unit %1").arg(i);
        unit.Highway = std::uint8_t(i <= 64 ? 1 : 2);
        unit.Address = std::uint8_t((i - 1) % 64 + 1);
        unit.ChannelA = 1;
        unit.ChannelB = 2;
        unit.Cor1 = 100;
        unit.Cor2 = 100;
    }
    model.UnitCount = kUnits;
    for (int z = 1; z <= kZones; ++z) {
        ZoneRecord &zone = model.Zones[std::size_t(z)];
        zone.ID = std::int16_t(z);
        const bool entries = z % 5 == 0;
        zone.Name
            = entries ? QStringLiteral("Entries %1").arg(z / 5) : QStringLiteral("Area %1").arg(z);
        zone.CType = QStringLiteral("0");
        for (int j = 1; j <= 5; ++j) {
            const auto unit = std::int16_t((z - 1) * 5 + j);
            zone.PlusUnit[0] = std::int16_t(j);
            zone.PlusUnit[std::size_t(j)] = unit;
            zone.PlusChannel[std::size_t(j)] = QStringLiteral("A");
            if (!entries) {
                zone.MinusUnit[0] = std::int16_t(j);
                zone.MinusUnit[std::size_t(j)] = unit;
                zone.MinusChannel[std::size_t(j)] = QStringLiteral("B");
            }
        }
    }
    model.ZoneCount = kZones;
    return model;
}

// People passing one unit in a minute of the day: none at night, a morning rise, a
// lunch peak, a quieter afternoon.
inline double arrivals(int minute, double scale)
{
    if (minute < 8 * 60 || minute >= 19 * 60)
        return 0;
    const double hour = minute / 60.0;
    return scale
        * (0.8 + 2.5 * std::exp(-std::pow((hour - 12.5) / 1.0, 2))
            + 0.8 * std::exp(-std::pow((hour - 16) / 1.5, 2)));
}

// Writes the readings of `day` (one at 20 s past every minute) into the history in
// `folder`. Busier or quieter days come from `scale`; `seed` varies the counts.
inline void writeDay(
    history::Writer &writer, const QString &folder, const QDate &day, double scale, unsigned seed)
{
    Model model = fullSite();
    std::mt19937 random(seed);
    std::array<std::int32_t, kUnits + 1> in {}, out {};
    const qint64 midnight = QDateTime(day, QTime(0, 0)).toSecsSinceEpoch();
    for (int minute = 0; minute < 24 * 60; ++minute) {
        for (int i = 1; i <= kUnits; ++i) {
            const double variety = 0.5 + double(i % 7) / 6.0;
            std::poisson_distribution<int> coming(arrivals(minute, scale) * variety);
            std::poisson_distribution<int> going(arrivals(minute - 45, scale) * variety);
            in[std::size_t(i)] += coming(random);
            out[std::size_t(i)] = std::min(in[std::size_t(i)], out[std::size_t(i)] + going(random));
            if (minute >= 20 * 60)
                out[std::size_t(i)] = in[std::size_t(i)]; // closing: everyone leaves
            UnitRecord &unit = model.Units[std::size_t(i)];
            unit.LastA = in[std::size_t(i)] - unit.CountA;
            unit.LastB = out[std::size_t(i)] - unit.CountB;
            unit.CountA = in[std::size_t(i)];
            unit.CountB = out[std::size_t(i)];
            CountRecord &record = (unit.Highway == 1 ? model.CountsHW1
                                                     : model.CountsHW2)[std::size_t(unit.Address)];
            record.Counter1 = in[std::size_t(i)];
            record.Counter2 = out[std::size_t(i)];
            record.RX = minute;
        }
        const history::Reading reading = history::takeReading(model, history::QueryKind::Tick,
            midnight + minute * 60 + 20, { true, true },
            [&model](int zone) { return QString::number(ZoneTotal(model, zone)); });
        writer.write(folder, reading);
    }
}

} // namespace benchhistory
