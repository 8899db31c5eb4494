// The main function the benchmark executables share.
#pragma once

#include <benchmark/benchmark.h>
#include <juce_core/juce_core.h>

namespace sonavor::bench
{
// Runs the benchmarks the command line selects, after registerBenchmarks (if any) has
// added the ones only known at run time. The engine's diagnostic log lines (worker stops,
// buffer sizes) would interleave with the figures; a silent logger keeps the report readable.
inline int runBenchmarks (int argc, char** argv, void (*registerBenchmarks)() = nullptr)
{
    struct SilentLogger final : juce::Logger
    {
        void logMessage (const juce::String&) override {}
    } silent;
    juce::Logger::setCurrentLogger (&silent);
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    if (registerBenchmarks != nullptr)
        registerBenchmarks();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    juce::Logger::setCurrentLogger (nullptr);
    return 0;
}
} // namespace sonavor::bench
