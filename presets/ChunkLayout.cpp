// The chunk formats of the version 5 preset and the per-type chunk order of the writer.
#include "presets/ChunkLayout.h"

#include "engine/Catalog.h"
#include "engine/EngineConstants.h"

#include <array>
#include <cstring>

namespace sonavor
{
namespace
{
    using namespace ChunkId;
    using enum ChunkValue;

    //==============================================================================
    // Type-specific chunks in writing order, one list per run.
    constexpr int kComIds[] = { damp, feedback, delay };
    // Listing an id here also makes FormatTable give it a parameter name and counts. A type's
    // chunk that appears in no list gets neither.
    constexpr int kWsIds[] = { drive, wet, wsMode };
    constexpr int kSvfIds[] = { reso, svfMode };
    constexpr int kNoiIds[] = { noiseWaveform };
    constexpr int kLfoIds[] = { lfoWaveform, loRatio, loDetune, loGroup };
    // Per-layer sampler chunks. With the { 8, 1 } group below, index1 picks one of eight layers
    // and the parameter index is the layer itself.
    constexpr int kSamLayerIds[] = { sample, msampStart, msampLength, msampXfade, msampFreq, msampTune,
                                     msampLoop, msampAuto };
    // samplerMultiChMode is a single value per slot, so it has its own one-entry group.
    constexpr int kSamSlotIds[] = { samplerMultiChMode };
    // grfreq and grfreqFine are separate ids from freq and freqFine. GRA also receives freq,
    // freqFine, length and start through the slot-common chunks described at the end of the
    // FormatTable constructor.
    constexpr int kGraIds[] = { grfreq, grfreqFine, tune, grSample, grWin, grText, grLevel, grGrainDur,
                                grNrGrains, grSpread, grSpeed, grRandom, grDub, grBlend, grLive, grPan,
                                grPanRand };
    constexpr int kWtoIds[] = { wavetableX, wavetableY, wavetableZ, wavetableSpread, nrWaves,
                                wavetableNrOscs, waveTable };
    constexpr int kDcgIds[] = { dcLevel };
    constexpr int kOutIds[] = { outCh8 };
    constexpr int kInpChannelIds[] = { inGain, inBias };
    constexpr int kInpRouteIds[] = { inRouteTo };
    constexpr int kEnvIds[] = { attack, decay, sustain, sustainLvl, release, targetA, targetDR, loop,
                                invert, sustainHold, envGroup };
    constexpr int kSteIds[] = { velPatt, stepSeqFrom, seqLen, stepSeqDivFactor, stepLvls, duration, run,
                                tempo, midiSync, clockSync };
    // Per-step values of the step sequencer, used in a { 64, 64 } group: the index is index1 * 64
    // + index2, so index1 2 and index2 5 give 133.
    constexpr int kSteStepIds[] = { vel, stepSeqGate1, stepSeqGate2 };
    constexpr int kMidiIds[] = { midiModFactor };
    constexpr int kMidiChannelIds[] = { mmCH };
    constexpr int kMidiControllerIds[] = { mmCC };
    constexpr int kMtqIds[] = { mtqScale, mtqRootFreq, mtqRootFreqFine };
    // vstFileOrId carries text and vstProgramNum an integer (see kFormatRows).
    constexpr int kVstIds[] = { vstFileOrId, vstProgramNum };
    constexpr int kBcrIds[] = { bcrBits, bcrRate };
    constexpr int kEflIds[] = { efAttack, efRelease, efThresh };
    constexpr int kBusIds[] = { buDest, buSrc };
    constexpr int kSdlIds[] = { sdDelay };
    constexpr int kArpIds[] = { arpStep, arpLength, arpRatio, arpRandom };
    constexpr int kPmmIds[] = { pmmPower, pmmTension };
    constexpr int kDlyIds[] = { dyDelayLen, dyDelayMix, dyDelayDrv, dyDelayFb };
    constexpr int kRvbIds[] = { rvReverbMix, rvReverbDecay, rvReverbPre, rvReverbWidth };
    constexpr int kVcaIds[] = { vaAudioAtt, vaControlAtt, vaGain };
    // Written through the slot-common chunks, but stored parameters of these types.
    constexpr int kFrequencyIds[] = { freq, freqFine };
    // Described only for GRA. Both are limited to -1..1 as they are read.
    constexpr int kGrainRangeIds[] = { length, start };

    using Ids = std::span<const int>;

