// Tests of the version 5 writer: header, chunk sizes, chunk order and statistics.
#include "PresetTestSupport.h"

#include "presets/ChunkLayout.h"

#include <gtest/gtest.h>

#include <set>

namespace sonavor::test
{
namespace
{
    using namespace ChunkId;

    // Reads the four bytes at offset p as an int32; the caller keeps p + 4 within the file.
    std::int32_t intAt (const Bytes& file, std::size_t p)
    {
        std::int32_t v;
        std::memcpy (&v, file.data() + p, 4);
        return v;
    }

    // Slot-common chunks before the type-specific ones, for a slot without routes.
    std::vector<int> commonHead()
    {
        std::vector<int> ids { ugType, isLeader };
        ids.insert (ids.end(), 64, follow);
        ids.insert (ids.end(), 64, ovrr);
        ids.push_back (networkPos);
        ids.push_back (modBrightness);
        ids.insert (ids.end(), 64, depth);
        return ids;
    }

    // Repeats the whole group each time, so the ids interleave as a, b, a, b rather than a, a, b,
    // b.
    std::vector<int> repeat (std::initializer_list<int> ids, int times)
    {
        std::vector<int> out;
        for (int i = 0; i < times; ++i)
            out.insert (out.end(), ids);
        return out;
    }

