// The three reference patches the engine is compared on with other patching systems, built
// in code: a bank of sine oscillators, a set of subtractive voices and a noise-comb-reverb
// chain, with the unit each is counted in (oscillators, voices, chains). Same modules,
// routes and settings as the JSON versions the comparison renders offline.
#pragma once

#include "bench/DensePatch.h"

#include <cmath>
#include <string>
#include <vector>

namespace sonavor::bench
{
namespace reference
{
    // Output numbers by type.
    constexpr int kLfoSine = 0, kLfoSaw = 1, kLfoMinusSaw = 5;
    constexpr int kSvfLow = 2;
    // Target numbers.
    constexpr int kOutIn1 = 37, kOutIn2 = 52;
    constexpr int kSvfCutoff = 8, kSvfInput = 11;
    constexpr int kEnvGate = 38;
    constexpr int kVcaA1 = 177, kVcaC1 = 181;
    constexpr int kComInput = 3;
    constexpr int kRvbLeft = 130, kRvbRight = 131;

    inline void route (Sonavor& engine, int source, int output, int destination, int target, float scaling)
    {
        connectAndRoute (engine, source, output, destination, target);
        engine.patch().setSend (source, output, target, true, scaling);
    }

    inline void module (Sonavor& engine, int slot, int type)
    {
        engine.resetSlot (slot);
        engine.setType (slot, type);
        engine.patch().place (slot, slot / 2, slot % 2);
    }
} // namespace reference

struct ReferencePatch
{
    std::string name;
    int units;                     // oscillators, voices or chains
    void (*build) (Sonavor&);
};

// 63 sine LFOs at 55 Hz * 2^(i/12), each panned into OUT 1 and 2 (gains (1 - p) / 64 and p / 64, p = i / 63).
inline void buildOscillatorBank (Sonavor& engine)
{
    using namespace reference;
    constexpr int kOut = 63;
    module (engine, kOut, ModuleType::OUT);
    for (int i = 0; i < 63; ++i)
    {
        module (engine, i, ModuleType::LFO);
        engine.setParameter (i, "freq", 0, 55.0 * std::exp2 (i / 12.0));
        const float pan = (float) i / 63.0f;
        route (engine, i, kLfoSine, kOut, kOutIn1, (1.0f - pan) / 64.0f);
        route (engine, i, kLfoSine, kOut, kOutIn2, pan / 64.0f);
    }
}

// 14 voices: a saw LFO at 55 Hz * 2^(i/4) into an SVF low-pass at 1200 Hz (resonance 0.75)
// swept by a sine LFO at 0.25 + 0.15 i Hz, through a VCA channel opened by an ENV (10 ms,
// 100 ms to 0.6, held, 80 ms) whose gate is a DCG at 1 plus a 2 Hz saw; 4 VCAs into one OUT.
inline void buildVoices (Sonavor& engine)
{
    using namespace reference;
    constexpr int kVoices = 14, kFirstVca = 4 * kVoices, kOut = kFirstVca + 4, kClock = kOut + 1, kDc = kOut + 2;
    module (engine, kOut, ModuleType::OUT);
    module (engine, kClock, ModuleType::LFO);
    engine.setParameter (kClock, "freq", 0, 2.0);
    module (engine, kDc, ModuleType::DCG);
    engine.setParameter (kDc, "dcLevel", 0, 1.0);
    for (int q = 0; q < 4; ++q)
    {
        module (engine, kFirstVca + q, ModuleType::VCA);
        for (int c = 0; c < 4; ++c)
        {
            engine.setParameter (kFirstVca + q, "vaAudioAtt", c, 1.0);
            engine.setParameter (kFirstVca + q, "vaGain", c, 0.0);
            engine.setParameter (kFirstVca + q, "vaControlAtt", c, 1.0);
        }
    }
    for (int i = 0; i < kVoices; ++i)
    {
        const int saw = 4 * i, lfo = saw + 1, svf = saw + 2, env = saw + 3, vca = kFirstVca + i / 4, channel = i % 4;
        module (engine, saw, ModuleType::LFO);
        engine.setParameter (saw, "freq", 0, 55.0 * std::exp2 (i / 4.0));
        module (engine, lfo, ModuleType::LFO);
        engine.setParameter (lfo, "freq", 0, 0.25 + 0.15 * i);
        module (engine, svf, ModuleType::SVF);
        engine.setParameter (svf, "freq", 0, 1200.0);
        engine.setParameter (svf, "reso", 0, 0.75);
        module (engine, env, ModuleType::ENV);
        for (const auto& [id, value] : { std::pair { "attack", 0.01 }, { "decay", 0.1 }, { "sustain", 1.0 }, { "release", 0.08 },
                                         { "sustainLvl", 0.6 }, { "targetA", 150.0 }, { "targetDR", 150.0 }, { "loop", 0.0 },
                                         { "sustainHold", 1.0 } })
            engine.setParameter (env, id, 0, value);
        route (engine, saw, kLfoMinusSaw, svf, kSvfInput, 0.5f);
        route (engine, lfo, kLfoSine, svf, kSvfCutoff, 0.7200144f);
        route (engine, svf, kSvfLow, vca, kVcaA1 + channel, 1.0f);
        route (engine, env, 0, vca, kVcaC1 + channel, 1.0f);
        route (engine, kClock, kLfoSaw, env, kEnvGate, 0.8333333f);
        route (engine, kDc, 0, env, kEnvGate, 1.0f);
        const float pan = (float) i / 15.0f;
        route (engine, vca, channel, kOut, kOutIn1, (1.0f - pan) / 16.0f * 2.0f);
        route (engine, vca, channel, kOut, kOutIn2, pan / 16.0f * 2.0f);
    }
}

// White noise into a comb (feedback 0.5, no damping, its longest delay), the comb into a
// reverb (wet only, ambience 0.22) and, at 0.25, into OUT; the reverb into OUT at 0.19.
inline void buildEffectChain (Sonavor& engine)
{
    using namespace reference;
    module (engine, 0, ModuleType::NOI);
    engine.setParameter (0, "noiseWaveform", 0, 1.0);
    module (engine, 1, ModuleType::COM);
    engine.setParameter (1, "damp", 0, 0.0);
    engine.setParameter (1, "feedback", 0, 0.5);
    engine.setParameter (1, "delay", 0, 1.0);
    module (engine, 2, ModuleType::RVB);
    engine.setParameter (2, "rvReverbMix", 0, 0.0);
    engine.setParameter (2, "rvReverbDecay", 0, 0.22);
    engine.setParameter (2, "rvReverbPre", 0, 0.0);
    engine.setParameter (2, "rvReverbWidth", 0, 1.0);
    module (engine, 3, ModuleType::OUT);
    route (engine, 0, 0, 1, kComInput, 1.0f);
    route (engine, 1, 0, 2, kRvbLeft, 1.0f);
    route (engine, 1, 0, 2, kRvbRight, 1.0f);
    route (engine, 1, 0, 3, kOutIn1, 0.25f);
    route (engine, 1, 0, 3, kOutIn2, 0.25f);
    route (engine, 2, 0, 3, kOutIn1, 0.19f);
    route (engine, 2, 1, 3, kOutIn2, 0.19f);
}

// One OUT slot that nothing reaches: the block function's own cost.
inline void buildEmptyPatch (Sonavor& engine) { reference::module (engine, 0, ModuleType::OUT); }

inline std::vector<ReferencePatch> referencePatches()
{
    return { { "empty", 1, buildEmptyPatch },
             { "oscillator bank", 63, buildOscillatorBank },
             { "voices", 14, buildVoices },
             { "effect chain", 1, buildEffectChain } };
}
} // namespace sonavor::bench
