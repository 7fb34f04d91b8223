#pragma once

// The body of every benchmark executable's main, after its own set-up.

#include <benchmark/benchmark.h>

namespace bench {

inline int runBenchmarks(int &argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace bench
