/*
 * Converts between the lines of a limits file and LocationLimits, and reads, replaces and prunes
 * that file in a location's folder. parseLimitsLines gathers a section at a time and judges a zone
 * only once its section ends, while a Skipped collects what was left out. limitsLines writes the
 * accepted keys back, with the zone names taken from the model. Reading turns a Failure into the
 * problem text; writing lets it through to the caller.
 */
#include "limits/limits_file.h"

#include "config_store/config_lines.h"
#include "config_store/model.h"
#include "platform/failure.h"
#include "platform/files.h"

#include <QSet>
#include <limits>

namespace limits {

namespace {

constexpr std::int64_t kMaxLevel = std::numeric_limits<std::int32_t>::max();

// Both bounds are included. toLongLong gives 0 for text that is no number or overflows, so `ok` is
// what tells such text from a real 0.
std::optional<std::int64_t> wholeNumber(const QString &text, std::int64_t low, std::int64_t high)
{
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok);
    if (!ok || value < low || value > high)
        return std::nullopt;
    return value;
}

// Collects what was skipped: the first line in words, then only how many more.
class Skipped
{
public:
    void add(const ConfigLine &line, const QString &why)
    {
        // The count rises on every call but only the first writes the text, so later lines change
        // just the number that text() adds.
        if (m_count++ == 0)
            m_first = QStringLiteral("%1: line %2 skipped (%3)")
                          .arg(kLimitsFile)
                          .arg(line.number)
                          .arg(why);
    }
    void addZone(int id, const QString &why)
    {
        if (m_count++ == 0)
            m_first = QStringLiteral("%1: the limits of zone %2 skipped (%3)")
                          .arg(kLimitsFile)
                          .arg(id)
                          .arg(why);
    }
    void addZoneWithoutId()
    {
        if (m_count++ == 0)
            m_first = QStringLiteral("%1: a zone without an ID skipped").arg(kLimitsFile);
    }
    QString text() const
    {
        if (m_count <= 1)
            return m_first;
        // The first one is told in words, so three skipped give "and 2 more".
        return QStringLiteral("%1, and %2 more").arg(m_first).arg(m_count - 1);
    }

private:
    int m_count = 0;
    QString m_first;
};

} // namespace

LimitsRead parseLimitsLines(const QStringList &lines)
{
    LimitsRead read;
    Skipped skipped;
    enum class Section
    {
        None,
        Location,
        Zone
    } section
        = Section::None;

    std::optional<int> zoneId;
    ZoneLevels zone;
    // Set by each known key of a zone, even one with a refused value, so that a [Zone] with
    // nothing in it is passed over without a word.
    bool zoneHadLine = false;
    // Judges the gathered zone and clears it for the next one. The keys may come in any order, so
    // the levels can be checked against each other only here. A contradiction drops the whole
    // zone, not just one level; a later section with the same ID and usable levels replaces the
    // earlier one.
    const auto endZone = [&] {
        if (section == Section::Zone) {
            if (!zoneId) {
                if (zoneHadLine)
                    skipped.addZoneWithoutId();
            } else if (const QString problem = levelsProblem(zone); !problem.isEmpty()) {
                skipped.addZone(*zoneId, problem);
            } else if (zone.any()) {
                read.limits.zones.insert(*zoneId, zone);
            }
        }
        zoneId.reset();
        zone = {};
        zoneHadLine = false;
    };

    ConfigLineReader reader(lines);
    ConfigLine line;
    while (reader.next(line)) {
        switch (line.kind) {
        case ConfigLine::Kind::Header:
            if (!line.raw.trimmed().isEmpty() && !line.hasHeader(u"[SITEPLAN ZONE LIMITS]"))
                skipped.add(line, QStringLiteral("not the file's heading"));
            break;
        case ConfigLine::Kind::Section:
            endZone();
            if (line.isSection(u"[LOCATION]")) {
                section = Section::Location;
            } else if (line.isSection(u"[ZONE]")) {
                section = Section::Zone;
            } else {
                // Keys below an unknown section match none of the known cases, so each of them
                // counts as skipped too.
                section = Section::None;
                skipped.add(line, QStringLiteral("unknown section"));
            }
            break;
        case ConfigLine::Kind::KeyValue: {
            const QString &key = line.key;
            // A refused number is noted and comes back empty; the callers then assign nothing,
            // which leaves the default or an earlier value standing.
            const auto number = [&](std::int64_t low, std::int64_t high) {
                std::optional<std::int64_t> value = wholeNumber(line.value, low, high);
                if (!value)
                    skipped.add(line,
                        QStringLiteral("%1 must be a whole number from %2 to %3")
                            .arg(key)
                            .arg(low)
                            .arg(high));
                return value;
            };
            if (section == Section::Location && key == u"HOLDSECONDS") {
                if (const auto value = number(0, LocationLimits::kMaxHold))
                    read.limits.holdSeconds = int(*value);
            } else if (section == Section::Location && key == u"CHECKEVERYSECONDS") {
                if (const auto value
                    = number(LocationLimits::kMinCheckEvery, LocationLimits::kMaxCheckEvery))
                    read.limits.checkEverySeconds = int(*value);
            } else if (section == Section::Zone && key == u"ID") {
                zoneHadLine = true;
                // IDs start at 1 because 0 marks a row without a zone, as dropRemovedZones takes
                // it.
                if (const auto value = number(1, std::numeric_limits<std::int16_t>::max()))
                    zoneId = int(*value);
            } else if (section == Section::Zone && key == u"NAME") {
                // The name is not stored, since limitsLines takes it from the model; the line only
                // shows that the section is not empty.
                zoneHadLine = true;
            } else if (section == Section::Zone
                && (key == u"WARNAT" || key == u"FULLAT" || key == u"RESUMEAT")) {
                zoneHadLine = true;
                // Leaves the switch before number() could refuse the empty text and count the line
                // as skipped.
                if (line.value.isEmpty())
                    break; // a level left empty is no level
                // The nested conditional picks which of the three levels receives the value.
                if (const auto value = number(0, kMaxLevel))
                    (key == u"WARNAT"          ? zone.warnAt
                            : key == u"FULLAT" ? zone.fullAt
                                               : zone.resumeAt)
                        = *value;
            } else {
                skipped.add(line, QStringLiteral("unknown key %1").arg(key));
            }
            break;
        }
        case ConfigLine::Kind::Malformed:
            skipped.add(line, QStringLiteral("not a key and a value"));
            break;
        case ConfigLine::Kind::Ignored:
            break;
        }
    }
    // No section line follows the last section, so without this call the last zone of the file
    // would be lost.
    endZone();
    read.problem = skipped.text();
    return read;
}

