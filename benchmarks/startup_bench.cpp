// From process start to the first paint of the main window, and to the first paint that
// shows the counts (logger-sim on loopback), against a bare Qt window that loads the same
// JPEG, in one run: at the demo's size and at full size; the window's first paint against a
// logger that never answers; and the peak memory of the monitor.
//
// Each measured start is a fresh process of one of two children beside this program:
// `startup_siteplan` runs the start-up of `main` (`FrmSiteplan` with its dialogs and web
// view, `Form_Load`), `startup_bare_window` a bare window. Each writes a line when the
// window's first paint is done ("shown") and one when the first paint showing the counts is
// done ("painted"). The parent times from just before the start of the child to the arrival
// of each line, so loading the program and its libraries counts. The simulators run on
// threads of the parent.
//
// Each line also carries the child's CPU time (user and system, every thread) and its peak
// resident memory. Lines for the child's entry into `main` (after the dynamic linker and
// static initialisation), the application object made and the window made split the CPU
// into phases; what Form_Load spends after these up to the paint is the window's own work.
#include "logger_sim.h"
#include "sim_thread.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

namespace {

// ---- parent side ----

// The two children: a bare window (Qt Widgets only) and the monitor's start-up as `main` runs
// it, each a program of its own so that each loads only the libraries it links.
QString g_bare;
QString g_siteplan;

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

// One report line of the child: when it arrived, the child's CPU and peak memory then.
struct Mark
{
    double seconds = 0;
    double cpuMs = 0;
    long peakKb = 0;
};

struct Start
{
    double shownSeconds = 0; // the window's first paint
    double seconds = 0; // the last line: the first paint with counts
    long peakKb = 0;
    double cpuMs = 0; // at the last line
    std::map<QByteArray, Mark> marks; // every line by its name
};

// Starts this program in a child mode and waits for its report lines, up to `last`.
std::optional<Start> startChild(
    const QString &program, const QStringList &arguments, const QByteArray &last, QString &error)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    child.start(program, arguments);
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
            if (parts.size() != 3) {
                done = true;
                break;
            }
            const Mark mark { now, parts[2].toDouble(), parts[1].toLong() };
            start.marks[parts[0]] = mark;
            if (parts[0] == "main" || parts[0] == "app" || parts[0] == "window")
                continue;
            if (parts[0] == "settled") {
                done = parts[0] == last;
                continue;
            }
            if (parts[0] == "shown") {
                start.shownSeconds = now;
            } else if (parts[0] == "painted" && start.shownSeconds == 0) {
                start.shownSeconds = now; // the bare window paints once
            }
            start.seconds = now;
            start.peakKb = mark.peakKb;
            start.cpuMs = mark.cpuMs;
            done = parts[0] == last || parts[0] == "nocounts";
        }
    }
    if (!child.waitForFinished(10000)) {
        child.kill();
        child.waitForFinished(5000);
    }
    if (!done || !line.startsWith(last)) {
        error = QStringLiteral("child %1 reported '%2'")
                    .arg(program + QLatin1Char(' ') + arguments.join(QLatin1Char(' ')),
                        QString::fromLatin1(line));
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

// A full-size site as one location: 128 units on two buses, 25 zones of five units, a
// 1920 x 1080 picture (the demo's, scaled and saved as a JPEG).
struct FullSizeFolder
{
    FullSizeFolder()
    {
        const QString location = dir.filePath(QStringLiteral("Full"));
        QImage demoPicture(
            QStringLiteral(SITEPLAN_SOURCE_DIR "/data/demo/Exhibition Hall/siteplan.jpg"));
        if (!dir.isValid() || demoPicture.isNull() || !QDir().mkpath(location))
            return;
        picture = location + QStringLiteral("/siteplan.jpg");
        if (!demoPicture.scaled(1920, 1080).save(picture, "JPG", 90))
            return;
        QByteArray units = "[VXQsiteplan Configuration]\r\n\r\nLocationName=Full\r\n"
                           "IPaddress=127.0.0.1\r\nPortNumber="
            + QByteArray::number(sim.port()) + "\r\n";
        for (int i = 1; i <= 128; ++i) {
            units += QStringLiteral("\r\n[Location]\r\nID=%1\r\nName=Unit %1\r\nHighway=%2\r\n"
                                    "Address=%3\r\nSensorType=0\r\nChannelA=1\r\nChannelB=2\r\n"
                                    "Xpos=%4\r\nYpos=%5\r\nCor1=100\r\nCor2=100\r\n")
                         .arg(i)
                         .arg(i <= 64 ? 1 : 2)
                         .arg((i - 1) % 64 + 1)
                         .arg(300 + (i - 1) / 16 * 1800)
                         .arg(200 + (i - 1) % 16 * 1700)
                         .toLatin1();
        }
        QByteArray zones = "[VXQsiteplan zoneconfiguration]\r\n";
        for (int z = 1; z <= 25; ++z) {
            zones += QStringLiteral("\r\n[Zone]\r\nID=%1\r\nName=Area %1\r\nCtype=0\r\n")
                         .arg(z)
                         .toLatin1();
            for (int j = 1; j <= 5; ++j) {
                const QByteArray unit = QByteArray::number((z - 1) * 5 + j);
                zones += "CH=+A" + unit + "\r\nCH=-B" + unit + "\r\n";
            }
        }
        ok = writeFile(dir.filePath(QStringLiteral("locations.ini")),
                 "[VXQsiteplan locationconfiguration]\r\n\r\nFull\r\n")
            && writeFile(location + QStringLiteral("/UnitConfig.ini"), units)
            && writeFile(location + QStringLiteral("/Zone.ini"), zones);
    }
    static bool writeFile(const QString &path, const QByteArray &text)
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
    }
    loggersim::SimThread sim;
    QTemporaryDir dir;
    QString picture;
    bool ok = false;
};

