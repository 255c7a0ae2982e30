/*
 * Takes readings on the window's thread and passes them, as queued jobs, to a worker object living
 * on a second thread, where the writer is used. Each job carries its own copies of the folder and
 * data, and the event queue keeps the jobs in order. While held, jobs collect in a list that
 * release() posts in the same order. The status travels back as a queued call with a serial
 * number, so that an older text cannot replace a newer one.
 */
#include "history/recorder.h"

#include "config_store/config_store.h"
#include "history/writer.h"
#include "logger_link/logger_link.h"

#include <QDateTime>

namespace history {

// The model, store and logger are kept by reference and must outlive the recorder.
Recorder::Recorder(const Model &model, const ConfigStore &store, const LoggerLink &logger,
    ShownZoneValue shown, ZoneRule zoneRule, QObject *parent)
    : QObject(parent)
    , m_model(model)
    , m_store(store)
    , m_logger(logger)
    , m_shown(std::move(shown))
    , m_settings(readSettings(store.programFolder()))
    , m_worker(std::make_unique<QObject>())
    , m_writer(std::make_unique<Writer>(std::move(zoneRule), m_settings))
{
    // Read directly because the writing thread has not started yet; later reads go through the
    // worker.
    m_status = m_writer->statusText();
    m_serial = m_writer->statusSerial();
    m_holdLimit.setSingleShot(true);
    m_holdLimit.setInterval(kHoldLimit);
    connect(&m_holdLimit, &QTimer::timeout, this, &Recorder::release);
    m_thread.setObjectName(QStringLiteral("history writer"));
    m_worker->moveToThread(&m_thread);
    m_thread.start();
}

Recorder::~Recorder()
{
    // Held jobs must be queued before the closing job below, or they would come after the thread's
    // event loop was told to quit.
    release();
    // Queued after every reading handed over, so those are written first.
    QMetaObject::invokeMethod(
        m_worker.get(),
        [this] {
            m_writer->close();
            m_thread.quit();
        },
        Qt::QueuedConnection);
    // The queued jobs use this object's members, so destruction may not go on until the thread has
    // ended.
    m_thread.wait();
}

void Recorder::record(QueryKind kind)
{
    // One successful bus is enough for a reading; takeReading() leaves out what belongs to the
    // other.
    const std::array<bool, 2> busRead { m_logger.busRead(1), m_logger.busRead(2) };
    if (!busRead[0] && !busRead[1])
        return;
    const Reading reading
        = takeReading(m_model, kind, QDateTime::currentSecsSinceEpoch(), busRead, m_shown);
    // Taken now, so a job that runs after a change of location still writes to the folder its
    // reading came from.
    const QString folder = m_store.locationFolder();
    toWriter([this, folder, reading] {
        m_writer->write(folder, reading);
        m_writer->reduceOldReadings(QDate::currentDate());
        publishStatus(folder);
    });
}

void Recorder::recordStateChanges(const QVector<limits::StateChange> &changes)
{
    if (changes.isEmpty())
        return;
    const QString folder = m_store.locationFolder();
    toWriter([this, folder, changes] {
        m_writer->writeStateChanges(folder, changes);
        publishStatus(folder);
    });
}

void Recorder::toWriter(std::function<void()> job)
{
    if (m_held) {
        // Only the first held job starts the timer, because starting it again would restart the
        // wait. Jobs taken at 0 ms and 1500 ms both go on by about 2000 ms.
        if (m_heldJobs.empty())
            m_holdLimit.start();
        m_heldJobs.push_back(std::move(job));
        return;
    }
    QMetaObject::invokeMethod(m_worker.get(), std::move(job), Qt::QueuedConnection);
}

void Recorder::hold()
{
    m_held = true;
}

void Recorder::release()
{
    m_held = false;
    m_holdLimit.stop();
    std::vector<std::function<void()>> jobs;
    // Leaves the member list empty, so the first job of a later hold starts the timer again.
    jobs.swap(m_heldJobs);
    for (auto &job : jobs)
        QMetaObject::invokeMethod(m_worker.get(), std::move(job), Qt::QueuedConnection);
}

void Recorder::setBusyTimeout(int milliseconds)
{
    // Posted past the hold, so the timeout takes effect before any held job runs.
    QMetaObject::invokeMethod(
        m_worker.get(), [this, milliseconds] { m_writer->setBusyTimeout(milliseconds); },
        Qt::QueuedConnection);
}

void Recorder::publishStatus(const QString &locationFolder)
{
    const int serial = m_writer->statusSerial();
    const QString text = m_writer->statusText();
    QMetaObject::invokeMethod(
        this,
        [this, serial, text, locationFolder] {
            applyStatus(serial, text);
            Q_EMIT readingWritten(locationFolder);
        },
        Qt::QueuedConnection);
}

void Recorder::waitForWrites()
{
    release();
    int serial = 0;
    QString text;
    // The worker runs this after the jobs queued before it, and the caller blocks meanwhile, which
    // keeps the captured locals alive. Calling it from the writing thread would deadlock.
    QMetaObject::invokeMethod(
        m_worker.get(),
        [&] {
            serial = m_writer->statusSerial();
            text = m_writer->statusText();
        },
        Qt::BlockingQueuedConnection);
    applyStatus(serial, text);
}

void Recorder::applyStatus(int serial, const QString &text)
{
    // A status handed back late must not replace a newer one.
    if (serial <= m_serial)
        return;
    // Moves on even when the text is unchanged. If waitForWrites() has applied serial 7, a queued
    // status with serial 6 is then dropped.
    m_serial = serial;
    if (text == m_status)
        return;
    m_status = text;
    Q_EMIT statusChanged(m_status);
}

} // namespace history