    // Each group is { count1, count2, ids }. FormatTable copies the counts into each id's format,
    // and ChunkApplier forms the parameter index as index1 * count2 + index2, so { 1, 1 } means
    // one value at index 0.
    constexpr ChunkGroup kComGroups[] = { { 1, 1, Ids (kComIds) } };
    constexpr ChunkGroup kWsGroups[] = { { 1, 1, Ids (kWsIds) } };
    constexpr ChunkGroup kSvfGroups[] = { { 1, 1, Ids (kSvfIds) } };
    constexpr ChunkGroup kNoiGroups[] = { { 1, 1, Ids (kNoiIds) } };
    constexpr ChunkGroup kLfoGroups[] = { { 1, 1, Ids (kLfoIds) } };
    // Two groups: eight layers of per-layer values, then the single per-slot value.
    constexpr ChunkGroup kSamGroups[] = { { 8, 1, Ids (kSamLayerIds) }, { 1, 1, Ids (kSamSlotIds) } };
    constexpr ChunkGroup kGraGroups[] = { { 1, 1, Ids (kGraIds) } };
    constexpr ChunkGroup kWtoGroups[] = { { 1, 1, Ids (kWtoIds) } };
    constexpr ChunkGroup kDcgGroups[] = { { 1, 1, Ids (kDcgIds) } };
    // Row r, column c maps to r * 24 + c, so row 1, column 3 is index 27. The legacy outCh chunk
    // writes row 0, where the index equals the channel.
    constexpr ChunkGroup kOutGroups[] = { { 24, 24, Ids (kOutIds) } };  // row-major
    // inRouteTo maps channel * 2 + entry, so channel 3, entry B (1) is index 7. The legacy
    // inToggle reading computes the same index directly.
    constexpr ChunkGroup kInpGroups[] = { { 24, 1, Ids (kInpChannelIds) }, { 24, 2, Ids (kInpRouteIds) } };
    constexpr ChunkGroup kEnvGroups[] = { { 1, 1, Ids (kEnvIds) } };
    constexpr ChunkGroup kSteGroups[] = { { 1, 1, Ids (kSteIds) }, { 64, 64, Ids (kSteStepIds) } };
    // mmCH has one value per MIDI channel (index1 0..15) and mmCC has eight values.
    constexpr ChunkGroup kMidiGroups[] = { { 1, 1, Ids (kMidiIds) }, { 16, 1, Ids (kMidiChannelIds) },
                                           { 8, 1, Ids (kMidiControllerIds) } };
    constexpr ChunkGroup kMtqGroups[] = { { 1, 1, Ids (kMtqIds) } };
    constexpr ChunkGroup kVstGroups[] = { { 1, 1, Ids (kVstIds) } };
    constexpr ChunkGroup kBcrGroups[] = { { 1, 1, Ids (kBcrIds) } };
    // efAttack, efRelease and efThresh each hold four values, index1 picking one; kVcaGroups has
    // the same shape.
    constexpr ChunkGroup kEflGroups[] = { { 4, 1, Ids (kEflIds) } };
    constexpr ChunkGroup kBusGroups[] = { { 1, 1, Ids (kBusIds) } };
    constexpr ChunkGroup kSdlGroups[] = { { 1, 1, Ids (kSdlIds) } };
    constexpr ChunkGroup kArpGroups[] = { { 1, 1, Ids (kArpIds) } };
    constexpr ChunkGroup kPmmGroups[] = { { 1, 1, Ids (kPmmIds) } };
    constexpr ChunkGroup kDlyGroups[] = { { 1, 1, Ids (kDlyIds) } };
    constexpr ChunkGroup kRvbGroups[] = { { 1, 1, Ids (kRvbIds) } };
    constexpr ChunkGroup kVcaGroups[] = { { 4, 1, Ids (kVcaIds) } };
    // The constructor picks these by position: entry 0 (frequency) for the storesFrequency types,
    // entry 1 (grain range) for GRA.
    constexpr ChunkGroup kCommonParameterGroups[] = { { 1, 1, Ids (kFrequencyIds) }, { 1, 1, Ids (kGrainRangeIds) } };

    using Groups = std::span<const ChunkGroup>;

    // Indexed by module type, NO last.
    constexpr Groups kTypeGroups[] = {
        kComGroups, kWsGroups,  kSvfGroups, kNoiGroups, kLfoGroups, kSamGroups, kGraGroups,
        kWtoGroups, kDcgGroups, kOutGroups, kInpGroups, kEnvGroups, kSteGroups, kMidiGroups,
        kMtqGroups, kVstGroups, kBcrGroups, kEflGroups, kBusGroups, Groups(),   kSdlGroups,
        kArpGroups, kPmmGroups, kDlyGroups, kRvbGroups, Groups(),   kVcaGroups, Groups(),
    };
    // The initializer holds 28 spans, so this ties kNumModuleTypes to 27, and a type added without
    // its entry fails to compile. Entries 19 and 25, like NO's, are empty: those types have no
    // type-specific chunks.
    static_assert (std::size (kTypeGroups) == kNumModuleTypes + 1);

