// sonavor-preset: the exact JSON round trip of a full patch, the chunk checks on damaged
// files, dump lines, and the one-line errors and exit codes of bad input.
#include "engine/Catalog.h"
#include "tests/presets/PresetTestSupport.h"
#include "tools/preset/PresetCommand.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace sonavor::presettool
{
namespace
{
    using test::Bytes;
    using test::ChunkFile;

    // A value of the parameter's editor range, different per index; parameters without an
    // editor control get small values of their kind. Reals are chosen with many digits.
    double nonDefaultValue (const StoredParameter& p, int index)
    {
        const double fraction = 0.3 + 0.0137 * (index % 40) + 1.0e-7;
        const bool ranged = p.editorLabel != nullptr && p.editorMax > p.editorMin;
        switch (p.kind)
        {
            case ValueKind::flag: return (p.count1 * p.count2 == 1 || index % 3 == 1) ? 1.0 : 0.0;
            case ValueKind::intValue: return ranged ? std::floor (p.editorMin + (p.editorMax - p.editorMin) * fraction) : 1.0;
            default: return ranged ? p.editorMin + (p.editorMax - p.editorMin) * fraction : 0.1 + 1.0 / 3.0;
        }
    }

    // Every module type in every other slot with every stored parameter set, grid places,
    // legacy fields, connections, sends and receives (one from an output without a name,
    // one of a target the destination does not own), and non-default globals.
    void buildFullPatch (Sonavor& engine)
    {
        auto& patch = engine.patch();
        for (int type = 0; type < kNumModuleTypes; ++type)
        {
            const int slot = 2 * type + 1;
            engine.setType (slot, type);
            for (const auto& p : catalog::storedParameters (type))
                for (int i = 0; i < p.count1 * p.count2; ++i)
                    if (p.kind == ValueKind::text)
                        engine.processor (type).setTextParameter (slot, p.id, i, "/media/\"" + std::string (p.id) + std::to_string (i) + "\".wav");
                    else
                        engine.setParameter (slot, p.id, i, nonDefaultValue (p, i));
            patch.place (slot, slot % 64, slot % 2);
            patch.isLeader[slot] = (std::uint8_t) (type % 2);
            patch.follow[slot][(size_t) (type * 5) % 64] = 0;
            patch.depth[slot][(size_t) (type * 3) % 64] = 0.1f + (float) type;
            patch.depth[slot][63] = -0.0f;
            patch.modBrightness[slot] = (std::uint8_t) (type % 3 == 0);
            patch.soloMode[slot] = (std::uint8_t) (type % 2 == 0);
            patch.wantMidiNote[slot] = (std::uint8_t) (type % 5 == 0);
        }
        // 64-bit parameters whose shortest text is also a float's: 12.3 must come back as
        // the double 12.3, and the float 12.3f held in a double as itself.
        const int follower = 2 * ModuleType::EFL + 1;
        engine.setParameter (follower, "efAttack", 0, 12.3);
        engine.setParameter (follower, "efAttack", 1, (double) 12.3f);
        const int dcg = 2 * ModuleType::DCG + 1, out = 2 * ModuleType::OUT + 1;
        const int lfo = 2 * ModuleType::LFO + 1, svf = 2 * ModuleType::SVF + 1;
        patch.setConnected (dcg, out, true);
        patch.setConnected (lfo, svf, true);
        patch.setSend (dcg, 0, 37, true, 0.1f);
        patch.setSend (dcg, 0, 161, true, -1.5f);
        patch.setReceive (out, 37, true, 1.0f / 3.0f);
        patch.setSend (lfo, 7, 7, true, 2.0f);
        patch.setReceive (svf, 7, true, 0.75f);
        patch.setSend (dcg, kMaxOutputs - 1, 195, true, 3.0f);
        patch.setReceive (svf, 100, true, 0.1f);
        patch.flashEn = 0;
        patch.globalDelayEn = 1;
        patch.rotMinMax = 1;
        patch.loadEn = 1;
    }

    struct Run
    {
        ExitCode code = ExitCode::ok;
        std::string out, err;
    };

    std::string drain (std::FILE* f)
    {
        std::string text;
        std::rewind (f);
        char buffer[4096];
        for (size_t n; (n = std::fread (buffer, 1, sizeof (buffer), f)) > 0;)
            text.append (buffer, n);
        std::fclose (f);
        return text;
    }

    Run run (std::vector<std::string> arguments)
    {
        std::FILE* out = std::tmpfile();
        std::FILE* err = std::tmpfile();
        Run r;
        r.code = presetCommand (arguments, out, err);
        r.out = drain (out);
        r.err = drain (err);
        return r;
    }

    class PresetTool : public ::testing::Test
    {
    protected:
        std::string path (const char* name) const { return dir.getChildFile (name).getFullPathName().toStdString(); }

        std::string writeFile (const char* name, const Bytes& bytes) const
        {
            dir.getChildFile (name).replaceWithData (bytes.data(), bytes.size());
            return path (name);
        }

        std::string writeText (const char* name, const juce::String& text) const
        {
            dir.getChildFile (name).replaceWithText (text, false, false, "\n");
            return path (name);
        }

        Bytes readFile (const char* name) const
        {
            juce::MemoryBlock block;
            dir.getChildFile (name).loadFileAsData (block);
            const auto* d = static_cast<const std::uint8_t*> (block.getData());
            return Bytes (d, d + block.getSize());
        }

        juce::String readText (const char* name) const { return dir.getChildFile (name).loadFileAsString(); }

        juce::TemporaryFile temporary;
        juce::File dir = [this] {
            auto d = temporary.getFile();
            d.createDirectory();
            return d;
        }();
        ~PresetTool() override { dir.deleteRecursively(); }
    };

    Bytes fullPreset()
    {
        auto engine = test::makeEngine();
        buildFullPatch (*engine);
        return test::writePreset (*engine, "Full \"patch\" \\ ok");
    }

    // A small valid file: one DCG in slot 3 and the six globals.
    ChunkFile smallFile()
    {
        ChunkFile file;
        file.ints (ChunkId::ugType, 3, { ModuleType::DCG }).ints (ChunkId::networkPos, 3, { 5, 6 });
        for (const int id : { ChunkId::flashEn, ChunkId::globalDelayEn, ChunkId::globalReverbEn, ChunkId::rotMinMax,
                              ChunkId::loadEn, ChunkId::rateEn })
            file.global (id, 1);
        return file;
    }
} // namespace

TEST_F (PresetTool, FullPatchRoundTripsThroughJsonByteForByte)
{
    const auto original = fullPreset();
    const auto preset = writeFile ("full.lcp", original);

    ASSERT_EQ (ExitCode::ok, run ({ "to-json", preset, path ("first.json") }).code);
    const auto fromJson = run ({ "from-json", path ("first.json"), path ("back.lcp") });
    ASSERT_EQ (ExitCode::ok, fromJson.code) << fromJson.err;
    const auto back = readFile ("back.lcp");
    ASSERT_EQ (original.size(), back.size());
    EXPECT_TRUE (original == back);

    ASSERT_EQ (ExitCode::ok, run ({ "to-json", path ("back.lcp"), path ("second.json") }).code);
    EXPECT_EQ (readText ("first.json"), readText ("second.json"));

    // Without an output file the JSON goes to standard output, the same text.
    const auto printed = run ({ "to-json", preset });
    EXPECT_EQ (readText ("first.json").toStdString(), printed.out);

    // The JSON names things: targets and outputs by name, parameters by identifier.
    const auto json = readText ("first.json");
    EXPECT_TRUE (json.contains ("\"target\": \"" + juce::String (catalog::targetName (37)) + "\""));
    EXPECT_TRUE (json.contains ("\"output\": \"" + juce::String (catalog::outputName (ModuleType::LFO, 7)) + "\""));
    EXPECT_TRUE (json.contains ("\"msampStart\""));
}

TEST_F (PresetTool, HandEditedJsonChangesThePreset)
{
    auto engine = test::makeEngine();
    engine->setType (4, ModuleType::DCG);
    writeFile ("dcg.lcp", test::writePreset (*engine, "dcg"));
    ASSERT_EQ (ExitCode::ok, run ({ "to-json", path ("dcg.lcp"), path ("dcg.json") }).code);
    const auto edited = readText ("dcg.json").replace ("\"name\": \"dcg\"", "\"name\": \"edited\"")
                            .replace ("\"grid\": [\n        -1,\n        -1\n      ]", "\"grid\": [ 7, 9 ]");
    ASSERT_NE (edited, readText ("dcg.json"));
    writeText ("edited.json", edited);
    ASSERT_EQ (ExitCode::ok, run ({ "from-json", path ("edited.json"), path ("edited.lcp") }).code);

    auto reread = test::makeEngine();
    const auto read = test::readPreset (*reread, readFile ("edited.lcp"));
    ASSERT_TRUE (read.body);
    EXPECT_EQ (juce::String ("edited"), read.name);
    EXPECT_EQ (4, reread->patch().cell (7, 9));
}

// The short form a patch author writes by hand: type names only, connections listed on one
// side, plain numbers, scalings and legacy fields left out. What is left out keeps the
// engine's defaults.
TEST_F (PresetTool, ShortHandWrittenPatchFillsInDefaults)
{
    writeText ("short.json", R"({"format": "sonavor-patch", "name": "short", "description": "a test", "modules": [
        {"slot": 0, "type": "DCG", "grid": [0, 0], "parameters": {"dcLevel": 0.25},
         "connections": [5], "sends": [{"output": "Out", "target": "OUT: In2"}]},
        {"slot": 5, "type": "OUT", "receives": [{"target": "OUT: In2", "scaling": 0.5}]}]})");
    ASSERT_EQ (ExitCode::ok, run ({ "from-json", path ("short.json"), path ("short.lcp") }).code);

    auto engine = test::makeEngine();
    ASSERT_TRUE (test::readPreset (*engine, readFile ("short.lcp")).body);
    const auto& patch = engine->patch();
    const int in2 = catalog::targetsOfType (ModuleType::OUT)[1];
    EXPECT_EQ (0.25, *engine->getParameter (0, "dcLevel", 0));
    EXPECT_TRUE (patch.ovrr[0][5] != 0 && patch.ovrr[5][0] != 0);
    EXPECT_TRUE (patch.active[0] != 0 && patch.active[5] != 0);
    EXPECT_EQ (1.0f, patch.scalingModTarget[0][0][in2]);
    EXPECT_EQ (0.5f, patch.scalingModParam[5][in2]);
    EXPECT_EQ (1, patch.follow[0][3]);
    EXPECT_EQ (1, patch.flashEn);
}

