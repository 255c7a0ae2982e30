// Opening the History window on a day of minute readings of a full-size site (128 units
// on two buses, 25 zones, 1440 readings): from creating the window to the end of the
// first paint of its chart, which is when the operator sees the day. Offscreen, in one
// process; the first opening of a run (Qt Charts and the database not yet touched) is
// reported apart as `first_ms`.
#include "first_paint.h"
#include "history_day.h"
#include "history_window/day_chart.h"
#include "history_window/history_window.h"
#include "qt_benchmark_main.h"
#include "quiet_logger.h"

#include <QApplication>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <QXYSeries>
#include <benchmark/benchmark.h>

#include <optional>

namespace {

// Today and the same day a week before, full of readings.
class Location
{
public:
    Location()
    {
        folder = dir.path();
        history::Writer writer(ZoneTotal, history::Settings());
        const QDate today = QDate::currentDate();
        benchhistory::writeDay(writer, folder, today.addDays(-7), 0.8, 7);
        benchhistory::writeDay(writer, folder, today, 1.0, 1);
        ok = writer.statusText().isEmpty();
        writer.close();
    }

    QTemporaryDir dir;
    QString folder;
    bool ok = false;
};

Location &location()
{
    static Location filled;
    return filled;
}

// Arguments: the interval (0 one minute, 1 fifteen minutes, the window's default,
// 2 one hour) and whether the day a week before is laid over it.
void BM_OpenHistoryWindow(benchmark::State &state)
{
    if (!location().ok) {
        state.SkipWithError("the history could not be written");
        return;
    }
    std::optional<double> first;
    qsizetype points = 0;
    QuietMessages messages;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        HistoryWindow window(messages);
        window.findChild<QComboBox *>(QStringLiteral("CboInterval"))
            ->setCurrentIndex(int(state.range(0)));
        window.findChild<QCheckBox *>(QStringLiteral("ChkCompare"))
            ->setChecked(state.range(1) != 0);
        window.showLocation(location().folder, QStringLiteral("Bench"));
        auto *view = window.findChild<QChartView *>(QStringLiteral("chartView"));
        QEventLoop loop;
        FirstPaint painted(view->viewport(), [&loop] { loop.quit(); });
        QTimer::singleShot(10000, &loop, &QEventLoop::quit); // a paint that never comes fails below
        window.show();
        loop.exec();
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        if (!first)
            first = seconds;
        points = 0;
        for (QAbstractSeries *series : window.chart()->series())
            points += qobject_cast<QXYSeries *>(series)->count();
        if (!window.message().isEmpty() || points == 0 || seconds >= 10) {
            state.SkipWithError("the chart was not shown");
            return;
        }
    }
    state.counters["first_ms"] = first.value_or(0) * 1000;
    state.counters["points"] = double(points);
}
BENCHMARK(BM_OpenHistoryWindow)
    ->ArgNames({ "interval", "compare" })
    ->Args({ 1, 0 })
    ->Args({ 0, 0 })
    ->Args({ 2, 0 })
    ->Args({ 0, 1 })
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return runQtBenchmarks<QApplication>(argc, argv);
}
