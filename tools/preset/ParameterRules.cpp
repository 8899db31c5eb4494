// The table of clamped parameters and enumerated values, by type and identifier.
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

    struct Meaning
    {
        int type;
        const char* id;
        const char* text;
    };

    constexpr Meaning kMeanings[] = {
        {ModuleType::NOI, "noiseWaveform",
         "below 0.5: toggle (sample and hold at the rate); from 0.5: white noise"},
        {ModuleType::LFO, "lfoWaveform",
         "kept for older patches: every waveform has its own output (Sn, Sw, Sq, Tr and inverted)"},
        {ModuleType::SVF, "svfMode",
         "kept for older patches: every response has its own output (High, Band, Low, Peak, Notch)"},
        {ModuleType::WS, "wsMode", "one shaping mode: any value in 0..1 selects it"},
        {ModuleType::SAM, "samplerMultiChMode",
         "0: each layer plays one channel; 1: each layer plays every channel of its file on outputs Out1, "
         "Out2 and on"},
        {ModuleType::GRA, "grLive",
         "0: grains from grSample; 1: grains from a ten-second recording of In1 and In2 (opened by RGate)"},
        {ModuleType::INP, "inRouteTo",
         "per input channel, routes A and B: 0 nowhere; 1..24 the output number"},
        {ModuleType::BUS, "buDest", "bus number 1..64 this module writes"},
        {ModuleType::BUS, "buSrc", "bus number 1..64 this module reads"},
        {ModuleType::OUT, "outCh8",
         "24 x 24 flags: input row (In1..In24) to device output channel; 1 connects"},
        {ModuleType::MIDI, "mmCH", "16 flags: 1 listens to MIDI channel 1..16"},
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

const char* valueMeaning (int type, std::string_view id) noexcept
{
    for (const auto& meaning : kMeanings)
        if (meaning.type == type && idIs (meaning.id, id))
            return meaning.text;
    return nullptr;
}
} // namespace sonavor::presettool
