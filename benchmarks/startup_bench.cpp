// From process start to the first paint of the main window, and to the first paint that
// shows the counts of the demo location (logger-sim on loopback), against a bare Qt window
// that loads the same JPEG, in one run; the window's first paint against a logger that
// never answers; and the peak memory of the monitor.
//
// Each measured start is a fresh process: this program starts itself in a child mode that
// runs the start-up of `main` (a `FrmSiteplan` on a program folder, `Form_Load`, which
// shows the window before its count query) or the bare window, and writes a line when the
// window's first paint is done ("shown") and one when the first paint showing the counts is
// done ("painted"). The parent times from just before the start of the child to the arrival
// of each line, so loading the program and its libraries counts. The simulators run on
// threads of the parent.
#include "config_store/model.h"
#include "logger_sim.h"
#include "sim_thread.h"
#include "main_window/frm_siteplan.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>

namespace {

// ---- child side ----

long peakResidentKb()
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
// every mapping (/proc/self/smaps) in FILE at each report, to see where the memory goes.
void saveMemoryMap()
{
    const QString target = qEnvironmentVariable("SITEPLAN_SMAPS");
    if (target.isEmpty())
        return;
    QFile map(QStringLiteral("/proc/self/smaps"));
    QFile copy(target);
    if (map.open(QIODevice::ReadOnly) && copy.open(QIODevice::WriteOnly | QIODevice::Truncate))
        copy.write(map.readAll());
}

void report(const char *what)
{
    std::printf("%s %ld\n", what, peakResidentKb());
    std::fflush(stdout);
    saveMemoryMap();
}

int childBare(int argc, char *argv[], const QString &picture)
{
    QApplication app(argc, argv);
    QLabel window;
    window.setPixmap(QPixmap(picture));
    PaintWatch watch(&window, [] {
        report("painted");
        QCoreApplication::exit(0);
        return true;
    });
    window.show();
    return QApplication::exec();
}

enum class Run
{
    Counts, // report the first paint with counts
    Exercise, // switch locations and refresh before reporting
    WindowOnly // report the window's first paint, then close ("Close")
};

// `main`'s start-up on `folder`.
int childSiteplan(int argc, char *argv[], const QString &folder, Run run)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Siteplan"));
    Model model;
    FrmSiteplan window(model, folder, nullptr);
    bool shown = false;
    PaintWatch watch(&window, [&] {
        if (!shown) {
            shown = true;
            report("shown");
            if (run == Run::WindowOnly) {
                window.CmdClose_Click();
                return true;
            }
        }
        if (!window.updateText().startsWith(QLatin1String("Last update")))
            return false; // the counts are still on their way
        if (run == Run::Exercise) {
            window.mnulocation1_Click(1);
            for (int i = 0; i < 5; ++i)
                window.CmdRefresh_Click();
            window.mnulocation1_Click(0);
            window.CmdRefresh_Click();
        }
        report(
            window.updateText().startsWith(QLatin1String("Last update")) ? "painted" : "nocounts");
        QCoreApplication::exit(0);
        return true;
    });
    window.Form_Load();
    return QApplication::exec();
}

// ---- parent side ----

QString g_self;


bool copyTree(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    const QDir source(from);
    for (const QFileInfo &entry :
        source.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        const QString target = to + QLatin1Char('/') + entry.fileName();
        if (entry.isDir() ? !copyTree(entry.filePath(), target)
                          : !QFile::copy(entry.filePath(), target))
            return false;
    }
    return true;
}

// The demo program folder of data/demo with the simulator's port in every UnitConfig.ini.
struct DemoFolder
{
    explicit DemoFolder(const loggersim::Config &config)
        : sim(config)
    {
        const QString demo = QStringLiteral(SITEPLAN_SOURCE_DIR "/data/demo");
        if (!dir.isValid() || !copyTree(demo, dir.path()))
            return;
        for (const QString &location :
            QDir(dir.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile file(dir.filePath(location + QStringLiteral("/UnitConfig.ini")));
            if (!file.open(QIODevice::ReadWrite))
                return;
            QByteArray text = file.readAll();
            text.replace(QByteArrayLiteral("PortNumber=5000"),
                QByteArrayLiteral("PortNumber=") + QByteArray::number(sim.port()));
            file.resize(0);
            file.write(text);
        }
        picture = dir.filePath(QStringLiteral("Exhibition Hall/siteplan.jpg"));
        ok = true;
    }
    loggersim::SimThread sim;
    QTemporaryDir dir;
    QString picture;
    bool ok = false;
};

struct Start
{
    double shownSeconds = 0; // the window's first paint
    double seconds = 0; // the last line: the first paint with counts
    long peakKb = 0;
};

// Starts this program in a child mode and waits for its report lines, up to `last`.
std::optional<Start> startChild(
    const QStringList &arguments, const QByteArray &last, QString &error)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    child.start(g_self, arguments);
    Start start;
    QByteArray pending;
    QByteArray line;
    bool done = false;
    while (!done && child.waitForReadyRead(30000)) {
        pending += child.readAllStandardOutput();
        const double now = double(clock.nsecsElapsed()) / 1e9;
        qsizetype end = 0;
        while (!done && (end = pending.indexOf('\n')) >= 0) {
            line = pending.left(end).trimmed();
            pending.remove(0, end + 1);
            const QList<QByteArray> parts = line.split(' ');
            if (parts.size() != 2) {
                done = true;
                break;
            }
            if (parts[0] == "shown") {
                start.shownSeconds = now;
            } else if (parts[0] == "painted" && start.shownSeconds == 0) {
                start.shownSeconds = now; // the bare window paints once
            }
            start.seconds = now;
            start.peakKb = parts[1].toLong();
            done = parts[0] == last || parts[0] == "nocounts";
        }
    }
    if (!child.waitForFinished(10000)) {
        child.kill();
        child.waitForFinished(5000);
    }
    if (!done || !line.startsWith(last)) {
        error = QStringLiteral("child %1 reported '%2'")
                    .arg(arguments.join(QLatin1Char(' ')), QString::fromLatin1(line));
        return std::nullopt;
    }
    return start;
}

