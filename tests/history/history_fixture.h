#pragma once

#include "config_store/model.h"
#include "history/reading.h"
#include "history/store.h"
#include "main_window/zone_totals.h"
#include "support/model_builders.h"
#include "support/time_zone.h"

#include <QDate>
#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTime>
#include <QVariant>
#include <initializer_list>
#include <unistd.h>
#include <utility>

#include <gtest/gtest.h>

namespace historytest {

using ::ScopedTimeZone;

// Runs as an ordinary user while it lives when the tests run as root, who may write
// anywhere: only so does a read-only folder refuse a write. Only the effective user
// changes, so it can be undone.
class AsOrdinaryUser
{
public:
    AsOrdinaryUser()
        : m_switched(geteuid() == 0)
    {
        if (m_switched && seteuid(65534) != 0)
            m_switched = false;
    }
    ~AsOrdinaryUser()
    {
        if (m_switched && seteuid(0) != 0)
            ADD_FAILURE() << "could not become root again";
    }
    AsOrdinaryUser(const AsOrdinaryUser &) = delete;
    AsOrdinaryUser &operator=(const AsOrdinaryUser &) = delete;

    // False when the tests run as root and the switch failed.
    bool ok() const { return m_switched || geteuid() != 0; }

private:
    bool m_switched;
};

// A moment of local time, as stored.
inline qint64 at(const QDate &day, int hour, int minute, int second = 0)
{
    return QDateTime(day, QTime(hour, minute, second)).toSecsSinceEpoch();
}

inline void addZone(Model &m, std::int16_t id, const char *name, const char *type,
    std::initializer_list<std::pair<std::int16_t, const char *>> plus,
    std::initializer_list<std::pair<std::int16_t, const char *>> minus = {})
{
    const int z = ++m.ZoneCount;
    ZoneRecord &zone = m.Zones[std::size_t(z)];
    zone.ID = id;
    zone.Name = QString::fromLatin1(name);
    zone.CType = QString::fromLatin1(type);
    for (const auto &[unit, letter] : plus) {
        const int j = ++zone.PlusUnit[0];
        zone.PlusUnit[std::size_t(j)] = unit;
        zone.PlusChannel[std::size_t(j)] = QString::fromLatin1(letter);
    }
    for (const auto &[unit, letter] : minus) {
        const int j = ++zone.MinusUnit[0];
        zone.MinusUnit[std::size_t(j)] = unit;
        zone.MinusChannel[std::size_t(j)] = QString::fromLatin1(letter);
    }
}

// A small site as the counts display leaves the model after a query:
//   units  1 "Entrance" (bus 1, address 1: in on A, out on B),
//          2 "Side door" (bus 1, address 2: in on A, out on B),
//          3 "Cafe" (bus 2, address 1, omni-directional, channel A only);
//   zones 10 "Inside" (entrances in minus out), 20 "Entries" (both A channels),
//         30 "Cafe last minute" (last-minute type).
struct Site
{
    Site()
    {
        ResetUnits(model);
        model.Units[1] = testmodel::unit(1, "Entrance", 1, 1, 0, 1, 2);
        model.Units[2] = testmodel::unit(2, "Side door", 1, 2, 0, 1, 2);
        model.Units[3] = testmodel::unit(3, "Cafe", 2, 1, 1, 1, 0);
        model.UnitCount = 3;
        addZone(model, 10, "Inside", "0", { { 1, "A" }, { 2, "A" } }, { { 1, "B" }, { 2, "B" } });
        addZone(model, 20, "Entries", "0", { { 1, "A" }, { 2, "A" } });
        addZone(model, 30, "Cafe last minute", "1", { { 3, "A" } });
    }

    // Unit row `row` shows day totals `a` and `b` (last minute: growth since `last`).
    void counts(int row, std::int32_t a, std::int32_t b = 0)
    {
        UnitRecord &unit = model.Units[std::size_t(row)];
        unit.LastA = a - unit.CountA;
        unit.LastB = b - unit.CountB;
        unit.CountA = a;
        unit.CountB = b;
        CountRecord &record
            = (unit.Highway == 1 ? model.CountsHW1 : model.CountsHW2)[std::size_t(unit.Address)];
        record.Counter1 = a;
        record.Counter2 = b;
    }

    history::Reading reading(std::int64_t takenAt,
        history::QueryKind kind = history::QueryKind::Tick, std::array<bool, 2> buses = { true, true })
    {
        return history::takeReading(model, kind, takenAt, buses,
            [this](int zone) { return QString::number(ZoneTotal(model, zone)); });
    }

    Model model;
};

// The rows of a query on `store`'s connection, each as its values.
inline QList<QVariantList> rows(history::Store &store, const QString &sql)
{
    QList<QVariantList> result;
    QSqlQuery query(store.database());
    if (!query.exec(sql)) {
        ADD_FAILURE() << sql.toStdString() << ": " << query.lastError().text().toStdString();
        return result;
    }
    while (query.next()) {
        QVariantList row;
        // A NULL reads as a plain empty value, whatever the column's type.
        for (int i = 0; i < query.record().count(); ++i)
            row << (query.isNull(i) ? QVariant() : query.value(i));
        result << row;
    }
    return result;
}

inline qint64 count(history::Store &store, const QString &table)
{
    const QList<QVariantList> r = rows(store, QStringLiteral("SELECT COUNT(*) FROM ") + table);
    return r.isEmpty() ? -1 : r.first().first().toLongLong();
}

} // namespace historytest