    //==============================================================================
    // Value kinds of the recognised ids: { id, index fields, value }.
    struct FormatRow
    {
        // A ChunkId value in 0..213, used directly as the index into FormatTable::formats.
        int id;
        // How many index fields the chunk carries (0, 1 or 2). For example, modTarget carries 2:
        // the output and the target.
        std::uint8_t indexFields;
        ChunkValue value;
    };

    // An id absent from these rows and from kGlobalIds keeps the value-initialised ChunkFormat,
    // the same as kUnknownFormat.
    constexpr FormatRow kFormatRows[] = {
        // slot-common
        { ugType, 0, integer }, { isLeader, 0, flag }, { follow, 1, flag }, { modTarget, 2, flag },
        { scalingModTarget, 2, real }, { modParam, 1, flag }, { scalingModParam, 1, real },
        { ovrr, 1, flag }, { networkPos, 2, none }, { modBrightness, 0, flag }, { depth, 1, real },
        { freq, 0, real }, { freqFine, 0, real }, { length, 0, real }, { start, 0, real },
        { soloMode, 0, flag }, { wantMidiNote, 0, flag },
        // per type
        { damp, 0, real }, { feedback, 0, real }, { delay, 0, real },
        { drive, 0, real }, { wet, 0, real }, { wsMode, 0, real },
        { reso, 0, real }, { svfMode, 0, real }, { noiseWaveform, 0, real },
        { lfoWaveform, 0, real }, { loRatio, 0, real }, { loDetune, 0, real }, { loGroup, 0, integer },
        { sample, 1, text }, { msampStart, 1, real }, { msampLength, 1, real }, { msampXfade, 1, real },
        { msampFreq, 1, real }, { msampTune, 1, real }, { msampLoop, 1, flag }, { msampAuto, 1, flag },
        { samplerMultiChMode, 0, flag },
        { grfreq, 0, real }, { grfreqFine, 0, real }, { tune, 0, real }, { grSample, 0, text },
        { grWin, 0, text }, { grText, 0, real }, { grLevel, 0, real }, { grGrainDur, 0, real },
        { grNrGrains, 0, real }, { grSpread, 0, real }, { grSpeed, 0, real }, { grRandom, 0, real },
        { grDub, 0, real }, { grBlend, 0, real }, { grLive, 0, flag }, { grPan, 0, real },
        { grPanRand, 0, real },
        { wavetableX, 0, real }, { wavetableY, 0, real }, { wavetableZ, 0, real },
        { wavetableSpread, 0, real }, { nrWaves, 0, integer }, { wavetableNrOscs, 0, integer },
        { waveTable, 0, text },
        { dcLevel, 0, real },
        { outCh8, 2, flag },
        { inGain, 1, real }, { inBias, 1, real }, { inRouteTo, 2, integer },
        { attack, 0, real }, { decay, 0, real }, { sustain, 0, real }, { sustainLvl, 0, real },
        { release, 0, real }, { targetA, 0, real }, { targetDR, 0, real }, { loop, 0, flag },
        { invert, 0, flag }, { sustainHold, 0, flag }, { envGroup, 0, integer },
        { velPatt, 0, integer }, { stepSeqFrom, 0, integer }, { seqLen, 0, integer },
        { stepSeqDivFactor, 0, real }, { stepLvls, 0, integer }, { duration, 0, real }, { run, 0, flag },
        { tempo, 0, real }, { midiSync, 0, flag }, { clockSync, 0, flag }, { vel, 2, integer },
        { stepSeqGate1, 2, flag }, { stepSeqGate2, 2, flag },
        { midiModFactor, 0, real }, { mmCH, 1, flag }, { mmCC, 1, integer },
        { mtqScale, 0, text }, { mtqRootFreq, 0, real }, { mtqRootFreqFine, 0, real },
        { vstFileOrId, 0, text }, { vstProgramNum, 0, integer },
        { bcrBits, 0, integer }, { bcrRate, 0, real },
        { efAttack, 1, real }, { efRelease, 1, real }, { efThresh, 1, real },
        { buDest, 0, integer }, { buSrc, 0, integer },
        { sdDelay, 0, real },
        { arpStep, 0, real }, { arpLength, 0, integer }, { arpRatio, 0, real }, { arpRandom, 0, flag },
        { pmmPower, 0, real }, { pmmTension, 0, real },
        { dyDelayLen, 0, real }, { dyDelayMix, 0, real }, { dyDelayDrv, 0, real }, { dyDelayFb, 0, real },
        { rvReverbMix, 0, real }, { rvReverbDecay, 0, real }, { rvReverbPre, 0, real },
        { rvReverbWidth, 0, real },
        { vaAudioAtt, 1, real }, { vaControlAtt, 1, real }, { vaGain, 1, real },
        // read only, from files of earlier builds
        { divFactor, 0, integer }, { samplerLoop, 0, flag }, { samplerLayer, 0, none },
        { samplerAutoFreq, 0, flag }, { pitchCalib, 0, realPair }, { outCh, 1, flag },
        { inToggle, 2, flag }, { samplerTuneFreq, 0, real }, { xfade, 0, real },
    };

