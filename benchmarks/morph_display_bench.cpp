// Cost of one value update on a zone display (6 digits, hexagonal, 3D fill,
// 2050 x 555 twips) against QLCDNumber::display plus a render of a QLCDNumber of
// the same size, and the cost of one Rebuild.
//
//   QT_QPA_PLATFORM=offscreen build/default/benchmarks/bench_morph_display
//
// Both update benchmarks end with the widget rendered into an image of its size,
// which is what presenting the update on screen costs at least. BM_UpdateRatio runs
// both in one loop and reports how many times cheaper our update is.

#include "bench_main.h"
#include "controls/morph_display.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLCDNumber>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

std::unique_ptr<MorphDisplay> zoneDisplay()
{
    auto display = std::make_unique<MorphDisplay>();
    display->setSizeTwips(2050, 555);
    display->setNumDigits(6);
    display->setNumDigitsExp(0);
    display->setSegmentHeight(12);
    display->setSegmentWidth(4);
    display->setSegmentHeightExp(3);
    display->setSegmentStyle(0);
    display->setSegmentFillStyle(2);
    display->setSegmentLitColor(morph::rgbRef(0, 192, 0));
    display->setSegmentLitColorNeg(morph::rgbRef(255, 0, 0));
    display->setBurnInColor(morph::rgbRef(0, 64, 0));
    display->setBurnInColorNeg(morph::rgbRef(64, 0, 0));
    display->setBackColor1(morph::ButtonFaceColor);
    display->setBackColor2(morph::ButtonFaceColor);
    display->setSeg3DColor1(morph::ButtonFaceColor);
    display->setSeg3DColor2(morph::rgbRef(0, 128, 0));
    display->setBorderColor(morph::rgbRef(128, 128, 128));
    display->setValue(QStringLiteral("123456"));
    return display;
}

std::unique_ptr<QLCDNumber> lcdNumber()
{
    auto lcd = std::make_unique<QLCDNumber>(6);
    lcd->resize(137, 37);
    lcd->setSegmentStyle(QLCDNumber::Filled);
    lcd->display(QStringLiteral("123456"));
    return lcd;
}

// One update: a change of the last digit, then the widget rendered.
struct MorphUpdate
{
    std::unique_ptr<MorphDisplay> display = zoneDisplay();
    QImage target { display->size(), QImage::Format_RGB32 };
    int n = 0;
    void operator()()
    {
        display->setValue(++n % 2 ? QStringLiteral("123457") : QStringLiteral("123456"));
        display->render(&target);
    }
};

struct LcdUpdate
{
    std::unique_ptr<QLCDNumber> lcd = lcdNumber();
    QImage target { lcd->size(), QImage::Format_RGB32 };
    int n = 0;
    void operator()()
    {
        lcd->display(++n % 2 ? QStringLiteral("123457") : QStringLiteral("123456"));
        lcd->render(&target);
    }
};

void BM_MorphDisplayValueUpdate(benchmark::State &state)
{
    MorphUpdate update;
    for (auto _ : state)
        update();
}
BENCHMARK(BM_MorphDisplayValueUpdate);

void BM_QLCDNumberDisplayAndRender(benchmark::State &state)
{
    LcdUpdate update;
    for (auto _ : state)
        update();
}
BENCHMARK(BM_QLCDNumberDisplayAndRender);

// Both updates in one run; the counter is QLCDNumber's time over ours.
void BM_UpdateRatio(benchmark::State &state)
{
    MorphUpdate morph;
    LcdUpdate lcd;
    constexpr int Rounds = 200;
    double morphNs = 0;
    double lcdNs = 0;
    QElapsedTimer timer;
    for (auto _ : state) {
        timer.start();
        for (int i = 0; i < Rounds; ++i)
            morph();
        morphNs += double(timer.nsecsElapsed());
        timer.start();
        for (int i = 0; i < Rounds; ++i)
            lcd();
        lcdNs += double(timer.nsecsElapsed());
    }
    state.counters["morph_ns_per_update"] = morphNs / (double(state.iterations()) * Rounds);
    state.counters["qlcd_ns_per_update"] = lcdNs / (double(state.iterations()) * Rounds);
    state.counters["qlcd_over_morph"] = morphNs > 0 ? lcdNs / morphNs : 0.0;
}
BENCHMARK(BM_UpdateRatio)->Unit(benchmark::kMillisecond);

void BM_MorphDisplayRebuild(benchmark::State &state)
{
    auto display = zoneDisplay();
    for (auto _ : state)
        display->Rebuild();
}
BENCHMARK(BM_MorphDisplayRebuild);

} // namespace

int main(int argc, char **argv)
{
    return runBenchmarks<QApplication>(argc, argv);
}
