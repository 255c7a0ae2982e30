#pragma once

#include "history/reading.h"
#include "history/settings.h"
#include "limits/zone_state.h"

#include <QObject>
#include <QString>
#include <QThread>
#include <QTimer>
#include <QVector>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class ConfigStore;
class LoggerLink;

namespace history {

class Writer;

// Keeps every reading of the main window in the current location's history.
//
// record() takes the reading on the window's thread (a copy of what the query stored
// and the displays show, a matter of microseconds) and leaves the writing to a thread
// of its own, so a slow disk, a locked database or one that cannot be written never
// holds up counting. What went wrong is one line, statusChanged(), for the status area.
class Recorder : public QObject
{
    Q_OBJECT
public:
    // `shown` tells what a zone display shows, `zoneRule` how the displays compute a
    // zone's total. The settings come from the store's program folder.
    Recorder(const Model &model, const ConfigStore &store, const LoggerLink &logger,
        ShownZoneValue shown, ZoneRule zoneRule, QObject *parent = nullptr);
    // Writes what was handed over before it ends.
    ~Recorder() override;

    // After a query that reached the logger and after the counts were shown: one
    // reading of kind `kind`. Nothing when no bus reply was stored.
    void record(QueryKind kind);

    // After the zones' states were worked out and shown: keeps the changes among them,
    // each once, in the order they are handed over, after and before the readings
    // handed over before and after them. Nothing for none.
    void recordStateChanges(const QVector<limits::StateChange> &changes);

    // Returns once every reading handed over so far is written, held ones included, with
    // the status line brought up to date.
    void waitForWrites();

    // While held, what record() and recordStateChanges() take waits here, in order, instead
    // of going to the writing thread. The window holds its history until its first paint:
    // opening SQLite and writing the first reading would otherwise compete with that paint
    // for the processor. Held work goes on at release(), and at the latest kHoldLimit after
    // the first of it was taken (a window that is never painted, say one started
    // minimised, still has its history kept).
    void hold();
    void release();
    bool isHeld() const { return m_held; }
    static constexpr std::chrono::milliseconds kHoldLimit { 2000 };

    // How long a write waits for another program's lock (default 2000 ms).
    void setBusyTimeout(int milliseconds);

    QString statusText() const { return m_status; }
    const Settings &settings() const { return m_settings; }

Q_SIGNALS:
    void statusChanged(const QString &text);
    // A reading for the location in `locationFolder` was handed to the database
    // (written, or lost with the status line saying why), so its readers may look again.
    void readingWritten(const QString &locationFolder);

private:
    void publishStatus(const QString &locationFolder); // on the writing thread
    void applyStatus(int serial, const QString &text);
    void toWriter(std::function<void()> job);

    const Model &m_model;
    const ConfigStore &m_store;
    const LoggerLink &m_logger;
    ShownZoneValue m_shown;
    Settings m_settings;
    QThread m_thread;
    std::unique_ptr<QObject> m_worker; // lives on m_thread
    std::unique_ptr<Writer> m_writer; // used on m_thread only
    QString m_status;
    int m_serial = 0;
    bool m_held = false;
    std::vector<std::function<void()>> m_heldJobs;
    QTimer m_holdLimit;
};

} // namespace history