    // These ids have no row above. The constructor marks them global and flag-valued, and they get
    // no parameter name.
    constexpr int kGlobalIds[] = { flashEn, globalDelayEn, globalReverbEn, rotMinMax, loadEn, rateEn };

    // The catalog kind of a type's stored parameter; text when the type has no such parameter.
    ValueKind catalogKind (int type, std::string_view parameter) noexcept
    {
        // Linear search through the type's stored parameters for the first entry whose id equals
        // parameter.
        for (const auto& p : catalog::storedParameters (type))
            if (parameter == p.id)
                return p.kind;
        // Falling back to text means a parameter the type does not store never sets keepsDouble.
        return ValueKind::text;
    }

    // Filled in order: rows, global ids, each type's groups, the frequency ids for the
    // frequency-storing types, then the grain range ids for GRA. The later steps only add names,
    // counts and keepsDouble.
    struct FormatTable
    {
        // Value-initialised, so ids never filled in keep the default format.
        std::array<ChunkFormat, kNumChunkIds> formats {};

        FormatTable() noexcept
        {
            for (const auto& row : kFormatRows)
            {
                auto& f = formats[(std::size_t) row.id];
                f.indexFields = row.indexFields;
                f.value = row.value;
            }
            for (const int id : kGlobalIds)
            {
                formats[(std::size_t) id].global = true;
                formats[(std::size_t) id].value = flag;
            }
            // Stops before kNumModuleTypes, so NO's empty entry is never visited.
            for (int type = 0; type < kNumModuleTypes; ++type)
            {
                for (const auto& group : kTypeGroups[type])
                    for (const int id : group.ids)
                        describeParameter (type, id, group);
                // freq and freqFine are described once for each of the five frequency-storing
                // types.
                if (storesFrequency (type))
                    for (const int id : kFrequencyIds)
                        describeParameter (type, id, kCommonParameterGroups[0]);
            }
            // length and start are stored parameters of GRA only.
            for (const int id : kGrainRangeIds)
                describeParameter (ModuleType::GRA, id, kCommonParameterGroups[1]);
        }

        void describeParameter (int type, int id, const ChunkGroup& group) noexcept
        {
            auto& f = formats[(std::size_t) id];
            const char* name = chunkName (id);
            // Chunk names end in "__", so "ugType__" yields "ugType". The view refers to the name
            // string itself and does not copy it.
            f.parameter = std::string_view (name, std::strlen (name) - 2);  // without "__"
            // Overwritten on every call. The shared frequency ids are described up to five times,
            // always with { 1, 1 }.
            f.count1 = group.count1;
            f.count2 = group.count2;
            // Combined across types: once any type stores the parameter as doubleValue, the chunk
            // keeps double precision for every type and ChunkApplier skips narrowToFloat.
            f.keepsDouble = f.keepsDouble || catalogKind (type, f.parameter) == ValueKind::doubleValue;
        }
    };

    const FormatTable& formatTable() noexcept
    {
        // A function-local static: built on the first call, with initialisation that C++ makes
        // thread-safe, then shared by every later caller.
        static const FormatTable table;
        return table;
    }

    // Returned for ids outside the table. It is default-constructed like the entries no step fills
    // in.
    const ChunkFormat kUnknownFormat {};
} // namespace

const ChunkFormat& chunkFormat (int id) noexcept
{
    // For example, -1 or 214 returns kUnknownFormat instead of indexing the array.
    if (id < 0 || id >= kNumChunkIds)
        return kUnknownFormat;
    return formatTable().formats[(std::size_t) id];
}

std::span<const ChunkGroup> moduleChunkGroups (int type) noexcept
{
    // kNoModule is accepted and gets its empty entry. Any other out-of-range type also gets an
    // empty span, so loops over the result do nothing.
    return type >= 0 && type <= kNoModule ? kTypeGroups[type] : Groups();
}

bool storesFrequency (int type) noexcept
{
    using namespace ModuleType;
    // These five types receive freq and freqFine through the slot-common chunks; the FormatTable
    // constructor relies on this list.
    return type == SVF || type == NOI || type == LFO || type == GRA || type == WTO;
}
} // namespace sonavor
