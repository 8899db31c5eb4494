// Tests of the version 5 reader: header check, chunk loop, reading rules and hostile files.
#include "PresetTestSupport.h"
#include "RecordingModules.h"

#include "engine/modules/BusModule.h"
#include "presets/ChunkApplier.h"

#include <gtest/gtest.h>

#include <limits>

namespace sonavor::test
{
namespace
{
    using namespace ChunkId;

    // Linear search over every call the recording modules logged; ParameterCall equality decides a
    // match, so slot, id, index, value and text must all agree.
    bool called (const ParameterCall& expected)
    {
        const auto& calls = recordedCalls();
        return std::find (calls.begin(), calls.end(), expected) != calls.end();
    }

    // True when a type's family has landed: its processor answers the parameter.
    bool answers (Sonavor& engine, int slot, const char* id)
    {
        // An empty optional means the processor did not take the id at all. That is not the same
        // as a stored value of 0.
        return engine.getParameter (slot, id, 0).has_value();
    }
} // namespace

TEST (PresetReaderV5, HeaderAcceptsOnlyMagicAndVersionFive)
{
    // The 16-character name fills the name field exactly; the header ends at the name's zero byte.
    const Bytes valid = ChunkFile (0x80000005u, "sixteen chars   ").bytes();
    Bytes wrongMagic = valid;
    // Only a magic byte changes; the version word and the name stay valid.
    wrongMagic[3] = 'X';
    const struct { const char* what; Bytes file; bool accepted; const char* name; } cases[] = {
        { "version 5", valid, true, "sixteen chars   " },
        { "version word of version 4", ChunkFile (0x80000004u, "old").bytes(), false, "old" },
        { "magic differs", wrongMagic, false, "sixteen chars   " },
        { "a version 4 file", ByteWriter().str ("lumitrax corvel preset").i32 ((std::int32_t) 0x80000004u)
                                  .i32 ((std::int32_t) 0x800000C9u).str ("legacy").bytes, false, "legacy" },
        { "cut inside the version", Bytes (valid.begin(), valid.begin() + 10), false, "" },
        { "name without its zero byte", Bytes (valid.begin(), valid.end() - 1), false, "" },
        { "empty", Bytes(), false, "" },
    };
    for (const auto& c : cases)
    {
        juce::MemoryInputStream stream (c.file.data(), c.file.size(), false);
        // The stream starts at its end, so the accepted case passes only if readHeader seeks to 0
        // itself. The expected names show two things: the name is still read when only the magic
        // or version is wrong, and it stays empty when the file ends before the name's zero byte.
        stream.setPosition ((juce::int64) c.file.size());  // the header read starts from 0 itself
        juce::String name;
        EXPECT_EQ (c.accepted, PresetReaderV5().readHeader (stream, name)) << c.what;
        EXPECT_EQ (juce::String (c.name), name) << c.what;
        if (c.accepted)
            EXPECT_EQ ((juce::int64) c.file.size(), stream.getPosition()) << "left right after the header";
    }
}

TEST (PresetReaderV5, UnknownChunkIsSkippedAndLogged)
{
    auto engine = makeEngine();
    ChunkFile file;
    // Chunk 100's size field is 8 + 4 + 8 = 20. The logged skip covers the whole chunk, size and
    // id included. The two chunks after it still land, so the skip ends exactly at the next chunk.
    file.ints (ugType, 4, { ModuleType::DCG })
        .chunk (100, ByteWriter().i32 (4).f64 (1.0).bytes)   // a withdrawn setting: 20 bytes
        .real (dcLevel, 4, {}, -0.25)
        .global (rotMinMax, 1);
    // The logger captures lines only while it is alive, so it is created before the read.
    CapturingLogger log;
    const auto result = readPreset (*engine, file.bytes());

    EXPECT_TRUE (result.body);
    EXPECT_EQ (-0.25, engine->getParameter (4, "dcLevel", 0).value_or (0.0));
    EXPECT_EQ (1, engine->patch().rotMinMax.get());
    // This is a single-element array, so the skip must be the only line logged.
    EXPECT_EQ (juce::StringArray ("\t\t\treadChunk: Unrecognized chunk found, skipping 20 bytes"), log.lines);
}

TEST (PresetReaderV5, CutFileReturnsFalseAndKeepsWhatWasRead)
{
    auto source = makeEngine();
    source->setType (0, ModuleType::DCG);
    source->processor (ModuleType::DCG).setParameter (0, "dcLevel", 0, -0.5);
    source->setType (1, ModuleType::OUT);
    source->patch().place (1, 7, 1);
    const auto full = writePreset (*source);
    // bodyStart finds the first chunk by scanning the written name for its zero byte.
    const auto body = bodyStart (full);

    // Cuts: inside the first chunk's size, inside a double, just before the last int.
    for (const std::size_t keep : { body + 2, body + 16 * 2 + 20 * 64 + 20 * 64 + 20 + 16 + 24 * 64 + 12, full.size() - 1 })
    {
        auto engine = makeEngine();
        const auto result = readPreset (*engine, Bytes (full.begin(), full.begin() + (std::ptrdiff_t) keep));
        EXPECT_TRUE (result.header);
        EXPECT_FALSE (result.body) << "kept " << keep << " of " << full.size();
        // Only when the first ugType chunk (16 bytes) is whole has slot 0 got its type. A later
        // failure does not undo chunks already applied.
        if (keep > body + 16)
            EXPECT_EQ (ModuleType::DCG, engine->getType (0)) << "the chunks before the cut stay applied";
    }

    auto engine = makeEngine();
    // A header followed by no chunk at all counts as a failed body, not an empty patch.
    EXPECT_FALSE (readPreset (*engine, Bytes (full.begin(), full.begin() + (std::ptrdiff_t) body)).body)
        << "a body without a single chunk";
    // The same engine that just failed a read takes the full file, so a failed read leaves nothing
    // that blocks the next one.
    EXPECT_TRUE (readPreset (*engine, full).body);
    EXPECT_EQ (1, engine->patch().cell (7, 1));
}

// A known chunk whose size disagrees with its layout, or a string longer than a preset
// holds, makes the body malformed, as the chunk check of the preset tool says: a reader
// that went on would take the rest of the file from the wrong place.
TEST (PresetReaderV5, MisstatedSizesAndOverlongStringsAreMalformed)
{
    // The default payload is slot 3 and value 1, so the true size is 8 + 8 = 16. The size argument
    // overrides that in the size field only. The flashEn chunk after it shows whether the loop ran
    // on.
    const auto withSolo = [] (std::int32_t size, Bytes payload = { 3, 0, 0, 0, 1, 0, 0, 0 }) {
        return ChunkFile().ints (ChunkId::ugType, 3, { ModuleType::WTO }).chunk (ChunkId::soloMode, payload, size).global (ChunkId::flashEn, 1).bytes();
    };
    // Builds a waveTable text chunk whose string has the given length plus its zero byte.
    const auto withTable = [] (size_t length) {
        return ChunkFile().ints (ChunkId::ugType, 3, { ModuleType::WTO }).text (ChunkId::waveTable, 3, {}, std::string (length, 'w')).global (ChunkId::flashEn, 1).bytes();
    };
    const struct
    {
        const char* label;
        Bytes file;
        bool body;
    } cases[] = {
        { "size as laid out", withSolo (16), true },
        { "size 0", withSolo (0), false },
        { "size 4", withSolo (4), false },
        { "size -8", withSolo (-8), false },
        { "size 2^31-1", withSolo (0x7fffffff), false },
        { "size 20 over a 16-byte layout", withSolo (20, { 3, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0 }), false },
        { "string of 65536 bytes", withTable (65536), true },
        { "string of 65537 bytes", withTable (65537), false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        auto engine = makeEngine();
        const auto result = readPreset (*engine, c.file);
        EXPECT_TRUE (result.header);
        EXPECT_EQ (c.body, result.body);
    }
}

TEST (PresetReaderV5, HostileChunksStayInsideThePatch)
{
    // Each hostile chunk is followed by "rotMinMax__" = 1: whether it was reached tells
    // whether the read went on. Strings and chunks cut by the end of the file come last.
    const auto dcg = [] { return ChunkFile().ints (ugType, 0, { ModuleType::DCG }); };
    // bodyRead says whether the read is expected to go on. last marks cases whose bytes must end
    // the file, so no sentinel is added after them.
    const struct { const char* what; ChunkFile file; bool bodyRead; bool last = false; } cases[] = {
        { "slot 64", dcg().ints (ugType, 64, { ModuleType::DCG }), true },
        { "slot -1", dcg().real (dcLevel, -1, {}, 0.1), true },
        { "slot far out", dcg().ints (follow, 1 << 30, { 3, 1 }), true },
        { "follow index 64", dcg().ints (follow, 0, { 64, 0 }), true },
        { "ovrr index -1", dcg().ints (ovrr, 0, { -1, 1 }), true },
        { "depth index 1000", dcg().real (depth, 0, { 1000 }, 0.3), true },
        { "route output 24", dcg().ints (modTarget, 0, { 24, 3, 1 }), true },
        { "route target 196", dcg().real (scalingModTarget, 0, { 0, 196 }, 2.0), true },
        { "receive target -7", dcg().ints (modParam, 0, { -7, 1 }), true },
        { "receive scaling target 500", dcg().real (scalingModParam, 0, { 500 }, 2.0), true },
        { "grid cell 128", dcg().ints (networkPos, 0, { 128, 0 }), true },
        { "grid row -2", dcg().ints (networkPos, 0, { 3, -2 }), true },
        { "matrix row 24", ChunkFile().ints (ugType, 0, { ModuleType::OUT }).ints (outCh8, 0, { 24, 0, 1 }), true },
        { "matrix column -1", ChunkFile().ints (ugType, 0, { ModuleType::OUT }).ints (outCh8, 0, { 0, -1, 1 }), true },
        { "old matrix index 24", ChunkFile().ints (ugType, 0, { ModuleType::OUT }).ints (outCh, 0, { 24, 1 }), true },
        { "type 28", dcg().ints (ugType, 1, { 28 }), true },
        { "type -1", dcg().ints (ugType, 1, { -1 }), true },
        { "input toggle channel 16", dcg().ints (inToggle, 0, { 16, 2, 1 }), true },
        { "input toggle destination at the int limit", dcg().ints (inToggle, 0, { 1, std::numeric_limits<int>::max(), 1 }), true },
        { "double beyond float", dcg().real (dcLevel, 0, {}, 1e300), true },
        { "unknown chunk of size 8", dcg().chunk (7, {}, 8), true },
        { "unknown chunk of size 7", dcg().chunk (7, {}, 7), false },
        { "unknown chunk of size 0", dcg().chunk (7, {}, 0), false },
        { "unknown chunk of negative size", dcg().chunk (300, {}, -12), false },
        { "unknown chunk past the end", dcg().chunk (-5, ByteWriter().i32 (0).bytes, 1 << 20), false },
        { "string without its zero byte", dcg().rawBytes (ByteWriter().i32 (100).i32 (grSample).i32 (0).bytes)
                                              .rawBytes (Bytes (40, 'a')), false, true },
        { "chunk cut after its id", dcg().rawBytes (ByteWriter().i32 (20).i32 (dcLevel).bytes), false, true },
        { "chunk cut inside its slot", dcg().rawBytes (ByteWriter().i32 (20).i32 (dcLevel).bytes).rawBytes ({ 1, 0 }),
          false, true },
    };
    for (const auto& c : cases)
    {
        auto engine = makeEngine();
        ChunkFile file = c.file;
        // Appends the rotMinMax sentinel; its value 1 is seen only if the loop got past the
        // hostile chunk.
        if (! c.last)
            file.global (rotMinMax, 1);
        const auto result = readPreset (*engine, file.bytes());
        EXPECT_TRUE (result.header) << c.what;
        EXPECT_EQ (c.bodyRead, result.body) << c.what;
        EXPECT_EQ (c.bodyRead ? 1 : 0, engine->patch().rotMinMax.get()) << c.what;
        // These three checks hold after every case. Slot 1 stays empty, slot 0 never gets a grid
        // cell, and follow[0][3] keeps the 1 it holds here, so no hostile index spills into real
        // patch fields.
        EXPECT_EQ (kNoModule, engine->getType (1)) << c.what;
        EXPECT_EQ (-1, engine->patch().gridColumn (0)) << c.what;
        EXPECT_EQ (1, engine->patch().follow[0][3].get()) << c.what;
    }
}

TEST (PresetReaderV5, ReadingRulesReachTheSetters)
{
    // Through the recording modules: what the reader passes, not what a module makes of it.
    auto engine = makeRecordingEngine();
    // The recorded calls below show the reading rules this file feeds in. Empty strings, layer 8,
    // pattern 64, cleared toggles, a third toggle, midiModFactor, samplerLayer and pitchCalib all
    // call no setter. Old single-layer ids map to layer 0 under the new ids, and flag values
    // become 0 or 1. Indices are flattened row-major: vel 63 * 64 + 2 = 4034 and outCh8 23 * 24 +
    // 1 = 553. A toggle of destination d stores d + 1, filling the channel's entries 3 * 2 + 0 and
    // 3 * 2 + 1. efThresh is narrowed to float, and freq's 1e300 becomes infinity.
    ChunkFile file;
    file.ints (ugType, 2, { ModuleType::SAM })
        .text (sample, 2, { 3 }, "/samples/kick.wav")
        .text (sample, 2, { 4 }, "")                 // empty: the layer keeps its initial state
        .real (msampStart, 2, { 8 }, 0.5)            // layer 8 does not exist
        .real (msampStart, 2, { 7 }, 0.125)
        .ints (samplerLoop, 2, { 5 })                // old single-layer ids: layer 0
        .ints (samplerAutoFreq, 2, { 0 })
        .real (samplerTuneFreq, 2, {}, 300.0)
        .real (xfade, 2, {}, 0.75)
        .ints (samplerLayer, 2, {})
        .chunk (pitchCalib, ByteWriter().i32 (2).f64 (1.0).f64 (2.0).bytes)
        .ints (ugType, 3, { ModuleType::STE })
        .ints (divFactor, 3, { 4 })
        .ints (vel, 3, { 63, 2, -300 })
        .ints (stepSeqGate1, 3, { 64, 0, 1 })        // pattern 64 does not exist
        .ints (ugType, 4, { ModuleType::OUT })
        .ints (outCh, 4, { 5, 1 })
        .ints (outCh8, 4, { 23, 1, 7 })              // flags go on as 0 or 1
        .ints (ugType, 5, { ModuleType::INP })
        .ints (inToggle, 5, { 3, 3, 1 })
        .ints (inToggle, 5, { 3, 4, 0 })             // a clear flag records nothing
        .ints (inToggle, 5, { 3, 5, 1 })
        .ints (inToggle, 5, { 3, 7, 1 })             // only two entries per channel
        .ints (ugType, 6, { ModuleType::MIDI })
        .real (midiModFactor, 6, {}, 9.0)
        .ints (ugType, 7, { ModuleType::EFL })
        .real (efAttack, 7, { 2 }, 0.1)               // held in 64 bits: not narrowed
        .real (efThresh, 7, { 2 }, 0.1)
        .ints (ugType, 8, { ModuleType::WTO })
        .real (freq, 8, {}, 1e300);

    ASSERT_TRUE (readPreset (*engine, file.bytes()).body);
    const ParameterCall expected[] = {
        { 2, "sample", 3, 0.0, "/samples/kick.wav" },
        { 2, "msampStart", 7, 0.125, {} },
        { 2, "msampLoop", 0, 1.0, {} },
        { 2, "msampAuto", 0, 0.0, {} },
        { 2, "msampTune", 0, 300.0, {} },
        { 2, "msampXfade", 0, 0.75, {} },
        { 3, "stepSeqDivFactor", 0, 4.0, {} },
        { 3, "vel", 63 * 64 + 2, -300.0, {} },
        { 4, "outCh8", 5, 1.0, {} },
        { 4, "outCh8", 23 * 24 + 1, 1.0, {} },
        { 5, "inRouteTo", 3 * 2 + 0, 4.0, {} },
        { 5, "inRouteTo", 3 * 2 + 1, 6.0, {} },
        { 7, "efAttack", 2, 0.1, {} },
        { 7, "efThresh", 2, (double) 0.1f, {} },
        { 8, "freq", 0, std::numeric_limits<double>::infinity(), {} },
    };
    for (const auto& call : expected)
        EXPECT_TRUE (called (call)) << call.slot << " " << call.id << "[" << call.index << "] = " << call.value << call.text;
    // Matching the count as well as each entry proves no setter ran beyond the expected list.
    EXPECT_EQ (std::size (expected), recordedCalls().size()) << "no other setter was called";
}

TEST (PresetReaderV5, InputToggleCountersRestartWithEveryBody)
{
    auto engine = makeRecordingEngine();
    ChunkFile file;
    // Channel 1, destination 9, flag set: the first toggle of the channel writes 9 + 1 = 10 into
    // entry 1 * 2 + 0 = 2.
    file.ints (ugType, 0, { ModuleType::INP }).ints (inToggle, 0, { 1, 9, 1 });
    readPreset (*engine, file.bytes());
    readPreset (*engine, file.bytes());
    const ParameterCall first { 0, "inRouteTo", 2, 10.0, {} };
    // Both reads hit entry 2. If the per-channel counter outlived a body, the second read would
    // write entry 3 instead.
    EXPECT_EQ (2, std::count (recordedCalls().begin(), recordedCalls().end(), first));
}

TEST (PresetReaderV5, RunAndTempoReachEveryClockSyncedSequencer)
{
    auto engine = makeRecordingEngine();
    ChunkFile file;
    for (const int slot : { 1, 2, 3 })
        file.ints (ugType, slot, { ModuleType::STE });
    // Slots 1 and 3 are clock synced. Slot 10 has no module, and its clockSync must neither fail
    // the body nor sync anything.
    file.ints (clockSync, 1, { 1 })
        .ints (clockSync, 3, { 1 })
        .ints (clockSync, 10, { 1 })     // slot 10 is empty
        .ints (run, 1, { 0 })
        .real (tempo, 1, {}, 90.0)
        .real (tempo, 2, {}, 60.0);      // not synchronised: only itself
    ASSERT_TRUE (readPreset (*engine, file.bytes()).body);

    // The run and tempo chunks name only slot 1, yet slot 3 gets them because both are synced.
    EXPECT_EQ (0.0, engine->getParameter (3, "run", 0).value_or (-1));
    EXPECT_EQ (90.0, engine->getParameter (3, "tempo", 0).value_or (-1));
    EXPECT_EQ (60.0, engine->getParameter (2, "tempo", 0).value_or (-1));
    // Slot 2 is not synced, so slot 1's run chunk never reaches it.
    EXPECT_FALSE (engine->getParameter (2, "run", 0).has_value());
    EXPECT_EQ (90.0, engine->getParameter (1, "tempo", 0).value_or (-1));
}

TEST (PresetReaderV5, PatchFieldsAndGlobals)
{
    auto engine = makeEngine();
    auto& patch = engine->patch();
    // Set before the read, so the flashEn 0 chunk below can be seen clearing it.
    patch.flashCounter[9] = 2;
    ChunkFile file;
    // Several chunks carry out-of-range flag values: flag 7, isLeader -3, globalDelayEn 2. The
    // checks expect 1 for each of them. rotMinMax has no chunk and reads as 0.
    file.ints (ugType, 0, { ModuleType::DCG })
        .ints (ugType, 9, { ModuleType::OUT })
        .ints (ovrr, 0, { 9, 1 })
        .ints (ovrr, 9, { 0, 1 })
        .ints (modTarget, 0, { 23, 195, 7 })
        .real (scalingModTarget, 0, { 23, 195 }, -2.5)
        .ints (modParam, 9, { 37, 1 })
        .real (scalingModParam, 9, { 37 }, 0.125)
        .ints (networkPos, 0, { 127, 127 })
        .ints (networkPos, 9, { -1, -1 })
        .ints (networkPos, 20, { 5, 0 })   // slot 20 is empty
        .ints (follow, 0, { 63, 0 })
        .real (depth, 9, { 0 }, 0.5)
        .ints (isLeader, 0, { -3 })
        .ints (modBrightness, 9, { 1 })
        .ints (soloMode, 0, { 1 })
        .ints (wantMidiNote, 9, { 1 })
        .global (flashEn, 0)
        .global (globalDelayEn, 2)
        .global (globalReverbEn, 1)
        .global (loadEn, 1)
        .global (rateEn, 1);
    ASSERT_TRUE (readPreset (*engine, file.bytes()).body);

    EXPECT_EQ (1, patch.active[0].get());
    EXPECT_EQ (1, patch.active[9].get());
    // A ugType chunk alone marks its slot active. The route chunk stores a flag of 7 as 1, at
    // output 23, target 195.
    EXPECT_EQ (1, patch.modTarget[0][23][195].get());
    EXPECT_EQ (-2.5f, patch.scalingModTarget[0][23][195].get());
    EXPECT_EQ (1, patch.modParam[9][37].get());
    EXPECT_EQ (0.125f, patch.scalingModParam[9][37].get());
    // Slot 0 sits at cell (127, 127). Slot 9 with (-1, -1) gets no cell. The chunk for empty slot
    // 20 leaves cell (5, 0) at -1.
    EXPECT_EQ (0, patch.cell (127, 127));
    EXPECT_EQ (-1, patch.gridColumn (9));
    EXPECT_EQ (-1, patch.cell (5, 0));
    EXPECT_EQ (0, patch.follow[0][63].get());
    EXPECT_EQ (0.5f, patch.depth[9][0].get());
    EXPECT_EQ (1, patch.isLeader[0].get());
    EXPECT_EQ (1, patch.modBrightness[9].get());
    EXPECT_EQ (1, patch.soloMode[0].get());
    EXPECT_EQ (1, patch.wantMidiNote[9].get());
    EXPECT_EQ (0, patch.flashEn.get());
    EXPECT_EQ (0, patch.flashCounter[9].get()) << "switching flashing off clears the flash counters";
    EXPECT_EQ (1, patch.globalDelayEn.get());
    EXPECT_EQ (1, patch.globalReverbEn.get());
    EXPECT_EQ (0, patch.rotMinMax.get());
    EXPECT_EQ (1, patch.loadEn.get());
    EXPECT_EQ (1, patch.rateEn.get());
}

TEST (PresetReaderV5, TypeChunkReinitialisesTheModuleButKeepsThePatchFields)
{
    auto engine = makeEngine();
    ChunkFile file;
    // The second ugType chunk for slot 0 comes after a parameter, a follow flag and a grid place
    // are set.
    file.ints (ugType, 0, { ModuleType::DCG })
        .real (dcLevel, 0, {}, -0.75)
        .ints (follow, 0, { 2, 0 })
        .ints (networkPos, 0, { 4, 1 })
        .ints (ugType, 0, { ModuleType::DCG });
    ASSERT_TRUE (readPreset (*engine, file.bytes()).body);
    // The repeated type chunk resets the module's parameters to their defaults. follow and the
    // grid cell are patch fields and keep what was read before.
    EXPECT_EQ (0.5, engine->getParameter (0, "dcLevel", 0).value_or (0.0)) << "back to the DCG default";
    EXPECT_EQ (0, engine->patch().follow[0][2].get());
    EXPECT_EQ (0, engine->patch().cell (4, 1));
}

TEST (PresetReaderV5, ModuleSettersApplyTheirLimits)
{
    auto engine = makeEngine();
    ChunkFile file;
    // The values are outside the module ranges: bus 70, pattern 64, length 0, start -1. The checks
    // expect them clamped to 63, 0, 1 and 0. buSrc 0 checks that an in-range value passes
    // unchanged.
    file.ints (ugType, 1, { ModuleType::BUS })
        .ints (buDest, 1, { 70 })
        .ints (buSrc, 1, { 0 })
        .ints (ugType, 2, { ModuleType::STE })
        .ints (velPatt, 2, { 64 })
        .ints (seqLen, 2, { 0 })
        .ints (stepSeqFrom, 2, { -1 })
        .ints (ugType, 3, { ModuleType::DCG })
        .real (dcLevel, 3, {}, 3.0);
    ASSERT_TRUE (readPreset (*engine, file.bytes()).body);

    const auto& bus = dynamic_cast<const BusModule&> (engine->processor (ModuleType::BUS));
    EXPECT_EQ (63, bus.destinationBus (1));
    EXPECT_EQ (0, bus.sourceBus (1));
    // The step sequencer checks run only once its processor answers velPatt. Until then the test
    // skips after the bus checks.
    if (! answers (*engine, 2, "velPatt"))
        GTEST_SKIP() << "the step sequencer has not landed yet";
    EXPECT_EQ (0.0, engine->getParameter (2, "velPatt", 0).value_or (-1));
    EXPECT_EQ (1.0, engine->getParameter (2, "seqLen", 0).value_or (-1));
    EXPECT_EQ (0.0, engine->getParameter (2, "stepSeqFrom", 0).value_or (-1));
}
} // namespace sonavor::test
