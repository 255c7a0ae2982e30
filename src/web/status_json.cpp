/*
 * Turns a Snapshot into JSON text: statusJson serialises the object statusObject builds, which
 * takes each zone and unit through a helper of its own. The functions keep no state and read only
 * their arguments. A total, level, state or reading time the snapshot lacks is written as null
 * with its key in place, so a reader finds the same fields every time.
 */
#include "web/status_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include <cstdlib>

namespace web {

namespace {

// Null tells a missing number from a real 0. The cast is needed where std::int64_t is long and
// qint64 is long long, as on 64-bit Linux: QJsonValue has no constructor for long, and the call
// would be ambiguous.
QJsonValue number(const std::optional<std::int64_t> &value)
{
    return value ? QJsonValue(qint64(*value)) : QJsonValue(QJsonValue::Null);
}

QJsonObject zoneObject(const ZoneView &zone)
{
    QJsonObject levels;
    levels.insert(QStringLiteral("warnAt"), number(zone.levels.warnAt));
    levels.insert(QStringLiteral("fullAt"), number(zone.levels.fullAt));
    levels.insert(QStringLiteral("resumeAt"), number(zone.levels.resumeAt));
    QJsonObject object;
    object.insert(QStringLiteral("id"), zone.id);
    object.insert(QStringLiteral("name"), zone.name);
    object.insert(QStringLiteral("total"), number(zone.total));
    object.insert(QStringLiteral("type"),
        zone.lastMinute ? QStringLiteral("last minute") : QStringLiteral("day totals"));
    object.insert(QStringLiteral("state"),
        zone.state ? QJsonValue(limits::stateWord(*zone.state)) : QJsonValue(QJsonValue::Null));
    object.insert(QStringLiteral("levels"), levels);
    return object;
}

QJsonObject unitObject(const UnitView &unit)
{
    QJsonObject object;
    object.insert(QStringLiteral("id"), unit.id);
    object.insert(QStringLiteral("name"), unit.name);
    object.insert(QStringLiteral("bus"), unit.bus);
    object.insert(QStringLiteral("address"), unit.address);
    object.insert(QStringLiteral("a"), unit.a);
    object.insert(QStringLiteral("b"), unit.b);
    object.insert(QStringLiteral("stale"), unit.stale);
    return object;
}

} // namespace

QString isoWithOffset(const QDateTime &at)
{
    // In seconds, negative west of Greenwich. The sign is written apart and the digits come from
    // the absolute value: -12600 gives 210 minutes and so "-03:30", where signed parts would each
    // bring a minus of their own.
    const int offset = at.offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    return at.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"))
        + QStringLiteral("%1%2:%3")
              .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
              .arg(minutes / 60, 2, 10, QLatin1Char('0'))
              .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QJsonObject statusObject(const Snapshot &snapshot)
{
    QJsonArray zones;
    for (const ZoneView &zone : snapshot.zones)
        zones.append(zoneObject(zone));
    QJsonArray units;
    for (const UnitView &unit : snapshot.units)
        units.append(unitObject(unit));
    QJsonObject object;
    object.insert(QStringLiteral("version"), 1);
    object.insert(QStringLiteral("location"), snapshot.location);
    // An invalid time has an empty toString, so without this test the field would hold a bare
    // offset instead of null.
    object.insert(QStringLiteral("lastReading"),
        snapshot.lastReading.isValid() ? QJsonValue(isoWithOffset(snapshot.lastReading))
                                       : QJsonValue(QJsonValue::Null));
    object.insert(QStringLiteral("loggerAnswered"), snapshot.loggerAnswered);
    object.insert(QStringLiteral("firmware"), snapshot.firmware);
    object.insert(QStringLiteral("checkEverySeconds"), snapshot.checkEverySeconds);
    object.insert(QStringLiteral("zones"), zones);
    object.insert(QStringLiteral("units"), units);
    return object;
}

QByteArray statusJson(const Snapshot &snapshot)
{
    return QJsonDocument(statusObject(snapshot)).toJson(QJsonDocument::Compact);
}

} // namespace web
