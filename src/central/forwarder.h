#pragma once

#include "central/central_settings.h"
#include "central/connection.h"
#include "history/store.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>

// Copies one location's history to the central database, a batch at a time.
//
// The local history is the source of truth; the centre is a copy that catches up. A
// batch is the next readings not yet sent (oldest first, by the history's own
// numbers) with their samples, the hourly summaries of their hours, the names and
// zone definitions they refer to and the zones' changes of state; or, for a history
// older than its readings (retention removed them before they were sent), the next
// hours kept only as summaries. Each batch is one transaction whose rows are keyed by
// the location, the time and the local numbers, inserted with ON CONFLICT DO NOTHING:
// a batch sent twice adds nothing. How far it got is written to the local history
// (central_progress) only after the server committed, so a kill at any moment, a
// restart or a server restart loses nothing and duplicates nothing.
//
// Not thread-safe: used by one thread, which it opens its connections on.
namespace central {

struct Progress
{
    std::int64_t readingId = 0; // the last reading sent
    std::int64_t hoursFrom = std::numeric_limits<std::int64_t>::min(); // hours before it are sent
    std::int64_t stateChangeId = 0; // the last change of state sent
};

class Forwarder
{
public:
    enum class Result
    {
        Sent, // a batch was committed; more may be waiting
        CaughtUp, // nothing is waiting
        Failed, // trouble() says why; nothing was lost
    };
    // Where a batch is, for the tests that interrupt one.
    enum class Stage
    {
        Inserted, // every row of the batch inserted, not yet committed
        Committed, // committed, the local progress not yet written
    };

    explicit Forwarder(Settings settings);
    ~Forwarder();
    Forwarder(const Forwarder &) = delete;
    Forwarder &operator=(const Forwarder &) = delete;

    // Sends the next batch of the history in `locationFolder`, whose location the
    // centre knows by the folder's name.
    Result step(const QString &locationFolder);
    // step() until CaughtUp or Failed.
    Result forwardAll(const QString &locationFolder);

    // The readings of the last history looked at that the centre has not got yet.
    std::int64_t waiting() const { return m_waiting; }
    Trouble trouble() const { return m_trouble; }
    QString errorText() const { return m_errorText; }

    void setBatchReadings(int readings) { m_batchReadings = std::max(1, readings); }
    void setStageHook(std::function<void(Stage)> hook) { m_stageHook = std::move(hook); }
    // Closes both connections (the next step opens them again).
    void close();

    static constexpr int kBatchReadings = 60;
    static constexpr int kBatchHours = 24 * 7;
    static constexpr int kBatchStateChanges = 1000;

private:
    struct Batch;

    bool openLocal(const QString &locationFolder);
    bool openCentral();
    bool locationId(const QString &name);
    std::optional<Progress> readProgress();
    bool writeProgress(const Progress &progress);
    bool countWaiting(std::int64_t afterId);
    bool gather(const Progress &progress, Batch &batch);
    bool mapDictionaries(Batch &batch);
    bool makeMonths(const Batch &batch);
    bool send(const Batch &batch);
    Result fail(Trouble trouble, const QString &text);
    Result failCentral(const QString &text);

    Settings m_settings;
    QString m_destination;
    std::unique_ptr<Connection> m_central;
    history::Store m_local;
    QString m_folder;
    bool m_dropCentral = false;
    int m_siteId = 0;
    int m_locationId = 0;
    QHash<std::int64_t, std::int64_t> m_unitRefs; // local ref -> central ref, this location's
    QHash<std::int64_t, std::int64_t> m_zoneRefs;
    QSet<QString> m_definitionsSent; // central zone ref and members
    QSet<int> m_months; // year * 12 + month (UTC) known to have their partitions
    std::int64_t m_waiting = 0;
    int m_batchReadings = kBatchReadings;
    Trouble m_trouble = Trouble::None;
    QString m_errorText;
    std::function<void(Stage)> m_stageHook;
};

} // namespace central
