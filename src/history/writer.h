#pragma once

#include "history/reading.h"
#include "history/settings.h"
#include "history/store.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <cstdint>
#include <optional>

namespace history {

// Writes the readings of the current location into its history and keeps the
// one line the operator sees about it.
//
// It works out each reading's increases from the samples before it (the last ones
// are read back from the database when a location's history is opened), opens the
// database of the location a reading belongs to, moves a damaged file aside and
// starts a new one, and trims old minute readings. Whatever fails is said in
// statusText() and costs the one reading; the next one tries again.
class Writer
{
public:
    Writer(ZoneRule zoneRule, Settings settings);

    // Appends `reading` to the history in `locationFolder` (empty: the location has
    // no usable folder, nothing is written).
    void write(const QString &locationFolder, Reading reading);

    // Keeps `changes` of the zones' states in the history in `locationFolder`, as
    // write() keeps a reading.
    void writeStateChanges(
        const QString &locationFolder, const QList<limits::StateChange> &changes);

    // One slice of retention in the open history: minute readings from before the
    // first of the last MinuteDays days (today included) are removed, oldest first.
    // True while more are left.
    bool reduceOldReadings(const QDate &today);

    // One line for the status area; empty when all is well. A failure is shown until a
    // reading is written again; a notice (a damaged file moved aside, a setting not
    // taken) until something newer is to be said.
    QString statusText() const;
    // Changes with every new status text.
    int statusSerial() const { return m_statusSerial; }

    void setBusyTimeout(int milliseconds) { m_store.setBusyTimeout(milliseconds); }
    Store &store() { return m_store; }
    const Settings &settings() const { return m_settings; }
    void close();

    // Readings per retention slice.
    static constexpr int kRetentionSlice = 60;

private:
    struct LastSample
    {
        std::int64_t at = 0;
        QString identity;
        std::optional<std::int32_t> countA;
        std::optional<std::int32_t> countB;
    };

    bool openFor(const QString &locationFolder);
    bool startAfresh();
    void remember(const Reading &reading);
    void computeIncreases(Reading &reading) const;
    void setFailure(const QString &text);
    void setNotice(const QString &text);

    ZoneRule m_zoneRule;
    Settings m_settings;
    Store m_store;
    QString m_folder;
    QHash<std::int16_t, LastSample> m_last;
    QString m_failure;
    QString m_notice;
    int m_statusSerial = 0;
};

// The status line for a store that could not do its work.
QString failureText(Problem problem, const QString &detail);

} // namespace history
