#pragma once

// The body of every benchmark program's main(), after its own set-up.

#include <benchmark/benchmark.h>

#include <functional>
#include <vector>

namespace zoza::bench {

inline std::vector<std::function<void()>>& releasesAtTheEnd()
{
    static std::vector<std::function<void()>> releases;
    return releases;
}

// For objects a benchmark keeps in a static that need the application object
// to be freed (windows): `release` frees one when the benchmarks are done,
// while the application still exists, not among the program's statics at
// exit. Returns true, to initialise a static flag with.
inline bool releaseAtTheEnd(std::function<void()> release)
{
    releasesAtTheEnd().push_back(std::move(release));
    return true;
}

inline int runBenchmarks(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    for (const std::function<void()>& release : releasesAtTheEnd())
        release();
    benchmark::Shutdown();
    return 0;
}

} // namespace zoza::bench
