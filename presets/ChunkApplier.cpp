// The reading rules of every preset field: patch fields, module parameters, files and
// the values older builds wrote.
#include "presets/ChunkApplier.h"

#include "engine/Sonavor.h"
#include "presets/ChunkLayout.h"
#include "presets/PresetFileLoader.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace sonavor
{
namespace
{
    std::uint8_t asFlag (double value) noexcept { return value != 0.0 ? 1 : 0; }

    // Fields whose value is limited as it is read: the patch holds the limited value, a
    // route offsets from it and a save writes it back. (The other limited fields are
    // limited by their modules' setters; duration and bcrBits keep the stored value and
    // are limited where they take effect.) NaN is left to the setter.
    struct ReadRange
    {
        int id;
        double low, high;
    };
    constexpr ReadRange kLimitedOnRead[] = {
        { ChunkId::damp, 0.0, 1.0 },          { ChunkId::feedback, -1.0, 1.0 },   { ChunkId::delay, 0.0, 1.0 },
        { ChunkId::wsMode, 0.0, 1.0 },        { ChunkId::reso, 0.0, 1.0 },        { ChunkId::svfMode, 0.0, 1.0 },
        { ChunkId::noiseWaveform, 0.0, 1.0 }, { ChunkId::lfoWaveform, 0.0, 1.0 }, { ChunkId::length, -1.0, 1.0 },
        { ChunkId::start, -1.0, 1.0 },        { ChunkId::dcLevel, -1.0, 1.0 },    { ChunkId::bcrRate, 0.0, 1.0 },
        { ChunkId::efThresh, -1.0, 1.0 },
    };

    double limitedOnRead (int id, double value) noexcept
    {
        for (const auto& range : kLimitedOnRead)
            if (range.id == id)
                return std::isnan (value) ? value : std::clamp (value, range.low, range.high);
        return value;
    }

    constexpr int kInToggleChannels = 16;
    constexpr int kRoutesPerInput = 2;   // "inRouteTo" entries A and B of each input channel
} // namespace

float narrowToFloat (double value) noexcept
{
    constexpr double largest = std::numeric_limits<float>::max();
    if (value > largest)
        return std::numeric_limits<float>::infinity();
    if (value < -largest)
        return -std::numeric_limits<float>::infinity();
    return (float) value;  // NaN stays NaN
}

ChunkApplier::ChunkApplier (Sonavor& e, PresetFileLoader& l, std::array<int, 16>& counts) noexcept
    : engine (e), loader (l), inToggleCounts (counts)
{
}

ChunkApplier::~ChunkApplier()
{
    // Done once at the end rather than per "ovrr__" chunk: no block renders the patch
    // while a body is read into it, and a full patch has 4096 of these chunks.
    if (connectionsChanged)
        engine.patch().recomputeActive();
}

void ChunkApplier::assignType (int slot, int type)
{
    if (! isSlot (slot) || ! (isModuleType (type) || type == kNoModule))
        return;
    const int oldType = engine.getType (slot);
    if (isModuleType (oldType))
        engine.processor (oldType).releaseResources (slot);
    engine.setType (slot, kNoModule);
    for (int t = 0; t < kNumModuleTypes; ++t)
        engine.processor (t).resetSlot (slot);
    engine.setType (slot, type);
}

void ChunkApplier::apply (const ChunkFields& chunk)
{
    const auto& format = chunkFormat (chunk.id);
    if (! format.isKnown())
        return;
    if (format.global)
        applyGlobal (chunk);
    else if (isSlot (chunk.slot))
        applySlotField (chunk);
}

void ChunkApplier::applyGlobal (const ChunkFields& chunk)
{
    auto& patch = engine.patch();
    const auto on = asFlag (chunk.number);
    switch (chunk.id)
    {
        case ChunkId::flashEn:
            patch.flashEn = on;
            if (on == 0)
                for (auto& counter : patch.flashCounter)
                    counter = 0;
            break;
        case ChunkId::globalDelayEn: patch.globalDelayEn = on; break;
        case ChunkId::globalReverbEn: patch.globalReverbEn = on; break;
        case ChunkId::rotMinMax: patch.rotMinMax = on; break;
        case ChunkId::loadEn: patch.loadEn = on; break;
        case ChunkId::rateEn: patch.rateEn = on; break;
        default: break;
    }
}

void ChunkApplier::applySlotField (const ChunkFields& c)
{
    using namespace ChunkId;
    auto& patch = engine.patch();
    const int s = c.slot;
    const bool slotIndex = isSlot (c.index1);

    switch (c.id)
    {
        case ugType:
            if (c.number >= 0.0 && c.number <= kNoModule)
                assignType (s, (int) c.number);
            return;
        case isLeader: patch.isLeader[s] = asFlag (c.number); return;
        case follow:
            if (slotIndex)
                patch.follow[s][c.index1] = asFlag (c.number);
            return;
        case modTarget:
            if (c.index1 >= 0 && c.index1 < kMaxOutputs && isTarget (c.index2))
                patch.modTarget[s][c.index1][c.index2] = asFlag (c.number);
            return;
        case scalingModTarget:
            if (c.index1 >= 0 && c.index1 < kMaxOutputs && isTarget (c.index2))
                patch.scalingModTarget[s][c.index1][c.index2] = narrowToFloat (c.number);
            return;
        case modParam:
            if (isTarget (c.index1))
                patch.modParam[s][c.index1] = asFlag (c.number);
            return;
        case scalingModParam:
            if (isTarget (c.index1))
                patch.scalingModParam[s][c.index1] = narrowToFloat (c.number);
            return;
        case ovrr:
            if (slotIndex)
            {
                patch.ovrr[s][c.index1] = asFlag (c.number);
                connectionsChanged = true;
            }
            return;
        case networkPos:
            // (-1, -1) marks a slot that is not on the grid; place ignores cells outside it.
            if (engine.getType (s) != kNoModule)
                patch.place (s, c.index1, c.index2);
            return;
        case modBrightness: patch.modBrightness[s] = asFlag (c.number); return;
        case depth:
            if (slotIndex)
                patch.depth[s][c.index1] = narrowToFloat (c.number);
            return;
        case soloMode: patch.soloMode[s] = asFlag (c.number); return;
        case wantMidiNote: patch.wantMidiNote[s] = asFlag (c.number); return;

        // Written as 0.0 and never used.
        case midiModFactor: return;

        // Clock-synchronised sequencers run and follow the tempo together.
        case run:
        case tempo:
            applyModuleParameter (c);
            propagateToClockSynced (s, c.id == run ? "run" : "tempo",
                                    c.id == run ? (double) asFlag (c.number) : (double) narrowToFloat (c.number));
            return;

        // Ids of earlier builds, mapped onto the parameters that replaced them.
        case divFactor: engine.setParameter (s, "stepSeqDivFactor", 0, c.number); return;
        case samplerLoop: engine.setParameter (s, "msampLoop", 0, asFlag (c.number)); return;
        case samplerAutoFreq: engine.setParameter (s, "msampAuto", 0, asFlag (c.number)); return;
        case samplerTuneFreq: engine.setParameter (s, "msampTune", 0, narrowToFloat (c.number)); return;
        case xfade: engine.setParameter (s, "msampXfade", 0, narrowToFloat (c.number)); return;
        case samplerLayer:
        case pitchCalib:
            return;
        case outCh:
            if (c.index1 >= 0 && c.index1 < kNumIoChannels)
                engine.setParameter (s, "outCh8", c.index1, asFlag (c.number));  // row 0
            return;
        case inToggle:
            if (c.index1 >= 0 && c.index1 < kInToggleChannels && asFlag (c.number) != 0)
            {
                int& count = inToggleCounts[(size_t) c.index1];
                if (count < kRoutesPerInput)
                    engine.setParameter (s, "inRouteTo", c.index1 * kRoutesPerInput + count++, (double) c.index2 + 1.0);
            }
            return;

        default:
            applyModuleParameter (c);
            return;
    }
}

void ChunkApplier::applyModuleParameter (const ChunkFields& c)
{
    const auto& format = chunkFormat (c.id);
    if (! format.isModuleParameter() || ! format.indicesValid (c.index1, c.index2))
        return;
    const int index = c.index1 * format.count2 + c.index2;
    const int type = engine.getType (c.slot);

    switch (format.value)
    {
        case ChunkValue::text:
            // An empty path leaves what the slot's initialisation left.
            if (! c.text.empty() && isModuleType (type))
                loader.loadFile (engine, c.slot, format.parameter, index, c.text);
            break;
        case ChunkValue::flag:
            engine.setParameter (c.slot, format.parameter, index, asFlag (c.number));
            break;
        case ChunkValue::real:
        {
            const double value = limitedOnRead (c.id, c.number);
            engine.setParameter (c.slot, format.parameter, index, format.keepsDouble ? value : (double) narrowToFloat (value));
            break;
        }
        default:
            engine.setParameter (c.slot, format.parameter, index, c.number);
            break;
    }
}

void ChunkApplier::propagateToClockSynced (int slot, const char* parameter, double value)
{
    if (engine.getType (slot) != ModuleType::STE || engine.getParameter (slot, "clockSync", 0).value_or (0.0) == 0.0)
        return;
    for (int other = 0; other < kNumSlots; ++other)
        if (other != slot && engine.getType (other) == ModuleType::STE
            && engine.getParameter (other, "clockSync", 0).value_or (0.0) != 0.0)
            engine.setParameter (other, parameter, 0, value);
}
} // namespace sonavor
