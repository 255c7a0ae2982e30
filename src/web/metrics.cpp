/*
 * Turns one snapshot into metrics text, appended family by family to a single buffer.
 * metricsText() announces each family through Writer, then adds its samples, with label helpers
 * supplying the zone or unit part after the shared location label. Names from the snapshot pass
 * through labelValue() before they go between quotes, and optional figures that are absent yield
 * no sample rather than a zero.
 */
#include "web/metrics.h"

#include <array>

namespace web {

namespace {

// Holds the growing text and the location label, which is escaped once and reused on each sample.
// family() must come before the samples of its name, as the format wants a metric's lines
// together.
class Writer
{
public:
    explicit Writer(const Snapshot &snapshot)
        : m_location("location=\"" + labelValue(snapshot.location) + '"')
    { }

    void family(const char *name, const char *type, const char *help)
    {
        m_text
            += QByteArray("# HELP ") + name + ' ' + help + "\n# TYPE " + name + ' ' + type + '\n';
    }

    // `labels` is either empty or starts with a comma, because it is pasted straight after the
    // location label.
    void sample(const char *name, const QByteArray &labels, const QByteArray &value)
    {
        m_text += QByteArray(name) + '{' + m_location + labels + "} " + value + '\n';
    }

    QByteArray text() const { return m_text; }

private:
    QByteArray m_location;
    QByteArray m_text;
};

QByteArray zoneLabels(const ZoneView &zone)
{
    return ",zone_id=\"" + QByteArray::number(zone.id) + "\",zone=\"" + labelValue(zone.name) + '"';
}

QByteArray unitLabels(const UnitView &unit)
{
    return ",unit_id=\"" + QByteArray::number(unit.id) + "\",unit=\"" + labelValue(unit.name) + '"';
}

// Fixed notation with three decimals keeps milliseconds: 1.5 becomes "1.500".
QByteArray seconds(double value)
{
    return QByteArray::number(value, 'f', 3);
}

} // namespace

QByteArray labelValue(const QString &text)
{
    QByteArray out;
    const QByteArray utf8 = text.toUtf8();
    out.reserve(utf8.size());
    // Going byte by byte works because the bytes of a multi-byte UTF-8 character never equal an
    // ASCII backslash, quote or line feed.
    for (const char c : utf8) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '"')
            out += "\\\"";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

QByteArray metricsText(const Snapshot &snapshot, const QDateTime &now)
{
    Writer w(snapshot);
    w.family("siteplan_logger_up", "gauge", "1 when the last query reached the logger, else 0.");
    w.sample("siteplan_logger_up", {}, snapshot.loggerAnswered ? "1" : "0");
    if (snapshot.lastReading.isValid()) {
        w.family("siteplan_last_reading_age_seconds", "gauge",
            "Seconds since the last query that reached the logger.");
        // A reading stamped later than `now` counts as age 0; one 2500 ms old gives "2.500".
        w.sample("siteplan_last_reading_age_seconds", {},
            seconds(std::max<qint64>(0, snapshot.lastReading.msecsTo(now)) / 1000.0));
    }
    w.family("siteplan_failed_queries_total", "counter",
        "Queries that did not reach the logger since the monitor started.");
    w.sample(
        "siteplan_failed_queries_total", {}, QByteArray::number(qint64(snapshot.failedQueries)));
    if (snapshot.lastQuerySeconds) {
        w.family("siteplan_last_query_duration_seconds", "gauge", "How long the last query took.");
        w.sample("siteplan_last_query_duration_seconds", {}, seconds(*snapshot.lastQuerySeconds));
    }

    w.family("siteplan_zone_total", "gauge", "A zone's total as the window shows it.");
    for (const ZoneView &zone : snapshot.zones) {
        if (zone.total)
            w.sample("siteplan_zone_total",
                zoneLabels(zone) + ",type=\"" + (zone.lastMinute ? "last minute" : "day totals")
                    + '"',
                QByteArray::number(qint64(*zone.total)));
    }
    w.family("siteplan_zone_state", "gauge",
        "1 for the state a zone with levels is in, 0 for its other states.");
    constexpr std::array states { limits::ZoneState::Open, limits::ZoneState::NearlyFull,
        limits::ZoneState::Full, limits::ZoneState::NoData };
    // Zones are walked again for each family so that its lines stay together. A full zone gives 0,
    // 0, 1, 0 in the order of `states`, and a zone without a state gives no lines.
    for (const ZoneView &zone : snapshot.zones) {
        if (!zone.state)
            continue;
        for (const limits::ZoneState state : states)
            w.sample("siteplan_zone_state",
                zoneLabels(zone) + ",state=\"" + labelValue(limits::stateWord(state)) + '"',
                state == *zone.state ? "1" : "0");
    }
    w.family("siteplan_zone_level", "gauge", "A zone's Warn at, Full at and Resume at levels.");
    for (const ZoneView &zone : snapshot.zones) {
        const std::array<std::pair<const char *, std::optional<std::int64_t>>, 3> levels { {
            { "warn_at", zone.levels.warnAt },
            { "full_at", zone.levels.fullAt },
            { "resume_at", zone.levels.resumeAt },
        } };
        // Each level is optional by itself: a zone with only fullAt set gets one line.
        for (const auto &[name, level] : levels) {
            if (level)
                w.sample("siteplan_zone_level", zoneLabels(zone) + ",level=\"" + name + '"',
                    QByteArray::number(qint64(*level)));
        }
    }

    w.family("siteplan_unit_count", "gauge", "A unit channel's count as its marker shows it.");
    for (const UnitView &unit : snapshot.units) {
        const std::array<std::pair<const char *, const QString *>, 2> channels { {
            { "A", &unit.a },
            { "B", &unit.b },
        } };
        for (const auto &[channel, text] : channels) {
            bool isNumber = false;
            // The channel is display text, so text that is no whole number, an empty one included,
            // gives no sample.
            const qlonglong count = text->toLongLong(&isNumber);
            if (isNumber)
                w.sample("siteplan_unit_count", unitLabels(unit) + ",channel=\"" + channel + '"',
                    QByteArray::number(count));
        }
    }
    w.family("siteplan_unit_stale", "gauge", "1 while a unit's bus address stopped answering.");
    for (const UnitView &unit : snapshot.units)
        w.sample("siteplan_unit_stale", unitLabels(unit), unit.stale ? "1" : "0");
    return w.text();
}

} // namespace web