QStringList limitsLines(const LocationLimits &limits, const Model &model)
{
    QStringList lines { QStringLiteral("[Siteplan zone limits]"), QString(),
        QStringLiteral("[Location]"), QStringLiteral("HoldSeconds=%1").arg(limits.holdSeconds),
        QStringLiteral("CheckEverySeconds=%1").arg(limits.checkEverySeconds) };
    // Rows count from 1, so the last index is kZoneRows - 1; the clamp keeps the loop within that,
    // and a negative count gives no rows.
    const int zoneRows = std::clamp(int(model.ZoneCount), 0, kZoneRows - 1);
    for (auto it = limits.zones.cbegin(); it != limits.zones.cend(); ++it) {
        // A zone without levels gets no section; parsing would not keep it either.
        if (!it->any())
            continue;
        lines << QString() << QStringLiteral("[Zone]") << QStringLiteral("ID=%1").arg(it.key());
        // The first row with the ID supplies the name. When no row has it, the section is written
        // without a name, which parsing does not need.
        for (int row = 1; row <= zoneRows; ++row) {
            const ZoneRecord &zone = model.Zones[std::size_t(row)];
            if (zone.ID == it.key()) {
                // A "{" would open a remark and "[" or "]" make a section line.
                QString name = zone.Name;
                name.remove(QLatin1Char('{')).remove(QLatin1Char('[')).remove(QLatin1Char(']'));
                lines << QStringLiteral("Name=") + name;
                break;
            }
        }
        // A level that is not set gets no line, so reading the file again leaves it unset.
        const auto level = [&lines](const char *key, const std::optional<std::int64_t> &value) {
            if (value)
                lines << QStringLiteral("%1=%2").arg(QLatin1String(key)).arg(*value);
        };
        level("WarnAt", it->warnAt);
        level("FullAt", it->fullAt);
        level("ResumeAt", it->resumeAt);
    }
    return lines;
}

LimitsRead readLimits(const QString &folder)
{
    if (folder.isEmpty())
        return {};
    // A folder without the file is an ordinary case: it gives the default limits and no problem.
    const std::optional<QString> path = files::findEntry(folder, kLimitsFile);
    if (!path)
        return {};
    try {
        // A Failure while reading ends up in `problem` beside default limits, so callers must look
        // there to tell an unreadable file from a missing one.
        return parseLimitsLines(files::readLines(*path));
    } catch (const Failure &failure) {
        LimitsRead read;
        read.problem = failure.description();
        return read;
    }
}

void writeLimits(const QString &folder, const LocationLimits &limits, const Model &model)
{
    // Unlike readLimits, which answers an empty folder with defaults, this throws, so the caller
    // learns that the limits were not stored.
    if (folder.isEmpty())
        throw Failure(
            QStringLiteral("%1 cannot be written: the location has no folder").arg(kLimitsFile));
    files::replaceWithBackup(folder, kLimitsFile, kLimitsBackup, limitsLines(limits, model));
}

bool dropRemovedZones(const QString &folder, const Model &model)
{
    // A file that is missing or cannot be read yields no zones here, so nothing is dropped and
    // nothing is written.
    LimitsRead read = readLimits(folder);
    QSet<int> ids;
    const int zoneRows = std::clamp(int(model.ZoneCount), 0, kZoneRows - 1);
    for (int row = 1; row <= zoneRows; ++row) {
        if (model.Zones[std::size_t(row)].ID != 0)
            ids.insert(model.Zones[std::size_t(row)].ID);
    }
    bool dropped = false;
    // erase() returns the entry after the removed one, so the iterator is advanced by hand only
    // when a zone stays.
    for (auto it = read.limits.zones.begin(); it != read.limits.zones.end();) {
        if (ids.contains(it.key())) {
            ++it;
        } else {
            it = read.limits.zones.erase(it);
            dropped = true;
        }
    }
    if (dropped)
        writeLimits(folder, read.limits, model);
    return dropped;
}

} // namespace limits
