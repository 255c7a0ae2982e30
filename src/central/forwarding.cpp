/*
 * Runs the forwarder's steps on a worker thread and turns their outcome into a status line on the
 * object's own thread. A stored reading or the retry timer leads to run(), which sends batches
 * until nothing waits or one fails; publish() carries the result back. The two threads exchange
 * work through queued calls, so apart from the atomic stop flag the changing state needs no lock.
 */
#include "central/forwarding.h"

#include "central/forwarder.h"

#include <QLocale>
#include <QTime>
#include <QTimer>

namespace central {

QString waitingText(std::int64_t waiting, const QString &trouble, const QString &since)
{
    // Grouped as the line is written everywhere else: "1,240".
    const QString count
        = QLocale(QLocale::English, QLocale::UnitedStates).toString(qlonglong(waiting));
    return QStringLiteral("Central history: %1 %2 waiting, %3 since %4")
        .arg(count, waiting == 1 ? QStringLiteral("reading") : QStringLiteral("readings"), trouble,
            since);
}

Forwarding::Forwarding(Settings settings, QObject *parent)
    : QObject(parent)
    , m_settings(std::move(settings))
    , m_worker(std::make_unique<QObject>())
    , m_forwarder(std::make_unique<Forwarder>(m_settings))
{
    if (m_settings.configured && !m_settings.problem.isEmpty())
        m_status = QStringLiteral("Central history: ") + m_settings.problem;
    // The timer is a child of the worker so that moveToThread() takes it along; its timeout then
    // calls run() on the worker thread.
    m_retry = new QTimer(m_worker.get());
    m_retry->setSingleShot(true);
    connect(m_retry, &QTimer::timeout, m_worker.get(), [this] { run(); });
    m_thread.setObjectName(QStringLiteral("central forwarder"));
    m_worker->moveToThread(&m_thread);
    m_thread.start();
}

Forwarding::~Forwarding()
{
    // Set directly rather than in the queued call, because a run() in progress would keep that
    // call waiting until all batches were sent.
    m_stopping = true;
    QMetaObject::invokeMethod(
        m_worker.get(),
        [this] {
            // A timer may only be stopped on its own thread, and the connections are closed on the
            // thread that opened them.
            m_retry->stop();
            m_forwarder->close();
            m_thread.quit();
        },
        Qt::QueuedConnection);
    m_thread.wait();
}

void Forwarding::setRetryPauses(int firstMilliseconds, int longestMilliseconds)
{
    QMetaObject::invokeMethod(
        m_worker.get(),
        [this, firstMilliseconds, longestMilliseconds] {
            m_firstPause = std::max(1, firstMilliseconds);
            m_longestPause = std::max(m_firstPause, longestMilliseconds);
        },
        Qt::QueuedConnection);
}

void Forwarding::readingStored(const QString &locationFolder)
{
    if (!m_settings.usable() || locationFolder.isEmpty())
        return;
    QMetaObject::invokeMethod(
        m_worker.get(),
        [this, locationFolder] {
            // Stored even during a pause, so the retry works on the latest folder.
            m_folder = locationFolder;
            // A pause after a failure runs to its end: a reading a minute would
            // otherwise knock at a server that is down as often as the readings come.
            if (!m_retry->isActive())
                run();
        },
        Qt::QueuedConnection);
}

void Forwarding::run()
{
    if (m_folder.isEmpty())
        return;
    // Starting from Sent lets a run that finds the stop flag already set fall through both checks
    // below without publishing anything.
    Forwarder::Result result = Forwarder::Result::Sent;
    while (result == Forwarder::Result::Sent && !m_stopping)
        result = m_forwarder->step(m_folder);
    if (result == Forwarder::Result::CaughtUp) {
        m_failures = 0;
        m_failingSince.clear();
        publish(QString(), m_folder);
        return;
    }
    if (result != Forwarder::Result::Failed)
        return; // stopping
    if (m_failures == 0)
        m_failingSince = QTime::currentTime().toString(QStringLiteral("HH:mm"));
    // With the default pauses: 5000, 10000, 20000 and so on up to 160000 ms, then 300000 because
    // 320000 exceeds the longest. The shift is capped at 20 and done in 64 bits so that a long
    // outage cannot overflow it.
    const int pause = int(
        std::min<qint64>(qint64(m_firstPause) << std::min(m_failures, 20), qint64(m_longestPause)));
    ++m_failures;
    m_retry->start(pause);
    publish(
        waitingText(m_forwarder->waiting(), troubleText(m_forwarder->trouble()), m_failingSince),
        QString());
}

void Forwarding::publish(const QString &text, const QString &caughtUpFolder)
{
    QMetaObject::invokeMethod(
        this,
        [this, text, caughtUpFolder] {
            // Repeated successes publish the same empty text, which emits no statusChanged, while
            // caughtUp is still emitted for each.
            if (text != m_status) {
                m_status = text;
                Q_EMIT statusChanged(m_status);
            }
            if (!caughtUpFolder.isEmpty())
                Q_EMIT caughtUp(caughtUpFolder);
        },
        Qt::QueuedConnection);
}

} // namespace central
