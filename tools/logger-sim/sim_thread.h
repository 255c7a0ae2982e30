#pragma once

#include "logger_sim.h"

#include <QMetaObject>
#include <QThread>

namespace loggersim {

// A simulator serving on a thread of its own, for programs whose own thread blocks
// (a raw blocking client, a parent waiting for its child) while the logger answers.
class SimThread
{
public:
    explicit SimThread(const Config &config = {})
    {
        m_sim = new LoggerSim(config);
        m_sim->moveToThread(&m_thread);
        QObject::connect(&m_thread, &QThread::finished, m_sim, &QObject::deleteLater);
        m_thread.start();
        QMetaObject::invokeMethod(
            m_sim,
            [this] {
                m_sim->listen(0);
                m_port = m_sim->port();
            },
            Qt::BlockingQueuedConnection);
    }
    ~SimThread()
    {
        m_thread.quit();
        m_thread.wait();
    }
    SimThread(const SimThread &) = delete;
    SimThread &operator=(const SimThread &) = delete;

    quint16 port() const { return m_port; }

private:
    QThread m_thread;
    LoggerSim *m_sim = nullptr;
    quint16 m_port = 0;
};

} // namespace loggersim
