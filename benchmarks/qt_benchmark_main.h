#pragma once

#include <QByteArray>
#include <benchmark/benchmark.h>

// The main of a benchmark program that needs a Qt application object of type `App`:
// off screen unless QT_QPA_PLATFORM names a platform.
template <typename App> int runQtBenchmarks(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    App app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
