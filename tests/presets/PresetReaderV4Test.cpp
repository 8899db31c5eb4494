// Tests of the legacy version 4 reader against files made by the test writer.
#include "LegacyV4Writer.h"
#include "RecordingModules.h"

#include "presets/PresetReaderV4.h"

#include <gtest/gtest.h>

namespace sonavor::test
{
namespace
{
    struct V4Result
    {
        bool header = false;
        bool body = false;
        juce::String name;
    };

    // Reads the header, then reads the body only if the header was accepted. The body starts at
    // the stream position the header left. A rejected header leaves body false.
    V4Result readV4 (Sonavor& engine, const Bytes& file)
    {
        // false: the stream reads the bytes in place without copying them, so file must outlive
        // it.
        juce::MemoryInputStream stream (file.data(), file.size(), false);
        PresetReaderV4 reader;
        V4Result r;
        r.header = reader.readHeader (stream, r.name);
        if (r.header)
            r.body = reader.readBody (engine, stream, stream.getPosition());
        return r;
    }

    // DCG in slot 0 sending "Out" to "OUT: In1" of the OUT module in slot 2, on the grid.
    LegacyPatch dcgToOut()
    {
        LegacyPatch p;
        auto& dcg = p.slots[0];
        dcg.type = ModuleType::DCG;
        dcg.isLeader = 1;
        dcg.follow[5] = 0;
        dcg.ovrr[2] = 1;
        // Row 0, target 37 of the DCG. Together with the OUT's modParam[37] and the scalings on
        // target 37 below, this is the routing checked after the read.
        dcg.modTarget[0][37] = 1;
        dcg.column = 3;
        dcg.row = 1;
        dcg.depth[9] = 0.5;
        dcg.values[87] = -0.4;   // "dcLevel__"
        dcg.values[84] = 1;      // "soloMode__"
        auto& out = p.slots[2];
        out.type = ModuleType::OUT;
        out.ovrr[0] = 1;
        out.modParam[37] = 1;
        out.values[144 + 3] = 1; // output-channel switch 3
        out.values[152] = 1;     // "wantMidiNote__"
        // The writer indexes scalings [target][slot] and the engine [slot][target], so this value
        // reappears as scalingModParam[2][37].
        p.scalingModParam[37][2] = 0.5;
        p.scalingModTarget[0][0][37] = 0.25;
        // The writer's defaults are flashEn 1 and globalDelayEn 0, so values read from the globals
        // show up, and the damage test can prove the globals were never reached.
        p.flashEn = 0;
        p.globalDelayEn = 1;
        return p;
    }
} // namespace

TEST (PresetReaderV4, HeaderMatchesOnlyItsMagicVersionAndIdCount)
{
    // A bare version 4 header with no faces, since only readHeader is called.
    const auto v4 = ByteWriter().str ("lumitrax corvel preset").i32 ((std::int32_t) 0x80000004u).i32 ((std::int32_t) 0x800000C9u).str ("old name").bytes;
    auto wrongCount = v4;
    // Changes one byte inside the header words, giving the header that the case list calls "id
    // count 202".
    wrongCount[23 + 4] = 0xCA;
    const struct { const char* what; Bytes file; bool accepted; } cases[] = {
        { "version 4", v4, true },
        { "id count 202", wrongCount, false },
        { "version 5 file", ChunkFile().bytes(), false },
        { "cut before the name", Bytes (v4.begin(), v4.begin() + 31), false },
        { "empty", Bytes(), false },
    };
    for (const auto& c : cases)
    {
        juce::MemoryInputStream stream (c.file.data(), c.file.size(), false);
        juce::String name;
        EXPECT_EQ (c.accepted, PresetReaderV4().readHeader (stream, name)) << c.what;
        if (c.accepted)
            EXPECT_EQ (juce::String ("old name"), name);
    }
}

TEST (PresetReaderV4, LoadsSlotsRoutesScalingsAndGlobals)
{
    auto engine = makeEngine();
    const auto result = readV4 (*engine, LegacyV4Writer::write (dcgToOut()));
    ASSERT_TRUE (result.header);
    EXPECT_TRUE (result.body);
    EXPECT_EQ (juce::String ("legacy preset   "), result.name);

    const auto& patch = engine->patch();
    EXPECT_EQ (ModuleType::DCG, engine->getType (0));
    EXPECT_EQ (ModuleType::OUT, engine->getType (2));
    EXPECT_EQ (kNoModule, engine->getType (1));
    // The value comes back as a float, hence FLOAT_EQ for -0.4. value_or(0.0) turns a missing
    // parameter into a failing 0.
    EXPECT_FLOAT_EQ (-0.4f, (float) engine->getParameter (0, "dcLevel", 0).value_or (0.0));
    // values[144 + 3] becomes index 3 of outCh8.
    EXPECT_EQ (1.0, engine->getParameter (2, "outCh8", 3).value_or (0.0));
    EXPECT_EQ (1, patch.isLeader[0].get()) << "read before the type, kept by it";
    EXPECT_EQ (0, patch.follow[0][5].get());
    EXPECT_EQ (1, patch.active[0].get());
    EXPECT_EQ (1, patch.active[2].get());
    EXPECT_EQ (1, patch.modTarget[0][0][37].get());
    EXPECT_EQ (1, patch.modParam[2][37].get());
    // The grid cell at column 3, row 1 holds slot 0.
    EXPECT_EQ (0, patch.cell (3, 1));
    EXPECT_EQ (0.5f, patch.depth[0][9].get());
    EXPECT_EQ (1, patch.soloMode[0].get());
    EXPECT_EQ (1, patch.wantMidiNote[2].get());
    // The last slot section's copy of the scalings stays.
    EXPECT_EQ (0.5f, patch.scalingModParam[2][37].get());
    // An untouched entry must hold the writer's default 1.0, not the staleScaling value 9.0 from
    // the earlier sections.
    EXPECT_EQ (1.0f, patch.scalingModParam[40][43].get());
    EXPECT_EQ (0.25f, patch.scalingModTarget[0][0][37].get());
    EXPECT_EQ (1.0f, patch.scalingModTarget[63][7][43].get());
    EXPECT_EQ (1.0f, patch.scalingModTarget[0][8][0].get()) << "outputs beyond the eighth are not in the file";
    EXPECT_EQ (0, patch.flashEn.get());
    EXPECT_EQ (1, patch.globalDelayEn.get());
}

TEST (PresetReaderV4, FieldsReachTheSettersOfTheirVersionFiveNames)
{
    LegacyPatch p;
    auto& s = p.slots[6];
    s.type = ModuleType::INP;   // the recording modules take every parameter of any type
    // A sample of ids from both the int runs and the double runs of the section; each one is
    // expected below under its version 5 name.
    s.values = { { 52, 70 }, { 54, 4 }, { 56, 0.25 }, { 71, 1 }, { 73, 1 }, { 74, 0.1 }, { 80, 0.75 }, { 83, 0.5 },
                 { 87, 0.3 }, { 89, 1.5 }, { 95, 20 }, { 96, 1 }, { 99, 2.0 }, { 100, -0.5 }, { 130, 0.125 },
                 { 143, 27 }, { 66, 3 }, { 195, 100 }, { 197, -12 }, { 189, 0.5 }, { 194, 0.25 } };
    s.samples[3] = "/old/snare.wav";
    s.waveTable = "/old/table.wav";
    s.vel[63][1] = 99;
    s.inputRoutes[2] = { 0, 1, 0, 1, 1, 0, 0, 0 };  // the first two set flags: destinations 2 and 4

    // The recording engine logs every parameter call as a ParameterCall, and recordedCalls() reads
    // them back.
    auto engine = makeRecordingEngine();
    ASSERT_TRUE (readV4 (*engine, LegacyV4Writer::write (p)).body);
    // Values that pass through a float are compared with the float-rounded double: 0.1 arrives as
    // (double) 0.1f, while 0.25 or 1.5 are exact in float and need no cast. vel[63][1] lands on
    // index 63 * 64 + 1 = 4033. inputRoutes[2] fills indices 4 and 5 with destinations 2 and 4,
    // because the flags at positions 1 and 3 count destinations from 1.
    const ParameterCall expected[] = {
        { 6, "velPatt", 0, 70, {} },           { 6, "stepSeqDivFactor", 0, 4, {} },
        { 6, "duration", 0, 0.25, {} },        { 6, "msampLoop", 0, 1, {} },
        { 6, "msampAuto", 0, 1, {} },          { 6, "damp", 0, (double) 0.1f, {} },
        { 6, "wet", 0, 0.75, {} },             { 6, "lfoWaveform", 0, 0.5, {} },
        { 6, "dcLevel", 0, (double) 0.3f, {} },{ 6, "attack", 0, 1.5, {} },
        { 6, "targetDR", 0, 20, {} },          { 6, "loop", 0, 1, {} },
        { 6, "inGain", 0, 2.0, {} },           { 6, "inBias", 0, -0.5, {} },
        { 6, "inBias", 15, 0.125, {} },        { 6, "nrWaves", 0, 27, {} },
        { 6, "wavetableNrOscs", 0, 3, {} },    { 6, "grfreq", 0, 100, {} },
        { 6, "tune", 0, -12, {} },             { 6, "grLevel", 0, 0.5, {} },
        { 6, "grRandom", 0, 0.25, {} },        { 6, "vel", 63 * 64 + 1, 99, {} },
        { 6, "sample", 3, 0, "/old/snare.wav" },
        { 6, "waveTable", 0, 0, "/old/table.wav" },
        { 6, "inRouteTo", 2 * 2, 2, {} },      { 6, "inRouteTo", 2 * 2 + 1, 4, {} },
    };
    const auto& calls = recordedCalls();
    for (const auto& call : expected)
        EXPECT_NE (calls.end(), std::find (calls.begin(), calls.end(), call)) << call.id << "[" << call.index << "]";
    // Only samples[3] is non-empty, so a sample call with any other index would mean an empty path
    // was loaded.
    EXPECT_EQ (0, std::count_if (calls.begin(), calls.end(), [] (const ParameterCall& c) { return c.id == "sample" && c.index != 3; }))
        << "empty paths load nothing";
}

TEST (PresetReaderV4, DamagedSlotSectionKeepsTheSlotsBeforeIt)
{
    // Slot 3 is the section that gets damaged; slot 5 lies after it and must stay empty.
    auto p = dcgToOut();
    p.slots[3].type = ModuleType::BUS;
    p.slots[5].type = ModuleType::DCG;
    const auto file = LegacyV4Writer::write (p);
    // Offsets of sections 3 and 4 in the full file, taken from files written up to them with the
    // same default name.
    const auto slot3 = LegacyV4Writer::slotSectionStart (p, 3);
    const auto slot4 = LegacyV4Writer::slotSectionStart (p, 4);

    const struct { const char* what; Bytes file; } cases[] = {
        { "cut inside slot 3", Bytes (file.begin(), file.begin() + (std::ptrdiff_t) (slot3 + (slot4 - slot3) / 2)) },
        { "cut inside a tag", Bytes (file.begin(), file.begin() + (std::ptrdiff_t) slot4 - 2) },
        { "mistagged value in slot 3", [&] {
              auto damaged = Bytes (file.begin(), file.begin() + (std::ptrdiff_t) slot4 + 1000);
              // 12 * 20 = 240 bytes into slot 3's section. With eight-byte integer pairs, that is
              // the 31st pair, past the leader pair and among the 64 follow pairs. Byte 1 of its
              // tag is flipped.
              damaged[slot3 + 12 * 20 + 1] ^= 0x01;   // the element byte of a "follow__" tag
              return damaged;
          }() },
    };
    for (const auto& c : cases)
    {
        auto engine = makeEngine();
        const auto result = readV4 (*engine, c.file);
        EXPECT_TRUE (result.header) << c.what;
        // The damage makes the body fail while the header still passes.
        EXPECT_FALSE (result.body) << c.what;
        // Slots read before the damaged section stay loaded, and slot 5 after it is never set.
        EXPECT_EQ (ModuleType::DCG, engine->getType (0)) << c.what;
        EXPECT_EQ (ModuleType::OUT, engine->getType (2)) << c.what;
        EXPECT_EQ (kNoModule, engine->getType (5)) << c.what;
        EXPECT_EQ (1, engine->patch().flashEn.get()) << c.what << ": the globals were never reached";
    }
}
} // namespace sonavor::test
