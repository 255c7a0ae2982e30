/*
 * Turns each reading into a database transaction for the current location and keeps one status
 * line about how that went. Readings and zone state changes take the same path: open the folder's
 * history if it is not open, append, and on a damaged database move the file aside and append once
 * more to a new one. A reading first gets its increases, worked out against the last sample kept
 * per unit. Those samples belong to the open file, so they are dropped whenever the file changes
 * and updated only after a successful append.
 */
#include "history/writer.h"

#include "history/increase.h"
#include "history/local_time.h"
#include "platform/failure.h"

namespace history {

namespace {

// Minute readings read back to find each unit's last sample when a history opens.
constexpr int kReadingsLookedBack = 10;

} // namespace

// The named problems have fixed texts and ignore `detail`; the others show it, or "unknown
// failure" when it is empty.
QString failureText(Problem problem, const QString &detail)
{
    const QString prefix = QStringLiteral("History not recorded: ");
    switch (problem) {
    case Problem::InUse:
        return prefix + QStringLiteral("history.sqlite is in use by another program");
    case Problem::CannotWrite:
        return prefix + QStringLiteral("history.sqlite cannot be written");
    case Problem::DiskFull:
        return prefix + QStringLiteral("the disk is full");
    case Problem::Damaged:
        return prefix + QStringLiteral("history.sqlite is damaged and cannot be moved aside");
    case Problem::NewerVersion:
        return prefix + QStringLiteral("history.sqlite is from a newer program version");
    case Problem::NotHistory:
        return prefix + QStringLiteral("history.sqlite holds something else");
    case Problem::Missing:
    case Problem::Failed:
    case Problem::None:
        break;
    }
    return prefix + (detail.isEmpty() ? QStringLiteral("unknown failure") : detail);
}

Writer::Writer(ZoneRule zoneRule, Settings settings)
    : m_zoneRule(std::move(zoneRule))
    , m_settings(std::move(settings))
{
    if (!m_settings.problem.isEmpty())
        setNotice(m_settings.problem);
}

// A failure hides the notice without discarding it, so the notice shows again once a write has
// succeeded.
QString Writer::statusText() const
{
    return m_failure.isEmpty() ? m_notice : m_failure;
}

// An empty text clears the failure. The same text again leaves the serial alone, so a failure
// repeated at each reading does not count as news.
void Writer::setFailure(const QString &text)
{
    if (text == m_failure)
        return;
    m_failure = text;
    ++m_statusSerial;
}

void Writer::setNotice(const QString &text)
{
    m_notice = text;
    ++m_statusSerial;
}

// Unit IDs mean something only within one location, so the samples go with the folder. The status
// texts stay.
void Writer::close()
{
    m_store.close();
    m_folder.clear();
    m_last.clear();
}

// Returns at once when this folder's history is already open. Otherwise m_folder is set only after
// the open succeeded, so a failed attempt is made again at the next call.
bool Writer::openFor(const QString &locationFolder)
{
    if (m_store.isOpen() && m_folder == locationFolder)
        return true;
    close();
    if (!m_store.open(sqliteTarget(locationFolder))) {
        if (m_store.problem() != Problem::Damaged || !startAfresh())
            return false;
    }
    m_folder = locationFolder;
    // If the samples cannot be read the history still counts as open; the next reading then has no
    // earlier sample to compare with.
    if (const auto samples = m_store.latestUnitSamples(kReadingsLookedBack)) {
        for (const auto &[at, unit] : *samples)
            m_last.insert(unit.id, { at, unitIdentity(unit), unit.countA, unit.countB });
    }
    return true;
}

// Leaves m_folder to the callers, which set or clear it by the outcome. The store is closed before
// the file is moved, and the samples are dropped because the new file does not hold them.
bool Writer::startAfresh()
{
    const Target target = m_store.target();
    m_store.close();
    m_last.clear();
    const QString keptAs = moveAside(target.databaseName, QDate::currentDate());
    if (keptAs.isEmpty())
        return false;
    setNotice(QStringLiteral("New history started; the damaged file is %1").arg(keptAs));
    return m_store.open(target);
}

// Takes its own copy of the reading, because computing the increases changes both the reading and
// its tables.
void Writer::write(const QString &locationFolder, Reading reading)
{
    if (locationFolder.isEmpty()) {
        close();
        setFailure(failureText(Problem::Failed, QStringLiteral("the location has no folder")));
        return;
    }
    if (!openFor(locationFolder)) {
        setFailure(failureText(m_store.problem(), m_store.errorText()));
        return;
    }
    computeIncreases(reading);
    bool written = m_store.append(reading);
    // Damage may show only when writing, after a successful open. The append is tried once more,
    // in the new file.
    if (!written && m_store.problem() == Problem::Damaged) {
        const QString folder = m_folder;
        if (startAfresh()) {
            m_folder = folder;
            computeIncreases(reading); // nothing before it in the new file
            written = m_store.append(reading);
        } else {
            m_folder.clear();
        }
    }
    if (!written) {
        setFailure(failureText(m_store.problem(), m_store.errorText()));
        return;
    }
    // Only a written reading becomes the base of the next one. With 100 written, 105 lost and 112
    // next, the 112 is compared with 100, so the lost reading's growth is not skipped.
    remember(reading);
    setFailure(QString());
}

void Writer::writeStateChanges(
    const QString &locationFolder, const QList<limits::StateChange> &changes)
{
    if (locationFolder.isEmpty()) {
        close();
        setFailure(failureText(Problem::Failed, QStringLiteral("the location has no folder")));
        return;
    }
    if (!openFor(locationFolder)) {
        setFailure(failureText(m_store.problem(), m_store.errorText()));
        return;
    }
    bool written = m_store.appendStateChanges(changes);
    if (!written && m_store.problem() == Problem::Damaged) {
        const QString folder = m_folder;
        written = startAfresh() && m_store.appendStateChanges(changes);
        // If the second append fails the store may be open; the empty folder makes the next call
        // close and reopen it.
        m_folder = written ? folder : QString();
    }
    if (!written) {
        setFailure(failureText(m_store.problem(), m_store.errorText()));
        return;
    }
    setFailure(QString());
}

// A unit absent from the reading keeps its older sample. A unit present without a count loses that
// channel's previous value.
void Writer::remember(const Reading &reading)
{
    for (const UnitReading &unit : reading.units)
        m_last.insert(unit.id, { reading.takenAt, unitIdentity(unit), unit.countA, unit.countB });
}

// Works from m_last alone and may run twice on one reading, since each pass sets the same fields
// anew. Afterwards the tables hold the previous values, not the current ones.
void Writer::computeIncreases(Reading &reading) const
{
    const DaySpan today = daySpan(reading.takenAt);
    // The pointers lead into reading.units, which must not be resized while they are in use.
    QHash<std::int16_t, const UnitReading *> byId;
    QHash<std::int16_t, bool> unknown; // a counted channel whose increase is not known
    for (UnitReading &unit : reading.units) {
        const auto last = m_last.constFind(unit.id);
        // A unit whose configuration changed starts afresh.
        const bool continues = last != m_last.constEnd() && last->identity == unitIdentity(unit);
        std::optional<ChannelSample> previousA;
        std::optional<ChannelSample> previousB;
        if (continues && last->countA)
            previousA = ChannelSample { last->at, *last->countA };
        if (continues && last->countB)
            previousB = ChannelSample { last->at, *last->countB };
        unit.increaseA = unit.countA
            ? channelIncrease(previousA, { reading.takenAt, *unit.countA }, today)
            : std::nullopt;
        unit.increaseB = unit.countB
            ? channelIncrease(previousB, { reading.takenAt, *unit.countB }, today)
            : std::nullopt;
        byId.insert(unit.id, &unit);
        unknown.insert(unit.id,
            (unit.countA && !unit.increaseA) || (unit.countB && !unit.increaseB));
    }

    for (ZoneReading &zone : reading.zones)
        zone.increase.reset();
    if (!m_zoneRule || !reading.tables)
        return;

    // A zone's increase is what its total over day totals grew, each unit counted from
    // its previous value, or from zero after a restart. Units without a sample in this
    // reading keep their values on both sides and add nothing. The values are set in
    // the reading's own copy of the tables: another copy (a Model is 234 KB) on this
    // thread's stack kept that much of it resident for as long as the program ran.
    Model &values = *reading.tables;
    // With a count of 120 and an increase of 5, the previous value is 115; with a count of 3 and
    // an increase of 3 after a restart, it is 0.
    const auto setValues = [&](bool previous) {
        for (const UnitReading *unit : std::as_const(byId)) {
            const int row = firstUnitRow(values, unit->id);
            if (row < 0)
                continue;
            UnitRecord &record = values.Units[std::size_t(row)];
            if (unit->countA) {
                const std::int64_t a = previous && unit->increaseA ? *unit->countA - *unit->increaseA
                                                                   : *unit->countA;
                record.CountA = record.LastA = std::int32_t(a);
            }
            if (unit->countB) {
                const std::int64_t b = previous && unit->increaseB ? *unit->countB - *unit->increaseB
                                                                   : *unit->countB;
                record.CountB = record.LastB = std::int32_t(b);
            }
        }
    };
    const auto totals = [&] {
        QList<std::optional<std::int64_t>> result;
        for (const ZoneReading &zone : std::as_const(reading.zones)) {
            try {
                result << std::optional<std::int64_t>(m_zoneRule(values, zone.row));
            } catch (const Failure &) {
                // Keeps the list in step with reading.zones, which is indexed alongside it below,
                // and lets the other zones go on.
                result << std::nullopt;
            }
        }
        return result;
    };
    // Both passes use the same tables, so the current totals must be taken before the previous
    // values overwrite them.
    setValues(false);
    const QList<std::optional<std::int64_t>> now = totals();
    setValues(true);
    const QList<std::optional<std::int64_t>> before = totals();

    for (qsizetype i = 0; i < reading.zones.size(); ++i) {
        ZoneReading &zone = reading.zones[i];
        const QList<std::int16_t> ids = zoneUnitIds(values, zone.row);
        // One unit with an unknown increase leaves the whole zone's unknown, as the difference
        // would be too small. A unit not in this reading does not count as unknown.
        const bool known = std::none_of(
            ids.begin(), ids.end(), [&](std::int16_t id) { return unknown.value(id, false); });
        if (known && now[i] && before[i])
            zone.increase = *now[i] - *before[i];
    }
}

// A full slice means more may be left; a shorter one, or a failure (-1), ends the work.
bool Writer::reduceOldReadings(const QDate &today)
{
    if (!m_store.isOpen())
        return false;
    // With 30 days kept and today 31 May, the cutoff is the start of 2 May, so today is the
    // thirtieth day.
    const std::int64_t cutoff = dayStart(today.addDays(1 - m_settings.minuteDays));
    return m_store.dropMinuteReadings(cutoff, kRetentionSlice) == kRetentionSlice;
}

} // namespace history
