// The table of clamped parameters, by type and identifier.
#include "tools/preset/ParameterRules.h"

#include "engine/EngineConstants.h"

#include <iterator>

namespace sonavor::presettool
{
namespace
{
    constexpr int kAnyType = -1;

    struct ClampRule
    {
        int type;
        const char* id;
        double min, max;
    };

    // The frequency of every type that stores one is used as freq + freqFine, held to
    // 0..20000 Hz; the rest are the ranges values are clamped to on load or in use.
    constexpr ClampRule kClampRules[] = {
        {kAnyType, "freq", 0.0, 20000.0},
        {ModuleType::COM, "damp", 0.0, 1.0},
        {ModuleType::COM, "feedback", -1.0, 1.0},
        {ModuleType::COM, "delay", 0.0, 1.0},
        {ModuleType::WS, "wsMode", 0.0, 1.0},
        {ModuleType::SVF, "reso", 0.0, 1.0},
        {ModuleType::SVF, "svfMode", 0.0, 1.0},
        {ModuleType::NOI, "noiseWaveform", 0.0, 1.0},
        {ModuleType::LFO, "lfoWaveform", 0.0, 1.0},
        {ModuleType::SAM, "msampStart", -1.0, 1.0},
        {ModuleType::SAM, "msampLength", -1.0, 1.0},
        {ModuleType::SAM, "msampXfade", 0.0, 1.0},
        {ModuleType::SAM, "msampFreq", 0.0, 20000.0},
        {ModuleType::SAM, "msampTune", 0.0, 20000.0},
        {ModuleType::GRA, "start", -1.0, 1.0},
        {ModuleType::GRA, "length", -1.0, 1.0},
        {ModuleType::GRA, "grfreq", 0.0, 20000.0},
        {ModuleType::GRA, "grText", 0.0, 0.999},
        {ModuleType::GRA, "grGrainDur", 1.0, 200.0},
        {ModuleType::GRA, "grNrGrains", 1.0, 1000.0},
        {ModuleType::GRA, "grRandom", 0.0, 1.0},
        {ModuleType::GRA, "grDub", 0.0, 1.0},
        {ModuleType::GRA, "grBlend", 0.0, 1.0},
        {ModuleType::GRA, "grPan", -1.0, 1.0},
        {ModuleType::GRA, "grPanRand", 0.0, 1.0},
        {ModuleType::WTO, "wavetableX", 0.0, 1.0},
        {ModuleType::WTO, "wavetableY", 0.0, 1.0},
        {ModuleType::WTO, "wavetableZ", 0.0, 1.0},
        {ModuleType::WTO, "wavetableSpread", 1.0, 2.0},
        {ModuleType::WTO, "wavetableNrOscs", 1.0, 4.0},
        {ModuleType::DCG, "dcLevel", -1.0, 1.0},
        {ModuleType::STE, "velPatt", 0.0, 63.0},
        {ModuleType::STE, "stepSeqFrom", 0.0, 63.0},
        {ModuleType::STE, "seqLen", 1.0, 64.0},
        {ModuleType::STE, "stepSeqDivFactor", 0.05, 128.0},
        {ModuleType::STE, "duration", -1.0, 1.0},
        {ModuleType::MTQ, "mtqRootFreq", 1.0, 5000.0},
        {ModuleType::BCR, "bcrBits", 1.0, 32.0},
        {ModuleType::BCR, "bcrRate", 0.0, 1.0},
        {ModuleType::EFL, "efThresh", -1.0, 1.0},
        {ModuleType::BUS, "buDest", 1.0, 64.0},
        {ModuleType::BUS, "buSrc", 1.0, 64.0},
        {ModuleType::PMM, "pmmPower", 0.0, 10.0},
        {ModuleType::PMM, "pmmTension", 0.01, 0.4},
    };

    bool idIs (const char* a, std::string_view b) noexcept
    {
        return std::string_view (a) == b;
    }
} // namespace

std::optional<ValueRange> clampRange (int type, std::string_view id) noexcept
{
    for (const auto& rule : kClampRules)
        if ((rule.type == type || rule.type == kAnyType) && idIs (rule.id, id))
            return ValueRange{rule.min, rule.max};
    return std::nullopt;
}

} // namespace sonavor::presettool
