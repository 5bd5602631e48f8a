#pragma once

#include "BenchContext.h"

#include <benchmark/benchmark.h>

// The body of a Google Benchmark main whose inputs are made in memory:
// the context lines every bench gives, then the benchmarks. Its caller has
// set up the process first, as the program does.
inline int runGeneratedBenchmarks(int& argc, char** argv)
{
    benchmark::AddCustomContext("corpus", "generated in memory");
    benchmark::AddCustomContext("load", BenchContext::loadAverage().toStdString());
    benchmark::AddCustomContext("peers", "none");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