FullSizeFolder &fullSize()
{
    static FullSizeFolder folder;
    return folder;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Bare window and Siteplan alternating, each pair started one after the other so that both
// see the same load; medians over the pairs, and the CPU of Siteplan's phases.
void runPairs(benchmark::State &state, const QString &folder, const QString &picture)
{
    std::map<std::string, std::vector<double>> series;
    QString error;
    const auto cpuAt = [](const Start &start, const char *mark) {
        const auto found = start.marks.find(mark);
        return found == start.marks.end() ? 0.0 : found->second.cpuMs;
    };
    for (auto _ : state) {
        const auto bare = startChild(g_bare, { picture }, "painted", error);
        if (!bare)
            break;
        const auto ours
            = startChild(g_siteplan, { QStringLiteral("counts"), folder }, "settled", error);
        if (!ours)
            break;
        series["bare_ms"].push_back(bare->seconds * 1000);
        series["bare_cpu_ms"].push_back(bare->cpuMs);
        series["bare_peak_MB"].push_back(double(bare->peakKb) / 1024);
        series["bare_cpu_main_ms"].push_back(cpuAt(*bare, "main"));
        series["bare_cpu_app_ms"].push_back(cpuAt(*bare, "app") - cpuAt(*bare, "main"));
        series["siteplan_ms"].push_back(ours->seconds * 1000);
        series["siteplan_window_ms"].push_back(ours->shownSeconds * 1000);
        series["siteplan_cpu_ms"].push_back(ours->cpuMs);
        series["siteplan_peak_MB"].push_back(double(ours->peakKb) / 1024);
        series["cpu_main_ms"].push_back(cpuAt(*ours, "main"));
        series["cpu_app_ms"].push_back(cpuAt(*ours, "app") - cpuAt(*ours, "main"));
        series["cpu_window_ms"].push_back(cpuAt(*ours, "window") - cpuAt(*ours, "app"));
        series["cpu_load_to_paint_ms"].push_back(ours->cpuMs - cpuAt(*ours, "window"));
        series["cpu_ratio"].push_back(ours->cpuMs / bare->cpuMs);
        series["time_ratio"].push_back(ours->seconds / bare->seconds);
        series["window_ratio"].push_back(ours->shownSeconds / bare->seconds);
        series["peak_ratio"].push_back(double(ours->peakKb) / double(bare->peakKb));
        // The start-up reading written as well, which the first paint no longer waits for.
        const auto settled = ours->marks.find("settled");
        if (settled != ours->marks.end()) {
            series["settled_cpu_ratio"].push_back(settled->second.cpuMs / bare->cpuMs);
            series["settled_peak_MB"].push_back(double(settled->second.peakKb) / 1024);
            series["settled_peak_ratio"].push_back(
                double(settled->second.peakKb) / double(bare->peakKb));
        }
        state.SetIterationTime(bare->seconds + ours->seconds);
    }
    if (!error.isEmpty()) {
        state.SkipWithError(error.toStdString().c_str());
        return;
    }
    for (const auto &[name, values] : series)
        state.counters[name] = median(values);
}

// Full size against a bare window showing the same 1920 x 1080 picture.
void BM_StartPairsFullSize(benchmark::State &state)
{
    if (!fullSize().ok) {
        state.SkipWithError("the full-size folder could not be prepared");
        return;
    }
    runPairs(state, fullSize().dir.path(), fullSize().picture);
}

// The demo's size (first location: 720 x 450, five units, five zones) against its picture.
void BM_StartPairsDemo(benchmark::State &state)
{
    if (!demo().ok) {
        state.SkipWithError("the demo folder could not be prepared");
        return;
    }
    runPairs(state, demo().dir.path(), demo().picture);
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
            const auto start = startChild(g_bare, { demo().picture }, "painted", error);
            if (!start)
                break;
            bareSeconds += start->seconds;
            barePeak = std::max(barePeak, start->peakKb);
            total += start->seconds;
        }
        if (siteplan) {
            const auto start = startChild(
                g_siteplan, { QStringLiteral("counts"), demo().dir.path() }, "painted", error);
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
            g_siteplan, { QStringLiteral("silent"), silentDemo().dir.path() }, "shown", error);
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
            g_siteplan, { QStringLiteral("exercise"), demo().dir.path() }, "painted", error);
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
BENCHMARK(BM_StartPairsFullSize)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(12);
BENCHMARK(BM_StartPairsDemo)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(12);
BENCHMARK(BM_StartSiteplanSilentLogger)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_PeakMemoryRunning)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QString here = QCoreApplication::applicationDirPath();
    g_bare = here + QStringLiteral("/startup_bare_window");
    g_siteplan = here + QStringLiteral("/startup_siteplan");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
