#pragma once
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_DUMP_STATS_AT(name) ((void)(name))
#endif

// What the children of bench_startup share: report lines on standard output with the
// process's peak memory and CPU time, and a watch on a window's paints.
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QObject>
#include <QRegularExpression>
#include <QTimer>
#include <QWidget>

#include <sys/resource.h>

#include <cstdio>
#include <functional>

namespace startupchild {

inline long peakResidentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const auto match = QRegularExpression(QStringLiteral("VmHWM:\\s*(\\d+) kB"))
                           .match(QString::fromLatin1(status.readAll()));
    return match.hasMatch() ? match.captured(1).toLong() : -1;
}

// Watches the paints of one window (its own and its children's): `onPaint` runs after each
// paint has been carried out (the paint event is seen before the paint, so the call waits
// for the event loop's next turn), until it returns true.
class PaintWatch : public QObject
{
public:
    PaintWatch(QWidget *window, std::function<bool()> onPaint)
        : m_window(window)
        , m_onPaint(std::move(onPaint))
    {
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_done && !m_pending) {
            auto *widget = qobject_cast<QWidget *>(object);
            if (widget && widget->window() == m_window) {
                m_pending = true;
                QTimer::singleShot(0, this, [this] {
                    m_pending = false;
                    m_done = m_onPaint();
                });
            }
        }
        return false;
    }

private:
    QWidget *m_window;
    std::function<bool()> m_onPaint;
    bool m_pending = false;
    bool m_done = false;
};

// With SITEPLAN_SMAPS=FILE the child also leaves its memory map with the resident size of
// every mapping (/proc/self/smaps) in FILE.WHAT at each report WHAT, to see where the
// memory goes.
inline void saveMemoryMap(const char *what)
{
    const QString prefix = qEnvironmentVariable("SITEPLAN_SMAPS");
    if (prefix.isEmpty())
        return;
    const QString target = prefix + QLatin1Char('.') + QLatin1String(what);
    QFile map(QStringLiteral("/proc/self/smaps"));
    QFile copy(target);
    if (map.open(QIODevice::ReadOnly) && copy.open(QIODevice::WriteOnly | QIODevice::Truncate))
        copy.write(map.readAll());
}

// User and system time of the whole process (every thread) since it started, in ms.
inline double cpuMs()
{
    rusage usage {};
    if (getrusage(RUSAGE_SELF, &usage) != 0)
        return -1;
    const auto ms
        = [](const timeval &t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

inline void report(const char *what)
{
    // The CPU first: reading the peak costs a little itself.
    const double cpu = cpuMs();
    std::printf("%s %ld %.3f\n", what, peakResidentKb(), cpu);
    std::fflush(stdout);
    saveMemoryMap(what);
    // Under callgrind each report ends a profile of its own (callgrind.out.N, one per
    // phase); elsewhere this does nothing.
    CALLGRIND_DUMP_STATS_AT(what);
}

} // namespace startupchild
