#pragma once

#include <QObject>

class QSocketNotifier;

// The requests of the system to end the program: SIGTERM (a logout, a shutdown,
// `systemctl stop`, `kill`), SIGINT (Ctrl+C in a terminal) and SIGHUP (the terminal
// went), handed on as the signal `requested` on the thread of the event loop, so the
// program can end as when its window is closed: its files saved, its history closed and
// its folder's lock given back. A signal handler may do next to nothing; it writes the
// signal's number into a socket pair that the event loop watches. One object at a time
// takes the signals; while it lives nothing else should install handlers for them.
class EndRequests : public QObject
{
    Q_OBJECT
public:
    explicit EndRequests(QObject *parent = nullptr);
    ~EndRequests() override;

    // Whether the signals are taken (not on systems without them).
    bool watching() const { return m_notifier != nullptr; }

Q_SIGNALS:
    void requested(int signalNumber);

private:
    void readRequest();

    QSocketNotifier *m_notifier = nullptr;
};