    std::vector<int> concat (std::initializer_list<std::vector<int>> parts)
    {
        std::vector<int> out;
        for (const auto& p : parts)
            out.insert (out.end(), p.begin(), p.end());
        return out;
    }
} // namespace

TEST (PresetWriter, EmptyPatchIsHeaderAndSixGlobalChunks)
{
    // Names of 16, 19 and 0 characters: the body starts after each name's zero byte, whatever its
    // length.
    const struct { const char* name; } cases[] = { { "                " }, { "a name of twenty ch" }, { "" } };
    for (const auto& c : cases)
    {
        auto engine = makeEngine();
        const auto file = writePreset (*engine, c.name);
        const auto body = bodyStart (file);

        // Eight bytes take in the magic's zero byte too, so the version word starts at offset 8.
        EXPECT_EQ (0, std::memcmp (file.data(), "sonavor", 8));
        EXPECT_EQ (0x80000005u, (std::uint32_t) intAt (file, 8));
        EXPECT_EQ (0x800000D6u, (std::uint32_t) intAt (file, 12));
        EXPECT_EQ (std::string (c.name), std::string ((const char*) file.data() + 16));
        // An empty patch is six global chunks of 12 bytes each: size, id and an int value.
        EXPECT_EQ (body + 6 * 12, file.size());
        EXPECT_EQ ((std::vector<int> { flashEn, globalDelayEn, globalReverbEn, rotMinMax, loadEn, rateEn }),
                   chunkSequence (file, body));
        // The value of the first global chunk sits 8 bytes into the body, after its size and id.
        EXPECT_EQ (1, intAt (file, body + 8)) << "flashEn is on by default";
    }
}

TEST (PresetWriter, ChunkSizesAndCounts)
{
    auto engine = makeEngine();
    engine->setType (0, ModuleType::DCG);
    engine->setType (1, ModuleType::OUT);
    engine->setType (2, ModuleType::STE);
    engine->setType (3, ModuleType::GRA);
    engine->patch().setSend (0, 0, 37, true, 0.5f);
    PresetWriterV5 writer;
    // writePreset zeroes the statistics first, so the counts below are for this one write.
    writePreset (*engine, "sizes", &writer);

    // The bytes column sums the size fields of all chunks with that id. For example, ugType is 4
    // slots × 16 bytes (size, id, slot, type). outCh8 is one OUT's 24 × 24 = 576 matrix cells. vel
    // is 4096 step chunks from the single STE. sample counts 0 because no SAM is present.
    const struct { int id; int count; int bytes; } cases[] = {
        { dcLevel, 1, 20 },              // size, id, slot, double
        { ugType, 4, 4 * 16 },
        { follow, 4 * 64, 4 * 64 * 20 },  // size, id, slot, index, flag
        { depth, 4 * 64, 4 * 64 * 24 },
        { networkPos, 4, 4 * 20 },
        { modTarget, 1, 24 },            // size, id, slot, output, target, flag
        { scalingModTarget, 1, 28 },
        { outCh8, 576, 576 * 24 },
        { vel, 4096, 4096 * 24 },        // the 24-byte step chunks
        { stepSeqGate2, 4096, 4096 * 24 },
        { grSample, 1, 13 },             // an empty string: 12 bytes and its zero byte
        { freq, 1, 20 },                 // GRA only: DCG, OUT and STE have no frequency
        { flashEn, 1, 12 },
        { sample, 0, 0 },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (c.count, writer.chunkCount (c.id)) << chunkName (c.id);
        EXPECT_EQ (c.bytes, writer.chunkBytes (c.id)) << chunkName (c.id);
    }
}

TEST (PresetWriter, OnlySetRouteFlagsAreWritten)
{
    auto engine = makeEngine();
    engine->setType (0, ModuleType::DCG);
    engine->setType (1, ModuleType::OUT);
    auto& patch = engine->patch();
    patch.setSend (0, 0, 37, true, 0.25f);
    patch.setSend (0, 3, 52, false, 0.75f);   // scaling set, flag clear
    patch.setReceive (1, 37, true, 0.5f);
    patch.setReceive (1, 52, false, 0.1f);
    PresetWriterV5 writer;
    const auto file = writePreset (*engine, "routes", &writer);

    // Only sends and receives with their flag set are written. Each one also writes exactly one
    // scaling chunk, even though a clear one carries a scaling value too.
    EXPECT_EQ (1, writer.chunkCount (modTarget));
    EXPECT_EQ (1, writer.chunkCount (scalingModTarget));
    EXPECT_EQ (1, writer.chunkCount (modParam));
    EXPECT_EQ (1, writer.chunkCount (scalingModParam));

    // The flag chunk is followed at once by its scaling.
    const auto ids = chunkSequence (file, bodyStart (file));
    // Checks only the first modTarget and modParam, which is enough here since each occurs once.
    const auto at = std::find (ids.begin(), ids.end(), modTarget);
    ASSERT_NE (ids.end(), at);
    EXPECT_EQ (scalingModTarget, *(at + 1));
    const auto atParam = std::find (ids.begin(), ids.end(), modParam);
    ASSERT_NE (ids.end(), atParam);
    EXPECT_EQ (scalingModParam, *(atParam + 1));
}

TEST (PresetWriter, PerTypeChunksFollowTheirOrderAndInterleaving)
{
    using namespace ModuleType;
    // soloMode and wantMidiNote close each slot, after the type chunks.
    const std::vector<int> tail { soloMode, wantMidiNote };
    // Each repeat gives the interleaved order of an indexed group. For example, SAM writes all
    // eight ids for layer 0 before layer 1. INP writes 24 gain/bias pairs and then 48 inRouteTo,
    // two per channel. STE writes vel, gate 1 and gate 2 step by step.
    const struct { int type; std::vector<int> typeChunks; } cases[] = {
        { DCG, { dcLevel } },
        { SWI, {} },
        { LFO, { lfoWaveform, loRatio, loDetune, loGroup, freq, freqFine } },
        { SAM, concat ({ repeat ({ sample, msampStart, msampLength, msampXfade, msampFreq, msampTune, msampLoop,
                                   msampAuto }, 8),
                         { samplerMultiChMode } }) },
        { GRA, { grfreq, grfreqFine, tune, grSample, grWin, grText, grLevel, grGrainDur, grNrGrains, grSpread,
                 grSpeed, grRandom, grDub, grBlend, grLive, grPan, grPanRand, freq, freqFine, length, start } },
        { INP, concat ({ repeat ({ inGain, inBias }, 24), repeat ({ inRouteTo }, 48) }) },
        { MIDI, concat ({ { midiModFactor }, repeat ({ mmCH }, 16), repeat ({ mmCC }, 8) }) },
        { EFL, repeat ({ efAttack, efRelease, efThresh }, 4) },
        { VCA, repeat ({ vaAudioAtt, vaControlAtt, vaGain }, 4) },
        { VST, {} },  // no plug-in loaded
        { STE, concat ({ { velPatt, stepSeqFrom, seqLen, stepSeqDivFactor, stepLvls, duration, run, tempo, midiSync,
                           clockSync },
                         repeat ({ vel, stepSeqGate1, stepSeqGate2 }, 4096) }) },
    };
    for (const auto& c : cases)
    {
        auto engine = makeEngine();
        // One module in slot 5 and nothing else, so the sequence is that slot's chunks followed by
        // the six globals.
        engine->setType (5, c.type);
        const auto file = writePreset (*engine);
        auto expected = concat ({ commonHead(), c.typeChunks, tail,
                                  { flashEn, globalDelayEn, globalReverbEn, rotMinMax, loadEn, rateEn } });
        EXPECT_EQ (expected, chunkSequence (file, bodyStart (file))) << catalog::moduleShortName (c.type);
    }
}

TEST (PresetWriter, IndexFieldsRunRowMajor)
{
    auto engine = makeEngine();
    engine->setType (0, ModuleType::OUT);
    const auto file = writePreset (*engine);
    // The outCh8 chunks: size, id, slot, row, column, flag.
    std::vector<std::pair<int, int>> cells;
    // Walks the file by each chunk's size field; it relies on every size the writer wrote being at
    // least 8.
    for (std::size_t p = bodyStart (file); p + 8 <= file.size(); p += (std::size_t) intAt (file, p))
        if (intAt (file, p + 4) == outCh8)
            cells.emplace_back (intAt (file, p + 12), intAt (file, p + 16));
    ASSERT_EQ (576u, cells.size());
    // Cell 1 is (0, 1) and cell 24 is (1, 0), so the column runs fastest: index = row * 24 +
    // column.
    EXPECT_EQ (std::make_pair (0, 1), cells[1]);
    EXPECT_EQ (std::make_pair (1, 0), cells[24]);
    EXPECT_EQ (std::make_pair (23, 23), cells[575]);
}

TEST (PresetWriter, WritesEachWrittenIdAndNoOther)
{
    // Every type present, no plug-in loaded: all 131 written ids except the plug-in's two.
    auto engine = makeEngine();
    for (int type = 0; type < kNumModuleTypes; ++type)
        engine->setType (type, type);
    // One send and one receive make the route chunks appear, so they count among the written ids.
    engine->patch().setSend (0, 0, 0, true, 1.0f);
    engine->patch().setReceive (0, 0, true, 1.0f);
    const auto file = writePreset (*engine);
    const auto ids = chunkSequence (file, bodyStart (file));
    const std::set<int> written (ids.begin(), ids.end());

    // vstFileOrId is one of the two plug-in ids and must be absent. The other one is covered by
    // the total of 129.
    EXPECT_EQ (129u, written.size());
    EXPECT_EQ (0u, written.count (vstFileOrId));
    for (const int id : written)
    {
        EXPECT_TRUE (chunkFormat (id).isKnown()) << chunkName (id);
        // realPair chunks may be known but are never written.
        EXPECT_NE (chunkFormat (id).value, ChunkValue::realPair) << chunkName (id);
    }
    // These ids are read and mapped onto newer parameters, as the reader tests show, but the
    // writer must never emit them.
    for (const int readOnly : { divFactor, samplerLoop, samplerLayer, samplerAutoFreq, pitchCalib, outCh, inToggle,
                                samplerTuneFreq, xfade })
        EXPECT_EQ (0u, written.count (readOnly)) << chunkName (readOnly);
}

TEST (PresetWriter, ModuleChunksNameStoredParametersOfTheirType)
{
    // Every type-specific chunk names a catalog parameter of its type with the same shape,
    // and every stored parameter of a type is written by some chunk.
    for (int type = 0; type < kNumModuleTypes; ++type)
    {
        std::set<std::string> written;
        for (const auto& group : moduleChunkGroups (type))
            for (const int id : group.ids)
                written.insert (std::string (chunkFormat (id).parameter));
        // freq, freqFine, length and start are written outside the type's chunk groups, so they
        // are added here by hand.
        if (storesFrequency (type))
            written.insert ({ "freq", "freqFine" });
        if (type == ModuleType::GRA)
            written.insert ({ "length", "start" });

        std::set<std::string> stored;
        for (const auto& p : catalog::storedParameters (type))
        {
            stored.insert (p.id);
            // Parameters no chunk writes are skipped here; the set comparison at the end reports
            // them.
            if (! written.count (p.id))
                continue;
            for (const auto& group : moduleChunkGroups (type))
                for (const int id : group.ids)
                    if (chunkFormat (id).parameter == p.id)
                    {
                        // Each chunk group must have the same index dimensions as the catalog
                        // parameter it names.
                        EXPECT_EQ (p.count1, group.count1) << p.id;
                        EXPECT_EQ (p.count2, group.count2) << p.id;
                    }
        }
        // Equality works both ways: no chunk names a parameter the type does not store, and no
        // stored parameter is left unwritten.
        EXPECT_EQ (stored, written) << catalog::moduleShortName (type);
    }
}

TEST (PresetWriter, StatisticsLogOneLinePerId)
{
    auto engine = makeEngine();
    engine->setType (0, ModuleType::DCG);
    PresetWriterV5 writer;
    writePreset (*engine, "stats", &writer);
    CapturingLogger log;
    writer.logStatistics();

    // Each line gives the chunk name, count and summed bytes: 64 follow chunks × 20 bytes = 1280.
    EXPECT_TRUE (log.lines.contains ("\t\tdcLevel__: 1 chunks (20 bytes)"));
    EXPECT_TRUE (log.lines.contains ("\t\tfollow__: 64 chunks (1280 bytes)"));
    // No STE is present, so an id with no chunks written gets no line at all.
    EXPECT_FALSE (log.lines.joinIntoString ("\n").contains ("stepSeqGate1__"));

    writer.zeroStatistics();
    EXPECT_EQ (0, writer.chunkCount (dcLevel));
    EXPECT_EQ (0, writer.chunkBytes (dcLevel));
}

TEST (PresetWriter, AStreamThatCannotRepositionFails)
{
    // A file stream opened for appending cannot move back to patch a chunk size in.
    class ForwardOnlyStream final : public juce::OutputStream
    {
    public:
        void flush() override {}
        // Every seek fails, while getPosition keeps reporting the bytes counted so far.
        bool setPosition (juce::int64) override { return false; }
        juce::int64 getPosition() override { return written; }
        bool write (const void*, size_t n) override
        {
            written += (juce::int64) n;
            return true;
        }
        juce::int64 written = 0;
    };

    auto engine = makeEngine();
    ForwardOnlyStream stream;
    PresetWriterV5 writer;
    // The header alone needs no seek, so it is written without an exception. Only writeBody must
    // move back.
    writer.writeHeader (stream, "name");
    EXPECT_THROW (writer.writeBody (*engine, stream), WritePresetException);
}
} // namespace sonavor::test