TEST_F (PresetTool, BadJsonIsRefusedWithOneLine)
{
    const juce::String module = R"({"slot": 2, "type": "DCG", "typeCode": 8, "grid": [-1, -1], "parameters": {},
        "connections": [], "receives": [], "sends": [],
        "legacy": {"isLeader": 0, "modBrightness": 0, "soloMode": 0, "wantMidiNote": 0, "follow": "0000000000000000000000000000000000000000000000000000000000000000", "depth": {}}})";
    const auto patchWith = [&] (const juce::String& modules) {
        return R"({"format": "sonavor-patch", "name": "x", "globals": {"flashEn": 1, "globalDelayEn": 0,
            "globalReverbEn": 0, "rotMinMax": 0, "loadEn": 0, "rateEn": 0}, "modules": [)" + modules + "]}";
    };
    ASSERT_EQ (8, ModuleType::DCG);
    ASSERT_EQ (ExitCode::ok, run ({ "from-json", writeText ("good.json", patchWith (module)), path ("good.lcp") }).code);

    const struct
    {
        juce::String json;
        const char* reason;
    } cases[] = {
        { "{ not json", "not valid JSON" },
        { R"({"format": "other"})", "not a patch" },
        { patchWith (module.replace ("\"slot\": 2", "\"slot\": 64")), "slot 64 outside 0..63" },
        { patchWith (module.replace ("\"typeCode\": 8", "\"typeCode\": 27")), "type code 27 outside" },
        { patchWith (module.replace ("\"type\": \"DCG\"", "\"type\": \"OUT\"")), "does not match type code" },
        { patchWith (module + "," + module), "slot 2: described twice" },
        { patchWith (module.replace ("[-1, -1]", "[128, 0]")), "outside the grid" },
        { patchWith (module.replace ("\"parameters\": {}", "\"parameters\": {\"nope\": 1}")), "not a parameter of DCG" },
        { patchWith (module.replace ("\"receives\": []", "\"receives\": [{\"target\": \"No Such\", \"scaling\": \"1\"}]")),
          "unknown target \"No Such\"" },
        { patchWith (module.replace ("\"sends\": []", "\"sends\": [{\"output\": 24, \"target\": \"" + juce::String (catalog::targetName (37))
                                                            + "\", \"scaling\": \"1\"}]")),
          "output 24 outside" },
        { patchWith (module.replace ("\"depth\": {}", "\"depth\": {\"3\": \"1.5x\"}")), "\"1.5x\" is not a number" },
        { patchWith (module.replace ("\"follow\": \"0", "\"follow\": \"2")), "expected 64 digits" },
        { patchWith (module.replace ("\"type\": \"DCG\", \"typeCode\": 8", "\"kind\": 8")), "missing \"type\" or \"typeCode\"" },
        { patchWith (module.replace ("\"type\": \"DCG\", \"typeCode\": 8", "\"type\": \"XYZ\"")), "unknown type \"XYZ\"" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.json.toStdString());
        const auto r = run ({ "from-json", writeText ("bad.json", c.json), path ("bad.lcp") });
        EXPECT_EQ (ExitCode::badInput, r.code);
        EXPECT_NE (std::string::npos, r.err.find (c.reason)) << r.err;
        EXPECT_EQ (0, r.err.rfind ("sonavor-preset: ", 0));
        EXPECT_EQ (1, std::count (r.err.begin(), r.err.end(), '\n'));
        EXPECT_FALSE (juce::File (path ("bad.lcp")).exists());
    }
}

