// From process start to the first paint of the main window showing the counts of the demo
// location (logger-sim on loopback), against a bare Qt window that loads the same JPEG, in
// one run; and the peak memory of the monitor.
//
// Each measured start is a fresh process: this program starts itself in a child mode that
// runs the start-up of `main` (a `FrmSiteplan` on a program folder, `Form_Load`, `show`)
// or the bare window, and writes one line once the first paint of its window is done.
// The parent times from just before the start of the child to the arrival of that line,
// so loading the program and its libraries counts. The simulator runs on a thread of the
// parent.
#include "config_store/model.h"
#include "first_paint.h"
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

void report(const char *what)
{
    std::printf("%s %ld\n", what, peakResidentKb());
    std::fflush(stdout);
}

int childBare(int argc, char *argv[], const QString &picture)
{
    QApplication app(argc, argv);
    QLabel window;
    window.setPixmap(QPixmap(picture));
    FirstPaint watch(&window, [] {
        report("painted");
        QCoreApplication::exit(0);
    });
    window.show();
    return QApplication::exec();
}

// `main`'s start-up on `folder`; with `exercise` the window then switches to the second
// location and back and refreshes a few times before the peak memory is read.
int childSiteplan(int argc, char *argv[], const QString &folder, bool exercise)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Siteplan"));
    Model model;
    FrmSiteplan window(model, folder, nullptr);
    FirstPaint watch(&window, [&window, exercise] {
        if (!window.updateText().startsWith(QLatin1String("Last update"))) {
            report("nocounts");
        } else if (!exercise) {
            report("painted");
        } else {
            window.mnulocation1_Click(1);
            for (int i = 0; i < 5; ++i)
                window.CmdRefresh_Click();
            window.mnulocation1_Click(0);
            window.CmdRefresh_Click();
            report(window.updateText().startsWith(QLatin1String("Last update")) ? "painted"
                                                                                : "nocounts");
        }
        QCoreApplication::exit(0);
    });
    window.Form_Load();
    window.show();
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
    DemoFolder()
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
    double seconds = 0;
    long peakKb = 0;
};

// Starts this program in a child mode and waits for its report line.
std::optional<Start> startChild(const QStringList &arguments, QString &error)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    child.start(g_self, arguments);
    QByteArray line;
    while (!line.contains('\n') && child.waitForReadyRead(30000))
        line += child.readAllStandardOutput();
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    if (!child.waitForFinished(10000)) {
        child.kill();
        child.waitForFinished(5000);
    }
    const QList<QByteArray> parts = line.trimmed().split(' ');
    if (parts.size() != 2 || parts[0] != "painted") {
        error = QStringLiteral("child %1 reported '%2'")
                    .arg(arguments.join(QLatin1Char(' ')), QString::fromLatin1(line.trimmed()));
        return std::nullopt;
    }
    return Start { seconds, parts[1].toLong() };
}

DemoFolder &demo()
{
    static DemoFolder folder;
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
    long barePeak = 0;
    long siteplanPeak = 0;
    QString error;
    for (auto _ : state) {
        double total = 0;
        if (bare) {
            const auto start
                = startChild({ QStringLiteral("--child-bare"), demo().picture }, error);
            if (!start)
                break;
            bareSeconds += start->seconds;
            barePeak = std::max(barePeak, start->peakKb);
            total += start->seconds;
        }
        if (siteplan) {
            const auto start
                = startChild({ QStringLiteral("--child-siteplan"), demo().dir.path() }, error);
            if (!start)
                break;
            siteplanSeconds += start->seconds;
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
        const auto start
            = startChild({ QStringLiteral("--child-siteplan-exercise"), demo().dir.path() }, error);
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
BENCHMARK(BM_PeakMemoryRunning)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 3 && std::strcmp(argv[1], "--child-bare") == 0)
        return childBare(argc, argv, QString::fromLocal8Bit(argv[2]));
    if (argc == 3 && std::strcmp(argv[1], "--child-siteplan") == 0)
        return childSiteplan(argc, argv, QString::fromLocal8Bit(argv[2]), false);
    if (argc == 3 && std::strcmp(argv[1], "--child-siteplan-exercise") == 0)
        return childSiteplan(argc, argv, QString::fromLocal8Bit(argv[2]), true);

    QCoreApplication app(argc, argv);
    g_self = QCoreApplication::applicationFilePath();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
