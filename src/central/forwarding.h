#pragma once

#include "central/central_settings.h"

#include <QObject>
#include <QString>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <memory>

namespace central {

class Forwarder;

// The forwarder of a running monitor, on a thread of its own beside the history's
// writer: told after each reading the writer stored, it sends what the centre has not
// got yet. Counting and recording never wait for it. When the server cannot be reached
// or refuses, it tries again after growing pauses (doubling up to a few minutes) and
// says so in one line for the status bar:
// "Central history: 1,240 readings waiting, server unreachable since 09:14".
class Forwarding : public QObject
{
    Q_OBJECT
public:
    explicit Forwarding(Settings settings, QObject *parent = nullptr);
    // Ends after the batch in progress (which a later start sends again if it was not
    // committed).
    ~Forwarding() override;

    // After a reading of the history in `locationFolder` was stored (or its writing
    // failed): sends what is waiting, unless a pause after a failure is still running.
    void readingStored(const QString &locationFolder);

    // The pauses after failures: the first, doubling up to the longest.
    void setRetryPauses(int firstMilliseconds, int longestMilliseconds);

    // Empty while all is well.
    QString statusText() const { return m_status; }

    static constexpr int kFirstPause = 5000;
    static constexpr int kLongestPause = 300000;

Q_SIGNALS:
    void statusChanged(const QString &text);
    // Everything of the history in `locationFolder` that was waiting is in the centre.
    void caughtUp(const QString &locationFolder);

private:
    void run(); // on the thread
    void publish(const QString &text, const QString &caughtUpFolder);

    Settings m_settings;
    QThread m_thread;
    std::unique_ptr<QObject> m_worker; // lives on m_thread
    std::unique_ptr<Forwarder> m_forwarder; // used on m_thread only
    QTimer *m_retry = nullptr; // a child of m_worker
    QString m_folder; // on the thread
    int m_failures = 0;
    QString m_failingSince;
    int m_firstPause = kFirstPause;
    int m_longestPause = kLongestPause;
    std::atomic<bool> m_stopping { false };
    QString m_status; // on the object's own thread
};

// The status line for `waiting` readings and a failure since `since` ("09:14").
QString waitingText(std::int64_t waiting, const QString &trouble, const QString &since);

} // namespace central