DemoFolder &demo()
{
    static DemoFolder folder { loggersim::Config {} };
    return folder;
}

// The demo folder against a logger that takes connections and never answers.
DemoFolder &silentDemo()
{
    static DemoFolder folder { [] {
        loggersim::Config config;
        config.faults.silent = true;
        return config;
    }() };
    return folder;
}

void runStarts(benchmark::State &state, bool bare, bool siteplan)
{
    if (!demo().ok) {
        state.SkipWithError("the demo folder could not be prepared");
        return;
    }
    double bareSeconds = 0;
    double siteplanSeconds = 0;
    double windowSeconds = 0;
    long barePeak = 0;
    long siteplanPeak = 0;
    QString error;
    for (auto _ : state) {
        double total = 0;
        if (bare) {
            const auto start
                = startChild({ QStringLiteral("--child-bare"), demo().picture }, "painted", error);
            if (!start)
                break;
            bareSeconds += start->seconds;
            barePeak = std::max(barePeak, start->peakKb);
            total += start->seconds;
        }
        if (siteplan) {
            const auto start = startChild(
                { QStringLiteral("--child-siteplan"), demo().dir.path() }, "painted", error);
            if (!start)
                break;
            siteplanSeconds += start->seconds;
            windowSeconds += start->shownSeconds;
            siteplanPeak = std::max(siteplanPeak, start->peakKb);
            total += start->seconds;
        }
        state.SetIterationTime(total);
    }
    if (!error.isEmpty()) {
        state.SkipWithError(error.toStdString().c_str());
        return;
    }
    const double n = double(state.iterations());
    if (bare) {
        state.counters["bare_ms"] = bareSeconds / n * 1000;
        state.counters["bare_peak_MB"] = double(barePeak) / 1024;
    }
    if (siteplan) {
        state.counters["siteplan_ms"] = siteplanSeconds / n * 1000;
        state.counters["siteplan_window_ms"] = windowSeconds / n * 1000;
        state.counters["siteplan_peak_MB"] = double(siteplanPeak) / 1024;
    }
    if (bare && siteplan)
        state.counters["siteplan_over_bare"] = siteplanSeconds / bareSeconds;
}

void BM_StartBareWindow(benchmark::State &state)
{
    runStarts(state, true, false);
}
void BM_StartSiteplan(benchmark::State &state)
{
    runStarts(state, false, true);
}
// Both in every iteration, so the ratio compares starts made under the same load.
void BM_StartRatio(benchmark::State &state)
{
    runStarts(state, true, true);
}

// A logger that never answers: the window's first paint (its counts would take the query's
// 2 s firmware wait and two 5 s reply waits).
void BM_StartSiteplanSilentLogger(benchmark::State &state)
{
    if (!silentDemo().ok) {
        state.SkipWithError("the demo folder could not be prepared");
        return;
    }
    double windowSeconds = 0;
    QString error;
    for (auto _ : state) {
        const auto start = startChild(
            { QStringLiteral("--child-siteplan-silent"), silentDemo().dir.path() }, "shown", error);
        if (!start) {
            state.SkipWithError(error.toStdString().c_str());
            return;
        }
        windowSeconds += start->shownSeconds;
        state.SetIterationTime(start->shownSeconds);
    }
    state.counters["window_ms"] = windowSeconds / double(state.iterations()) * 1000;
}

// The monitor after start-up, a switch to the other location and back, and six refreshes.
void BM_PeakMemoryRunning(benchmark::State &state)
{
    if (!demo().ok) {
        state.SkipWithError("the demo folder could not be prepared");
        return;
    }
    long peak = 0;
    QString error;
    for (auto _ : state) {
        const auto start = startChild(
            { QStringLiteral("--child-siteplan-exercise"), demo().dir.path() }, "painted", error);
        if (!start) {
            state.SkipWithError(error.toStdString().c_str());
            return;
        }
        state.SetIterationTime(start->seconds);
        peak = std::max(peak, start->peakKb);
    }
    state.counters["peak_MB"] = double(peak) / 1024;
}

BENCHMARK(BM_StartBareWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_StartSiteplan)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_StartRatio)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_StartSiteplanSilentLogger)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_PeakMemoryRunning)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 3) {
        const QString argument = QString::fromLocal8Bit(argv[2]);
        if (std::strcmp(argv[1], "--child-bare") == 0)
            return childBare(argc, argv, argument);
        if (std::strcmp(argv[1], "--child-siteplan") == 0)
            return childSiteplan(argc, argv, argument, Run::Counts);
        if (std::strcmp(argv[1], "--child-siteplan-exercise") == 0)
            return childSiteplan(argc, argv, argument, Run::Exercise);
        if (std::strcmp(argv[1], "--child-siteplan-silent") == 0)
            return childSiteplan(argc, argv, argument, Run::WindowOnly);
    }

    QCoreApplication app(argc, argv);
    g_self = QCoreApplication::applicationFilePath();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
