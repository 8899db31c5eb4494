// Shared set-up of the preset fuzz targets: a quiet logger and reusable engines.
#pragma once

#include "engine/Sonavor.h"
#include "presets/PatchReset.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace sonavor::fuzz
{
// Skip lines of unknown chunks would otherwise flood the fuzzer's output.
class SilentLogger final : public juce::Logger
{
    void logMessage (const juce::String&) override {}
};

inline void installSilentLogger()
{
    static SilentLogger logger;
    juce::Logger::setCurrentLogger (&logger);
}

// An engine kept across inputs (building one per input would dominate the run time),
// reset before each use as a preset load resets it.
inline Sonavor& freshEngine (int which = 0)
{
    static std::unique_ptr<Sonavor> engines[2] = { std::make_unique<Sonavor>(), std::make_unique<Sonavor>() };
    auto& engine = *engines[which];
    resetPatchForLoad (engine);
    return engine;
}
} // namespace sonavor::fuzz