TEST_F (PresetTool, CheckReportsDamagedChunks)
{
    EXPECT_EQ (ExitCode::ok, run ({ "check", writeFile ("full.lcp", fullPreset()) }).code);
    const auto ok = run ({ "check", writeFile ("small.lcp", smallFile().bytes()) });
    EXPECT_EQ (ExitCode::ok, ok.code);
    EXPECT_NE (std::string::npos, ok.out.find ("ok, 8 chunks"));

    auto cut = smallFile().bytes();
    cut.resize (cut.size() - 2);
    const auto header = ChunkFile().bytes();
    const Bytes cutHeader (header.begin(), header.begin() + 10);
    const struct
    {
        const char* label;
        Bytes file;
        const char* problem;
    } cases[] = {
        { "unknown id", smallFile().ints (12, 3, { 1 }).bytes(), "unknown chunk id 12" },
        { "size below 8", smallFile().chunk (200, {}, 4).bytes(), "size 4, below 8" },
        { "past the end", smallFile().chunk (12, { 1, 2, 3, 4 }, 400).bytes(), "runs past the end" },
        { "slot 64", smallFile().ints (ChunkId::soloMode, 64, { 1 }).bytes(), "for slot 64, outside 0..63" },
        { "negative slot", smallFile().ints (ChunkId::soloMode, -1, { 1 }).bytes(), "for slot -1" },
        { "size disagrees", smallFile().chunk (ChunkId::soloMode, { 3, 0, 0, 0, 1, 0, 0, 0 }, 20).ints (ChunkId::soloMode, 3, { 1 }).bytes(), "has size 20 but holds 16" },
        { "index outside", smallFile().real (ChunkId::msampStart, 3, { 9, 0 }, 0.5).bytes(), "index outside" },
        { "cut chunk", cut, "file cut inside chunk" },
        { "cut header", cutHeader, "file cut inside the header" },
        { "not a preset", Bytes { 'h', 'e', 'l', 'l', 'o', 0 }, "not a version 5 preset" },
        { "version 4", ChunkFile (0x80000004u).bytes(), "format version 4" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        const auto r = run ({ "check", writeFile ("bad.lcp", c.file) });
        EXPECT_EQ (ExitCode::badInput, r.code);
        EXPECT_NE (std::string::npos, r.err.find (c.problem)) << r.err;
        EXPECT_EQ (0, r.err.rfind ("sonavor-preset: ", 0));
    }
}

TEST_F (PresetTool, DumpListsEveryChunk)
{
    auto file = smallFile();
    file.real (ChunkId::depth, 3, { 5 }, 0.1).text (ChunkId::sample, 3, { 1 }, "kick.wav");
    const auto r = run ({ "dump", writeFile ("small.lcp", file.bytes()) });
    EXPECT_EQ (ExitCode::ok, r.code) << r.err;
    EXPECT_EQ (0, r.out.rfind ("name \"hand made       \" version 5 chunk-ids 214 chunks 10\n", 0)) << r.out;
    for (const char* line : { "\n45\tugType__\t3\t-\t8\n", "\n49\tnetworkPos__\t3\t5,6\t-\n", "\n51\tdepth__\t3\t5\t0.1\n",
                              "\n68\tsample__\t3\t1\t\"kick.wav\"\n", "\n118\tflashEn__\t-\t-\t1\n" })
        EXPECT_NE (std::string::npos, r.out.find (line)) << line << r.out;

    auto damaged = smallFile().chunk (200, {}, 4);
    const auto bad = run ({ "dump", writeFile ("bad.lcp", damaged.bytes()) });
    EXPECT_EQ (ExitCode::badInput, bad.code);
    EXPECT_NE (std::string::npos, bad.out.find ("\n45\tugType__\t3")) << "the chunks before the damage are listed";
}

TEST_F (PresetTool, BadFilesAndArgumentsExitNonZero)
{
    const auto missing = path ("missing.lcp");
    for (const auto& arguments : std::vector<std::vector<std::string>> {
             { "dump", missing }, { "check", missing }, { "to-json", missing }, { "from-json", missing, path ("x.lcp") },
             { "to-json", writeFile ("junk.lcp", Bytes { 's', 'o', 'n' }) } })
    {
        const auto r = run (arguments);
        EXPECT_EQ (ExitCode::badInput, r.code) << arguments[0];
        EXPECT_EQ (0, r.err.rfind ("sonavor-preset: ", 0)) << r.err;
        EXPECT_EQ (1, std::count (r.err.begin(), r.err.end(), '\n')) << r.err;
    }
    for (const auto& arguments : std::vector<std::vector<std::string>> { {}, { "dump" }, { "convert", missing }, { "from-json", missing } })
        EXPECT_EQ (ExitCode::usage, run (arguments).code);
}

TEST_F (PresetTool, BinaryRunsAndReportsItsExitCode)
{
    const auto preset = writeFile ("small.lcp", smallFile().bytes());
    juce::ChildProcess ok;
    ASSERT_TRUE (ok.start (juce::StringArray { SONAVOR_PRESET_BINARY, "check", preset }));
    ok.readAllProcessOutput();
    ok.waitForProcessToFinish (60000);
    EXPECT_EQ (0u, ok.getExitCode());

    juce::ChildProcess bad;
    ASSERT_TRUE (bad.start (juce::StringArray { SONAVOR_PRESET_BINARY, "check", path ("missing.lcp") }));
    EXPECT_EQ ("sonavor-preset: " + path ("missing.lcp") + ": no such file\n", bad.readAllProcessOutput().toStdString());
    bad.waitForProcessToFinish (60000);
    EXPECT_EQ (1u, bad.getExitCode());
}
} // namespace sonavor::presettool
