// sonavor-preset: the exact JSON round trip of a full patch, the chunk checks on damaged
// files, dump lines, and the one-line errors and exit codes of bad input.
#include "engine/Catalog.h"
#include "tests/presets/PresetTestSupport.h"
#include "tools/preset/PresetCommand.h"
#include "presets/PatchReset.h"
#include "tools/preset/PresetJson.h"
#include "tools/render/PresetFileReader.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <random>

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
        // The fraction steps by 0.0137 and repeats every 40 indices, from 0.3000001 at index 0 to
        // 0.8343001 at index 39, so it always stays inside (0, 1). For example, index 2 over an
        // editor range of 0..10 gives 3.274001.
        const double fraction = 0.3 + 0.0137 * (index % 40) + 1.0e-7;
        // A range exists only with an editor label and a maximum above the minimum; otherwise the
        // fixed fallbacks below apply.
        const bool ranged = p.editorLabel != nullptr && p.editorMax > p.editorMin;
        switch (p.kind)
        {
            // A flag holding a single value is always set to 1. In arrays, only indices 1, 4, 7,
            // ... are set, so some entries differ from others.
            case ValueKind::flag: return (p.count1 * p.count2 == 1 || index % 3 == 1) ? 1.0 : 0.0;
            // Integers are floored: for a range 1..32 at index 0, 1 + 31 × 0.3000001 = 10.3000031,
            // giving 10.
            case ValueKind::intValue: return ranged ? std::floor (p.editorMin + (p.editorMax - p.editorMin) * fraction) : 1.0;
            // Unranged reals get 0.1 + 1/3, about 0.4333, a value with no short decimal form.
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
            // Type t lands in slot 2t + 1; the slots of the follower, DCG, OUT, LFO and SVF below
            // are computed the same way.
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
            // Negative zero differs from 0.0 only in its sign bit, so the byte-for-byte round trip
            // shows that the sign survives JSON.
            patch.depth[slot][63] = -0.0f;
            patch.modBrightness[slot] = (std::uint8_t) (type % 3 == 0);
            patch.soloMode[slot] = (std::uint8_t) (type % 2 == 0);
            patch.wantMidiNote[slot] = (std::uint8_t) (type % 5 == 0);
        }
        // 64-bit parameters whose shortest text is also a float's: 12.3 must come back as
        // the double 12.3, and the float 12.3f held in a double as itself.
        const int follower = 2 * ModuleType::EFL + 1;
        engine.setParameter (follower, "efAttack", 0, 12.3);
        // (double) 12.3f is 12.30000019073486328125, so this entry's shortest float text ("12.3")
        // differs from what the double itself needs.
        engine.setParameter (follower, "efAttack", 1, (double) 12.3f);
        const int dcg = 2 * ModuleType::DCG + 1, out = 2 * ModuleType::OUT + 1;
        const int lfo = 2 * ModuleType::LFO + 1, svf = 2 * ModuleType::SVF + 1;
        // Two connections: DCG to OUT and LFO to SVF.
        patch.setConnected (dcg, out, true);
        patch.setConnected (lfo, svf, true);
        // DCG's first output sends to target 37, which OUT receives, and to target 161, which
        // nothing receives. The scalings 0.1 and -1.5 cover a negative value.
        patch.setSend (dcg, 0, 37, true, 0.1f);
        patch.setSend (dcg, 0, 161, true, -1.5f);
        // A scaling of one third has no short decimal form, so it exercises the real round trip.
        patch.setReceive (out, 37, true, 1.0f / 3.0f);
        patch.setSend (lfo, 7, 7, true, 2.0f);
        patch.setReceive (svf, 7, true, 0.75f);
        // The last output index, kMaxOutputs - 1, is used as well as the first ones.
        patch.setSend (dcg, kMaxOutputs - 1, 195, true, 3.0f);
        patch.setReceive (svf, 100, true, 0.1f);
        // Each global is set away from its fresh value (flashEn starts at 1, as the short-form
        // test shows), so leaving one out would change the bytes.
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
        // Rewinds first, because the command left the position at the end of what it wrote. The
        // file is closed afterwards, which also deletes a tmpfile, so each stream can be drained
        // only once.
        std::string text;
        std::rewind (f);
        char buffer[4096];
        for (size_t n; (n = std::fread (buffer, 1, sizeof (buffer), f)) > 0;)
            text.append (buffer, n);
        std::fclose (f);
        return text;
    }

    // Standard output and standard error go to separate temporary files, so each can be checked on
    // its own.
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
            // Writes plain bytes with "\n" line ends and no Unicode header, so the tool sees
            // exactly the given text.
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
        // Relies on member order: temporary is declared first, so it exists when this runs. The
        // unique, not yet existing file name is created as a folder, and the destructor removes it
        // with its contents.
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
        // The name holds quotes and a backslash, so both escapes have to round-trip.
        return test::writePreset (*engine, "Full \"patch\" \\ ok");
    }

    // A small valid file: one DCG in slot 3 and the six globals.
    ChunkFile smallFile()
    {
        ChunkFile file;
        // Eight chunks in all: the type and grid place of slot 3, and one chunk for each of the
        // six globals. The check test relies on that count.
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
    // Comparing sizes first gives a plain message when the lengths differ, before the whole byte
    // comparison.
    ASSERT_EQ (original.size(), back.size());
    EXPECT_TRUE (original == back);

    ASSERT_EQ (ExitCode::ok, run ({ "to-json", path ("back.lcp"), path ("second.json") }).code);
    // The second JSON equals the first, so to-json gives the same text for equal presets.
    EXPECT_EQ (readText ("first.json"), readText ("second.json"));

    // Without an output file the JSON goes to standard output, the same text.
    const auto printed = run ({ "to-json", preset });
    EXPECT_EQ (readText ("first.json").toStdString(), printed.out);

    // The JSON names things: targets and outputs by name, parameters by identifier.
    const auto json = readText ("first.json");
    // Target 37 and output 7 of LFO are the ones buildFullPatch sends to, so their names must
    // appear in the text.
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
    // Both replacements depend on to-json's exact layout: the name line, and an unplaced slot's
    // grid written over several lines with this indentation. The ASSERT_NE below fails if the
    // layout changes and the edit silently does nothing.
    const auto edited = readText ("dcg.json").replace ("\"name\": \"dcg\"", "\"name\": \"edited\"")
                            .replace ("\"grid\": [\n        -1,\n        -1\n      ]", "\"grid\": [ 7, 9 ]");
    ASSERT_NE (edited, readText ("dcg.json"));
    writeText ("edited.json", edited);
    ASSERT_EQ (ExitCode::ok, run ({ "from-json", path ("edited.json"), path ("edited.lcp") }).code);

    auto reread = test::makeEngine();
    const auto read = test::readPreset (*reread, readFile ("edited.lcp"));
    ASSERT_TRUE (read.body);
    EXPECT_EQ (juce::String ("edited"), read.name);
    // Cell 7,9 of the reread patch must hold slot 4, the only module.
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
    // In2 is the second target of OUT.
    const int in2 = catalog::targetsOfType (ModuleType::OUT)[1];
    EXPECT_EQ (0.25, *engine->getParameter (0, "dcLevel", 0));
    // The connection is listed only on slot 0, yet both directions end up set.
    EXPECT_TRUE (patch.ovrr[0][5] != 0 && patch.ovrr[5][0] != 0);
    EXPECT_TRUE (patch.active[0] != 0 && patch.active[5] != 0);
    // The send left its scaling out and gets 1; the receive's 0.5 is taken as written.
    EXPECT_EQ (1.0f, patch.scalingModTarget[0][0][in2]);
    EXPECT_EQ (0.5f, patch.scalingModParam[5][in2]);
    // The legacy follow entry and flashEn were not written, so they keep the fresh engine's value
    // of 1.
    EXPECT_EQ (1, patch.follow[0][3]);
    EXPECT_EQ (1, patch.flashEn);
}

TEST_F (PresetTool, BadJsonIsRefusedWithOneLine)
{
    // A module valid in the full form. Each case changes one piece of it with replace, which
    // changes every match, so each replaced text occurs only once in the template.
    const juce::String module = R"({"slot": 2, "type": "DCG", "typeCode": 8, "grid": [-1, -1], "parameters": {},
        "connections": [], "receives": [], "sends": [],
        "legacy": {"isLeader": 0, "modBrightness": 0, "soloMode": 0, "wantMidiNote": 0, "follow": "0000000000000000000000000000000000000000000000000000000000000000", "depth": {}}})";
    const auto patchWith = [&] (const juce::String& modules) {
        return R"({"format": "sonavor-patch", "name": "x", "globals": {"flashEn": 1, "globalDelayEn": 0,
            "globalReverbEn": 0, "rotMinMax": 0, "loadEn": 0, "rateEn": 0}, "modules": [)" + modules + "]}";
    };
    // The template's typeCode 8 has to be DCG's code for the baseline to be valid.
    ASSERT_EQ (8, ModuleType::DCG);
    // The unchanged template compiles, so each refusal below comes only from its own edit.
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
        { patchWith (module + "," + module), "modules[1].slot: slot 2 described twice" },
        { patchWith (module.replace ("[-1, -1]", "[128, 0]")), "modules[0].grid: cell 128,0 of slot 2 (DCG) is outside the grid" },
        { patchWith (module.replace ("[-1, -1]", "[3, 1]") + "," + module.replace ("[-1, -1]", "[3, 1]").replace ("\"slot\": 2", "\"slot\": 7")),
          "modules[1].grid: cell 3,1 of slot 7 (DCG) is already taken by slot 2 (DCG, modules[0])" },
        { patchWith (module.replace ("\"receives\": []", "\"receives\": [{\"target\": \"No Such\", \"scaling\": \"1\"}]")),
          "unknown target \"No Such\"" },
        { patchWith (module.replace ("\"sends\": []", "\"sends\": [{\"output\": 24, \"target\": \"" + juce::String (catalog::targetName (37))
                                                            + "\", \"scaling\": \"1\"}]")),
          "output 24 outside" },
        { patchWith (module.replace ("\"depth\": {}", "\"depth\": {\"3\": \"1.5x\"}")), "\"1.5x\" is not a number" },
        { patchWith (module.replace ("\"follow\": \"0", "\"follow\": \"2")), "expected 64 digits" },
        { patchWith (module.replace ("\"depth\": {}", "\"depth\": {\"3\": 1e39}")), "modules[0].legacy.depth.3: 1e+39 is beyond the range of a 32-bit real" },
        { patchWith (module.replace ("\"type\": \"DCG\", \"typeCode\": 8, ", "")), "modules[0]: missing \"type\" or \"typeCode\"" },
        // Misspelt or foreign keys at every level are refused by their JSON path, not ignored.
        { patchWith (module.replace ("\"parameters\"", "\"parmeters\"")), "modules[0].parmeters: unknown key \"parmeters\"" },
        { patchWith (module).replace ("\"name\": \"x\"", "\"name\": \"x\", \"nmae\": 1"), "nmae: unknown key" },
        { patchWith (module).replace ("\"flashEn\"", "\"flash\""), "globals.flash: unknown key" },
        { patchWith (module.replace ("\"isLeader\"", "\"leader\"")), "modules[0].legacy.leader: unknown key" },
        { patchWith (module.replace ("\"sends\": []", "\"sends\": [{\"output\": \"Out\", \"target\": \"OUT: In1\", \"scale\": 2}]")),
          "modules[0].sends[0].scale: unknown key" },
        { patchWith (module.replace ("\"parameters\": {}", "\"parameters\": {\"dcLevel\": \"0.5\", \"level\": 1}")),
          "modules[0].parameters.level: \"level\" is not a parameter of DCG" },
        // A receive names a target of the module's own type; another type's target never
        // carries anything.
        { patchWith (module.replace ("\"type\": \"DCG\", \"typeCode\": 8", "\"type\": \"SVF\"").replace ("\"receives\": []", "\"receives\": [{\"target\": \"SVF: Input\"}, {\"target\": \"COM: Input\"}]")),
          "modules[0].receives[1].target: \"COM: Input\" belongs to COM, not to SVF" },
        { patchWith (module.replace ("\"type\": \"DCG\", \"typeCode\": 8", "\"type\": \"XYZ\"")), "unknown type \"XYZ\"" },
        // An array where an object belongs (JSON arrays are objects to the parser, without
        // properties) is refused by its path, not followed into a crash.
        { patchWith (module.replace ("\"parameters\": {}", "\"parameters\": []")), "modules[0].parameters: expected an object" },
        { patchWith (module.replace ("\"parameters\": {}", "\"parameters\": [0]")), "modules[0].parameters: expected an object" },
        { patchWith (module.replace ("\"sends\": []", "\"sends\": [[]]")), "modules[0].sends[0]: expected an object" },
        { patchWith (module.replace ("\"receives\": []", "\"receives\": [[]]")), "modules[0].receives[0]: expected an object" },
        { patchWith (R"({"slot": 2, "type": "DCG", "legacy": []})"), "modules[0].legacy: expected an object" },
        { patchWith (module.replace ("\"depth\": {}", "\"depth\": []")), "modules[0].legacy.depth: expected an object" },
        { patchWith (module).replace (R"("globals": {"flashEn": 1, "globalDelayEn": 0,
            "globalReverbEn": 0, "rotMinMax": 0, "loadEn": 0, "rateEn": 0})", "\"globals\": []"), "globals: expected an object" },
        { patchWith ("[]"), "modules[0]: expected an object" },
        { "[]", "not a patch" },
        // Nesting deep enough to overflow the parser's stack is refused before parsing, at
        // the path where it goes too deep.
        { patchWith (module.replace ("\"parameters\": {}", "\"parameters\": {\"dcLevel\": " + juce::String::repeatedString ("[", 45000)
                                                             + juce::String::repeatedString ("]", 45000) + "}")),
          "modules[0].parameters.dcLevel[0][0][0]" },
        { juce::String::repeatedString ("[", 45000), "[0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0]: nested deeper than 32 levels" },
        { juce::String::repeatedString ("{\"a\":", 45000), "a.a.a.a" },
        // Digits beyond what the parser's 64-bit integer gathers (found by the fuzzer).
        { patchWith (module.replace ("\"parameters\": {}", "\"parameters\": {\"dcLevel\": 11111111111111111111}")),
          "modules[0].parameters.dcLevel: a number of 20 digits, more than the 18" },
        { patchWith (module.replace ("\"grid\": [-1, -1]", "\"grid\": [-1, -99999999999999999999.5]")), "modules[0].grid[1]: a number of 20 digits" },
        // Strings a preset cannot hold, and text quoted in messages only as a short excerpt.
        { patchWith (module).replace ("\"name\": \"x\"", "\"name\": \"" + juce::String::repeatedString ("n", 65537) + "\""),
          "name: 65537 bytes, longer than the 65536 a preset holds" },
        { patchWith (module.replace ("\"type\": \"DCG\", \"typeCode\": 8", "\"type\": \"WTO\"")
                         .replace ("\"parameters\": {}", "\"parameters\": {\"waveTable\": \"" + juce::String::repeatedString ("w", 70000) + "\"}")),
          "modules[0].parameters.waveTable: 70000 bytes, longer than" },
        { patchWith (module.replace ("\"parameters\"", "\"" + juce::String::repeatedString ("k", 100000) + "\\n\"")),
          ": unknown key \"kkkk" },
        { patchWith (module.replace ("\"type\": \"DCG\", \"typeCode\": 8", "\"type\": \"" + juce::String::repeatedString ("T", 100000) + "\"")),
          "unknown type \"TTTT" },
    };
    // Every refusal exits with badInput and gives one line that starts with the tool's prefix,
    // names the reason, stays under 2000 bytes and leaves no preset behind. bad.json is rewritten
    // for each case.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.json.toStdString());
        const auto r = run ({ "from-json", writeText ("bad.json", c.json), path ("bad.lcp") });
        EXPECT_EQ (ExitCode::badInput, r.code);
        EXPECT_NE (std::string::npos, r.err.find (c.reason)) << r.err;
        EXPECT_EQ (0, r.err.rfind ("sonavor-preset: ", 0));
        EXPECT_EQ (1, std::count (r.err.begin(), r.err.end(), '\n'));
        EXPECT_LT (r.err.size(), 2000u) << "the message quotes the patch at length";
        EXPECT_FALSE (juce::File (path ("bad.lcp")).exists());
    }
}

// A file too large to be a patch is refused before it is read (a sparse gigabyte here),
// and so are a FIFO and a folder; nothing is written.
TEST_F (PresetTool, FromJsonReadsBoundedRegularFilesOnly)
{
    // truncate extends the file to 1 GiB without writing its bytes, so the size limit is tested
    // without filling the disk; the start is still a valid patch.
    const auto huge = writeText ("huge.json", R"({"format": "sonavor-patch", "name": "x", "modules": []})");
    ASSERT_EQ (0, ::truncate (huge.c_str(), juce::int64 { 1 } << 30));
    const auto fifo = path ("fifo.json");
    // A FIFO without a writer would block a read, so finishing this test at all shows it is
    // refused without waiting.
    ASSERT_EQ (0, ::mkfifo (fifo.c_str(), 0644));
    // One space over kMaxJsonPatchBytes shows that the limit is strict: being just over it is
    // enough.
    const auto justOver = writeText ("over.json", juce::String::repeatedString (" ", (int) kMaxJsonPatchBytes + 1));
    const struct
    {
        std::string file;
        const char* reason;
    } cases[] = {
        { huge, "larger than 16 MiB, not a patch" },
        { justOver, "larger than 16 MiB" },
        { fifo, "FIFO" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        const auto r = run ({ "from-json", c.file, path ("out.lcp") });
        EXPECT_EQ (ExitCode::badInput, r.code);
        EXPECT_NE (std::string::npos, r.err.find (c.reason)) << r.err;
        EXPECT_FALSE (juce::File (path ("out.lcp")).exists());
    }
}

// check, to-json and the renderer's reader give one verdict on each file: whatever check
// calls a fault the other two refuse, and whatever check passes they read.
TEST_F (PresetTool, CheckToJsonAndTheRendererAgree)
{
    // A header with no chunks after it.
    const auto header = ChunkFile().bytes();
    // "soloMode__" for slot 3 claiming sizes other than its 16 bytes.
    const auto soloWithSize = [] (std::int32_t size) {
        // The declared size is passed apart from the eight payload bytes, so the chunk header can
        // claim a size its payload does not have.
        return smallFile().chunk (ChunkId::soloMode, { 3, 0, 0, 0, 1, 0, 0, 0 }, size).bytes();
    };
    const struct
    {
        const char* label;
        Bytes file;
        // The verdict that all three readers must give.
        bool readable;
    } cases[] = {
        { "whole file", smallFile().bytes(), true },
        { "header only", header, false },
        { "known chunk of size 0", soloWithSize (0), false },
        { "known chunk of size 4", soloWithSize (4), false },
        { "known chunk of size -8", soloWithSize (-8), false },
        { "known chunk of size 2^31-1", soloWithSize (0x7fffffff), false },
        { "known chunk of size 20", smallFile().chunk (ChunkId::soloMode, { 3, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0 }, 20).bytes(), false },
        // What the readers skip or ignore is a warning, not a fault.
        { "unknown id 250", smallFile().ints (250, 3, { 1 }).bytes(), true },
        { "slot 64", smallFile().ints (ChunkId::soloMode, 64, { 1 }).bytes(), true },
        { "index outside", smallFile().real (ChunkId::msampStart, 3, { 9 }, 0.5).bytes(), true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        const auto file = writeFile ("verdict.lcp", c.file);
        const auto checked = run ({ "check", file });
        const auto converted = run ({ "to-json", file, path ("verdict.json") });
        auto engine = test::makeEngine();
        const auto rendered = render::readPresetFile (*engine, juce::File (file), pathRecordingLoader());
        // Both commands are held to the same exit code, and the renderer's reader to the matching
        // ok flag.
        const auto expected = c.readable ? ExitCode::ok : ExitCode::badInput;
        EXPECT_EQ (expected, checked.code) << checked.err;
        EXPECT_EQ (expected, converted.code) << converted.err;
        EXPECT_EQ (c.readable, rendered.ok) << rendered.reason;
    }
}

// A plug-in slot whose plug-in is not installed keeps its reference and program through
// to-json and from-json, as it does through the instrument's own save.
TEST_F (PresetTool, PluginReferenceSurvivesTheJsonForm)
{
    auto engine = test::makeEngine();
    engine->setType (4, ModuleType::VST);
    engine->patch().place (4, 2, 0);   // a slot without a place would be placed by from-json
    ASSERT_TRUE (engine->processor (ModuleType::VST).setTextParameter (4, "vstFileOrId", 0, "urn:example:not-installed"));
    ASSERT_TRUE (engine->setParameter (4, "vstProgramNum", 0, 3.0));
    const auto original = test::writePreset (*engine, "plug-in");

    // Both the short and the full form; an empty string stands for passing no flag, which *form
    // tests.
    for (const char* form : { "--short", "" })
    {
        SCOPED_TRACE (form);
        std::vector<std::string> args { "to-json", writeFile ("vst.lcp", original), path ("vst.json") };
        if (*form != 0)
            args.push_back (form);
        ASSERT_EQ (ExitCode::ok, run (args).code);
        const auto json = readText ("vst.json");
        EXPECT_TRUE (json.contains ("urn:example:not-installed")) << json;
        // Accepts the number plain or quoted, since the two forms write reals differently.
        EXPECT_TRUE (json.contains ("\"vstProgramNum\": 3") || json.contains ("\"vstProgramNum\": \"3\"")) << json;
        ASSERT_EQ (ExitCode::ok, run ({ "from-json", path ("vst.json"), path ("back.lcp") }).code);
        // The reference and program must come back in the exact original bytes.
        EXPECT_EQ (original, readFile ("back.lcp"));
    }
}

TEST_F (PresetTool, CheckReportsDamagedChunks)
{
    EXPECT_EQ (ExitCode::ok, run ({ "check", writeFile ("full.lcp", fullPreset()) }).code);
    const auto ok = run ({ "check", writeFile ("small.lcp", smallFile().bytes()) });
    EXPECT_EQ (ExitCode::ok, ok.code);
    // The eight chunks are smallFile's two module chunks and six globals.
    EXPECT_NE (std::string::npos, ok.out.find ("ok, 8 chunks"));
    // Ids of older products' settings are part of the format: readers skip them, and a file
    // holding them conforms.
    const auto reserved = run ({ "check", writeFile ("reserved.lcp", smallFile().ints (12, 3, { 1 }).ints (151, 3, { 2 }).bytes()) });
    EXPECT_EQ (ExitCode::ok, reserved.code) << reserved.err;
    // They do not even draw a warning.
    EXPECT_EQ ("", reserved.err);

    auto cut = smallFile().bytes();
    // Dropping the last two bytes cuts the final chunk short.
    cut.resize (cut.size() - 2);
    const auto header = ChunkFile().bytes();
    // Ten bytes, too few for a whole header.
    const Bytes cutHeader (header.begin(), header.begin() + 10);
    const struct
    {
        const char* label;
        Bytes file;
        const char* problem;
        // Refusal unless a case says otherwise; the warning cases still exit ok.
        ExitCode code = ExitCode::badInput;
    } cases[] = {
        // What the readers skip or ignore is named as a warning; the file reads.
        { "unknown id", smallFile().ints (250, 3, { 1 }).bytes(), "warning: at byte 141: unknown chunk id 250, skipped by its size", ExitCode::ok },
        { "size below 8", smallFile().chunk (200, {}, 4).bytes(), "size 4, below 8" },
        { "past the end", smallFile().chunk (12, { 1, 2, 3, 4 }, 400).bytes(), "runs past the end" },
        { "slot 64", smallFile().ints (ChunkId::soloMode, 64, { 1 }).bytes(), "warning: at byte 141: soloMode__ for slot 64, outside 0..63, ignored", ExitCode::ok },
        { "negative slot", smallFile().ints (ChunkId::soloMode, -1, { 1 }).bytes(), "for slot -1", ExitCode::ok },
        { "size disagrees", smallFile().chunk (ChunkId::soloMode, { 3, 0, 0, 0, 1, 0, 0, 0 }, 20).ints (ChunkId::soloMode, 3, { 1 }).bytes(), "has size 20 but holds 16" },
        { "index outside", smallFile().real (ChunkId::msampStart, 3, { 9 }, 0.5).bytes(), "index outside", ExitCode::ok },
        { "header only", header, "no chunks after the header" },
        { "name too long", ChunkFile (0x80000005u, std::string (65537, 'n')).bytes(), "preset name of 65537 bytes, longer than 65536" },
        { "cut chunk", cut, "file cut inside chunk" },
        { "cut header", cutHeader, "file cut inside the header" },
        { "not a preset", Bytes { 'h', 'e', 'l', 'l', 'o', 0 }, "not a version 5 preset" },
        { "version 4", ChunkFile (0x80000004u).bytes(), "format version 4" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        const auto r = run ({ "check", writeFile ("bad.lcp", c.file) });
        EXPECT_EQ (c.code, r.code);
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
    // Shows the name with its padding as stored, and 10 chunks: smallFile's 8 plus the depth and
    // sample chunks added above.
    EXPECT_EQ (0, r.out.rfind ("name \"hand made       \" version 5 chunk-ids 214 chunks 10\n", 0)) << r.out;
    // Tab-separated lines of a number, the chunk name, the slot (or "-" for a global), the indices
    // (or "-") and the value (or "-"). Each is searched after a newline, so it matches a whole
    // line.
    for (const char* line : { "\n45\tugType__\t3\t-\t8\n", "\n49\tnetworkPos__\t3\t5,6\t-\n", "\n51\tdepth__\t3\t5\t0.1\n",
                              "\n68\tsample__\t3\t1\t\"kick.wav\"\n", "\n118\tflashEn__\t-\t-\t1\n" })
        EXPECT_NE (std::string::npos, r.out.find (line)) << line << r.out;

    auto damaged = smallFile().chunk (200, {}, 4);
    const auto bad = run ({ "dump", writeFile ("bad.lcp", damaged.bytes()) });
    EXPECT_EQ (ExitCode::badInput, bad.code);
    // The dump still lists the chunks that come before the damage on standard output, although it
    // exits with badInput.
    EXPECT_NE (std::string::npos, bad.out.find ("\n45\tugType__\t3")) << "the chunks before the damage are listed";
}

TEST_F (PresetTool, BadFilesAndArgumentsExitNonZero)
{
    const auto missing = path ("missing.lcp");
    // A FIFO with no writer would block an ordinary open for ever; a device would never end.
    const auto fifo = path ("pipe.lcp");
    ASSERT_EQ (0, ::mkfifo (fifo.c_str(), 0644));
    // Missing files, a three-byte junk file, a FIFO and an endless device all exit with badInput
    // and a single line with the tool's prefix.
    for (const auto& arguments : std::vector<std::vector<std::string>> {
             { "dump", missing }, { "check", missing }, { "to-json", missing }, { "from-json", missing, path ("x.lcp") },
             { "to-json", writeFile ("junk.lcp", Bytes { 's', 'o', 'n' }) }, { "check", fifo }, { "dump", fifo },
             { "check", "/dev/zero" } })
    {
        const auto r = run (arguments);
        EXPECT_EQ (ExitCode::badInput, r.code) << arguments[0];
        EXPECT_EQ (0, r.err.rfind ("sonavor-preset: ", 0)) << r.err;
        EXPECT_EQ (1, std::count (r.err.begin(), r.err.end(), '\n')) << r.err;
    }
    // Usage errors: no command, dump without a file, an unknown command, and from-json without an
    // output.
    for (const auto& arguments : std::vector<std::vector<std::string>> { {}, { "dump" }, { "convert", missing }, { "from-json", missing } })
        EXPECT_EQ (ExitCode::usage, run (arguments).code);
}

TEST_F (PresetTool, BinaryRunsAndReportsItsExitCode)
{
    const auto preset = writeFile ("small.lcp", smallFile().bytes());
    // Runs the built binary rather than presetCommand, so the real exit codes are seen: 0 for ok,
    // and 1 for the missing file below.
    juce::ChildProcess ok;
    ASSERT_TRUE (ok.start (juce::StringArray { SONAVOR_PRESET_BINARY, "check", preset }));
    ok.readAllProcessOutput();
    ok.waitForProcessToFinish (60000);
    EXPECT_EQ (0u, ok.getExitCode());

    juce::ChildProcess bad;
    ASSERT_TRUE (bad.start (juce::StringArray { SONAVOR_PRESET_BINARY, "check", path ("missing.lcp") }));
    // The whole process output must be this one line, naming the path and "no such file".
    EXPECT_EQ ("sonavor-preset: " + path ("missing.lcp") + ": no such file\n", bad.readAllProcessOutput().toStdString());
    bad.waitForProcessToFinish (60000);
    EXPECT_EQ (1u, bad.getExitCode());
}

// Values the engine will clamp, and a patch that cannot be heard, compile with a warning
// that names the JSON path (and the range); a patch that is heard compiles silently.
TEST_F (PresetTool, WarnsOfClampedValuesAndPartsThatCannotBeHeard)
{
    // DCG in slot 0 sends to OUT: In1, and OUT in slot 1 receives it: a patch that is heard, so
    // the first case below has no warnings.
    const juce::String dcg = R"({"slot": 0, "type": "DCG", "parameters": {"dcLevel": 0.5}, "connections": [1],
        "sends": [{"output": "Out", "target": "OUT: In1"}]})";
    const juce::String out = R"({"slot": 1, "type": "OUT", "receives": [{"target": "OUT: In1"}]})";
    const auto patch = [] (const juce::String& modules) { return R"({"format": "sonavor-patch", "name": "w", "modules": [)" + modules + "]}"; };
    const struct
    {
        juce::String json;
        std::vector<const char*> warnings;
    } cases[] = {
        { patch (dcg + "," + out), {} },
        { patch (dcg.replace ("0.5", "1.5") + "," + out), { "modules[0].parameters.dcLevel: 1.5 is outside the range -1..1" } },
        { patch (dcg.replace ("\"DCG\", \"parameters\": {\"dcLevel\": 0.5}", "\"BCR\", \"parameters\": {\"bcrBits\": 64}") + "," + out),
          { "modules[0].parameters.bcrBits: 64 is outside the range 1..32" } },
        { patch (dcg.replace ("\"connections\": [1],", "") + "," + out),
          { "modules[0].sends[0]: nothing receives \"OUT: In1\"", "modules[1]: nothing reaches this OUT" } },
        { patch (dcg + "," + out.replace ("In1", "In2")), { "modules[0].sends[0]: nothing receives", "modules[1]: nothing reaches this OUT" } },
        { patch (dcg), { "modules[0].connections[0]: slot 1 holds no module", "modules[0].sends[0]: nothing receives", "modules: no OUT module" } },
        // A number in quotes is read, but said; the full form (with "typeCode") writes reals so.
        { patch (dcg.replace ("0.5", "\"0.5\"") + "," + out),
          { "modules[0].parameters.dcLevel: \"0.5\" is a string; it is read as the number 0.5" } },
        { patch (dcg.replace ("\"OUT: In1\"}", "\"OUT: In1\", \"scaling\": \"0.4\"}") + "," + out),
          { "modules[0].sends[0].scaling: \"0.4\" is a string" } },
        { patch (dcg.replace ("\"DCG\",", "\"DCG\", \"typeCode\": 8,").replace ("0.5", "\"0.5\"") + "," + out), {} },
        { patch (dcg.replace ("[1]", "[1, 5]") + "," + out),
          { "modules[0].connections[1]: slot 5 holds no module, so this connection carries nothing" } },
        { patch (dcg + "," + out.replace ("\"OUT\",", "\"OUT\", \"grid\": [64, 1],")),
          { "modules[1].grid: cell 64,1 of slot 1 (OUT) is beyond what the panel shows" } },
        { patch (dcg + "," + out.replace ("\"OUT\",", "\"OUT\", \"grid\": [-1, -1],")),
          { "modules[1].grid: slot 1 (OUT) is on no grid cell" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.json.toStdString());
        const auto r = run ({ "from-json", writeText ("w.json", c.json), path ("w.lcp") });
        EXPECT_EQ (ExitCode::ok, r.code) << r.err;
        EXPECT_TRUE (juce::File (path ("w.lcp")).existsAsFile());
        // The count of newlines must equal the count of warnings: each warning is one line and
        // nothing else is printed.
        EXPECT_EQ ((long) c.warnings.size(), std::count (r.err.begin(), r.err.end(), '\n')) << r.err;
        for (const char* warning : c.warnings)
            EXPECT_NE (std::string::npos, r.err.find ("sonavor-preset: " + path ("w.json") + ": warning: " + warning)) << r.err;
    }
}

// The short form leaves out what a fresh slot already has and writes plain numbers; it
// reads back to the same preset.
TEST_F (PresetTool, ShortFormLeavesOutDefaultsAndReadsBackToTheSamePatch)
{
    const auto original = fullPreset();
    // "-" sends the JSON to standard output, which brief.out captures.
    const auto brief = run ({ "to-json", "--short", writeFile ("full.lcp", original), "-" });
    ASSERT_EQ (ExitCode::ok, brief.code) << brief.err;
    EXPECT_EQ (std::string::npos, brief.out.find ("typeCode"));
    EXPECT_NE (std::string::npos, brief.out.find ("\"unused\": true")) << "the stored receive of another type's target";
    writeText ("brief.json", brief.out);
    ASSERT_EQ (ExitCode::ok, run ({ "from-json", path ("brief.json"), path ("brief.lcp") }).code);
    // The short form drops defaults, yet it reads back to exactly the bytes of the full preset.
    EXPECT_TRUE (readFile ("brief.lcp") == original);

    auto engine = test::makeEngine();
    engine->setType (4, ModuleType::DCG);
    engine->setParameter (4, "dcLevel", 0, 0.25);
    writeFile ("dcg.lcp", test::writePreset (*engine, "dcg"));
    const auto small = run ({ "to-json", path ("dcg.lcp"), "--short" });
    const auto json = juce::JSON::parse (juce::String (small.out));
    ASSERT_EQ (1, json["modules"].size()) << small.out;
    const auto module = json["modules"][0];
    // Only slot, type and parameters appear: the grid, connections and legacy fields of a fresh
    // slot are left out.
    EXPECT_EQ (3, module.getDynamicObject()->getProperties().size()) << small.out;  // slot, type, parameters
    // A plain number rather than a quoted one.
    EXPECT_TRUE (module["parameters"]["dcLevel"].isDouble());
    EXPECT_EQ (0.25, (double) module["parameters"]["dcLevel"]);
}

// Characters beyond the first 65536 are written as \u surrogate pairs and must come back
// as the same UTF-8; half a pair is refused rather than turned into invalid text.
TEST_F (PresetTool, CharactersBeyondTheBasicPlaneRoundTripExactly)
{
    auto engine = test::makeEngine();
    engine->setType (2, ModuleType::SAM);
    engine->processor (ModuleType::SAM).setTextParameter (2, "sample", 0, "/samples/\xF0\x9F\xA5\x81 kick.wav");
    // The name and the sample path each hold a four-byte UTF-8 character, one beyond the first
    // 65536.
    const auto original = test::writePreset (*engine, juce::String::fromUTF8 ("\xF0\x9F\x8E\xB9 Keys"));
    ASSERT_EQ (ExitCode::ok, run ({ "to-json", writeFile ("emoji.lcp", original), path ("emoji.json") }).code);
    // Ignoring case allows the hex digits of the escape in either case.
    EXPECT_TRUE (readText ("emoji.json").containsIgnoreCase ("\\ud83c\\udfb9"));
    const auto back = run ({ "from-json", path ("emoji.json"), path ("back.lcp") });
    ASSERT_EQ (ExitCode::ok, back.code) << back.err;
    EXPECT_TRUE (readFile ("back.lcp") == original);

    // A high surrogate followed by a space has no low half to pair with.
    const auto lone = run ({ "from-json", writeText ("lone.json", R"({"format": "sonavor-patch", "name": "\ud83c x", "modules": []})"),
                             path ("lone.lcp") });
    EXPECT_EQ (ExitCode::badInput, lone.code);
    EXPECT_NE (std::string::npos, lone.err.find ("half of a surrogate pair")) << lone.err;
    // An escaped backslash before "u" is text, not the start of an escape.
    const auto escaped = run ({ "from-json", writeText ("esc.json", R"({"format": "sonavor-patch", "name": "a\\ud83c", "modules": []})"),
                                path ("esc.lcp") });
    EXPECT_EQ (ExitCode::ok, escaped.code) << escaped.err;
}

// An output path that is a folder, even an empty one, or the input itself is refused and
// left as it was.
TEST_F (PresetTool, OutputThatIsAFolderOrTheInputIsRefused)
{
    // The preset is checked against smallFile's bytes, and the JSON against its text from before
    // each run.
    const auto json = writeText ("p.json", R"({"format": "sonavor-patch", "name": "p", "modules": []})");
    const auto before = readText ("p.json");
    const auto folder = dir.getChildFile ("empty");
    ASSERT_TRUE (folder.createDirectory());
    const auto preset = writeFile ("small.lcp", smallFile().bytes());
    const struct
    {
        std::vector<std::string> arguments;
        const char* reason;
    } cases[] = {
        { { "from-json", json, folder.getFullPathName().toStdString() }, "is a directory" },
        { { "to-json", preset, folder.getFullPathName().toStdString() }, "is a directory" },
        { { "from-json", json, json }, "is the JSON file itself" },
        { { "to-json", preset, preset }, "is the preset itself" },
    };
    for (const auto& c : cases)
    {
        const auto r = run (c.arguments);
        EXPECT_EQ (ExitCode::badInput, r.code) << c.arguments[0];
        EXPECT_NE (std::string::npos, r.err.find (c.reason)) << r.err;
        EXPECT_TRUE (folder.isDirectory());
        // No child file or folder may be left inside, so no temporary output stays behind.
        EXPECT_EQ (0, folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles));
        EXPECT_EQ (before, readText ("p.json"));
        EXPECT_TRUE (readFile ("small.lcp") == smallFile().bytes());
    }
}

TEST_F (PresetTool, CommandLineConventions)
{
    const auto preset = writeFile ("small.lcp", smallFile().bytes());
    const struct
    {
        std::vector<std::string> arguments;
        ExitCode code;
        bool onStandardOutput;
        std::string text;
    } cases[] = {
        { { "--help" }, ExitCode::ok, true, "usage: sonavor-preset COMMAND" },
        { { "-h" }, ExitCode::ok, true, "sonavor-preset params TYPE" },
        { { "dump", "--help" }, ExitCode::ok, true, "usage: sonavor-preset dump PRESET\n" },
        { { "from-json", "-h" }, ExitCode::ok, true, "usage: sonavor-preset from-json FILE.json OUT.lcp\n" },
        { { "to-json", preset, "--help" }, ExitCode::ok, true, "--short writes the form" },
        { { "--version" }, ExitCode::ok, true, std::string ("sonavor-preset ") + SONAVOR_VERSION + "\n" },
        { { "frobnicate" }, ExitCode::usage, false, "unknown command \"frobnicate\"" },
        { { "--frobnicate" }, ExitCode::usage, false, "unknown option \"--frobnicate\"" },
        { { "to-json", preset, "--bogus" }, ExitCode::usage, false, "unknown option --bogus" },
        { { "to-json", "--short=yes", preset }, ExitCode::usage, false, "option --short takes no value" },
        { { "check", preset, preset }, ExitCode::usage, false, "usage: sonavor-preset check PRESET" },
    };
    for (const auto& c : cases)
    {
        // The first two arguments are enough to tell the cases apart in the trace.
        SCOPED_TRACE (c.arguments[0] + (c.arguments.size() > 1 ? " " + c.arguments[1] : ""));
        const auto r = run (c.arguments);
        EXPECT_EQ (c.code, r.code);
        // The text must appear on the expected stream, and the other stream must stay empty.
        EXPECT_NE (std::string::npos, (c.onStandardOutput ? r.out : r.err).find (c.text)) << r.out << r.err;
        EXPECT_EQ ("", c.onStandardOutput ? r.err : r.out);
    }
    // "-" is standard output, the same text as with no output file.
    EXPECT_EQ (run ({ "to-json", preset }).out, run ({ "to-json", preset, "-" }).out);
}

// The reference is generated from the catalog: every type, target and stored parameter
// appears, with ranges, defaults and the meaning of enumerated values.
TEST_F (PresetTool, ReferenceCoversTheWholeCatalog)
{
    // Counts lines by their newlines.
    const auto lines = [] (const std::string& text) { return (long) std::count (text.begin(), text.end(), '\n'); };
    const auto types = run ({ "types" });
    // One header line and one line for each type.
    EXPECT_EQ (1 + kNumModuleTypes, lines (types.out));
    const auto markdown = run ({ "reference", "-" }).out;
    for (int type = 0; type < kNumModuleTypes; ++type)
    {
        const std::string name = catalog::moduleShortName (type);
        SCOPED_TRACE (name);
        EXPECT_NE (std::string::npos, types.out.find ("\t" + name + "\t"));
        EXPECT_NE (std::string::npos, markdown.find ("\n## " + name + "\n"));
        // Two lines of what the type does and an example, the header, one line each.
        const auto targets = run ({ "targets", name }).out;
        EXPECT_EQ (3 + (long) catalog::targetsOfType (type).size(), lines (targets));
        EXPECT_EQ (0u, targets.rfind ("# " + name + ": ", 0)) << targets;
        // "types NAME" gives three lines plus one for each output of the type.
        EXPECT_EQ (3 + (long) catalog::outputCount (type), lines (run ({ "types", name }).out));
        for (const int t : catalog::targetsOfType (type))
            EXPECT_NE (std::string::npos, markdown.find (catalog::targetName (t)));
        // The params command takes the type name in lower case, and below also the type code "8".
        const auto params = run ({ "params", juce::String (name).toLowerCase().toStdString() }).out;
        EXPECT_EQ (3 + (long) catalog::storedParameters (type).size(), lines (params));
        for (const auto& p : catalog::storedParameters (type))
            EXPECT_NE (std::string::npos, markdown.find (std::string ("`") + p.id + "`"));
    }
    // The parameter line gives the id, kind, count, range and default, each followed by a tab.
    EXPECT_NE (std::string::npos, run ({ "params", "DCG" }).out.find ("dcLevel\treal\t1\t-1..1\t0.5\t"));
    EXPECT_NE (std::string::npos, run ({ "params", "NOI" }).out.find ("from 0.5: white noise"));
    EXPECT_NE (std::string::npos, run ({ "params", "8" }).out.find ("dcLevel"));
    const auto unknown = run ({ "targets", "XYZ" });
    EXPECT_EQ (ExitCode::badInput, unknown.code);
    EXPECT_NE (std::string::npos, unknown.err.find ("XYZ: not a module type"));

    ASSERT_EQ (ExitCode::ok, run ({ "reference", path ("reference.md") }).code);
    // Written to a file, the reference is the same text it prints to standard output.
    EXPECT_EQ (markdown, readText ("reference.md").toStdString());
}

// Damaged JSON, cut anywhere or with bytes changed, is either read or refused with the
// one error type the commands report; nothing else escapes and nothing crashes.
TEST (PresetJsonDamage, CutOrChangedPatchesAreReadOrRefusedCleanly)
{
    const auto source = juce::File (SONAVOR_FACTORY_JSON_DIR).getChildFile ("010-sample-kit.json").loadFileAsString().toStdString();
    ASSERT_FALSE (source.empty());
    std::vector<std::string> damaged;
    // Prefixes every 41 bytes, starting with the empty text; the whole source is never included,
    // since cut stays below its size.
    for (size_t cut = 0; cut < source.size(); cut += 41)
        damaged.push_back (source.substr (0, cut));
    // A fixed seed gives the same 200 damaged texts on every run.
    std::mt19937 random (7);
    const std::string replacements = "{}[]\":,-.e9\\u0 x";
    for (int i = 0; i < 200; ++i)
    {
        auto text = source;
        // Three positions in each copy get characters that matter to JSON, so the damage is likely
        // to reach the parser's rules.
        for (int k = 0; k < 3; ++k)
            text[random() % text.size()] = replacements[random() % replacements.size()];
        damaged.push_back (text);
    }
    int refused = 0;
    auto engine = test::makeEngine();
    for (const auto& text : damaged)
    {
        // Each text starts from a reset patch, so one text cannot leave state that affects the
        // next.
        resetPatchForLoad (*engine);
        // Only JsonPatchError is caught; any other exception escapes and fails the test.
        try
        {
            patchFromJson (*engine, juce::String::fromUTF8 (text.data(), (int) text.size()));
        }
        catch (const JsonPatchError&)
        {
            ++refused;
        }
    }
    // Requires more than half of the damaged texts to be refused, so the loop has to exercise
    // refusal rather than accept nearly everything.
    EXPECT_GT (refused, (int) damaged.size() / 2);
}
} // namespace sonavor::presettool

namespace sonavor::presettool
{
// Modules without "grid" take the free cells in slot order, row 0 then row 1 of each page
// of 8 columns, around the cells given by hand; the 17th goes to the second page.
TEST (JsonGrid, ModulesWithoutGridTakeTheFreeCellsPageByPage)
{
    juce::String modules;
    // Eighteen DCGs; only slot 3 is placed by hand, at cell 1,0.
    for (int slot = 0; slot < 18; ++slot)
        modules << (slot > 0 ? ", " : "") << "{\"slot\": " << slot << ", \"type\": \"DCG\"" << (slot == 3 ? ", \"grid\": [1, 0]" : "") << "}";
    auto engine = test::makeEngine();
    patchFromJson (*engine, "{\"format\": \"sonavor-patch\", \"name\": \"g\", \"modules\": [" + modules + "]}");
    const auto& patch = engine->patch();
    // Slot 0 takes 0,0; slot 1 skips the taken 1,0 and takes 2,0; slot 2 takes 3,0. Slots 4 to 15
    // fill the rest of the first page (15 free cells plus slot 3's makes 16), so slot 16 starts
    // page two at 8,0 and slot 17 follows at 9,0.
    const std::pair<int, int> expected[] = { { 0, 0 }, { 2, 0 }, { 3, 0 }, { 1, 0 }, { 4, 0 }, { 5, 0 }, { 6, 0 }, { 7, 0 }, { 0, 1 },
                                             { 1, 1 }, { 2, 1 }, { 3, 1 }, { 4, 1 }, { 5, 1 }, { 6, 1 }, { 7, 1 }, { 8, 0 }, { 9, 0 } };
    for (int slot = 0; slot < 18; ++slot)
    {
        EXPECT_EQ (patch.gridColumn (slot), expected[slot].first) << slot;
        EXPECT_EQ (patch.gridRow (slot), expected[slot].second) << slot;
    }
}

// A JSON patch given where a preset is expected is named as one and checked; "-" reads
// standard input and writes the preset's bytes to standard output, the same bytes as a file.
TEST_F (PresetTool, JsonPatchGivenToCheckAndStandardStreams)
{
    const juce::String good = R"({"format": "sonavor-patch", "name": "s", "modules": [{"slot": 0, "type": "DCG", "connections": [1],
        "sends": [{"output": "Out", "target": "OUT: In1"}]}, {"slot": 1, "type": "OUT", "receives": [{"target": "OUT: In1"}]}]})";
    const auto json = writeText ("first.json", good);
    const auto checked = run ({ "check", json });
    EXPECT_EQ (ExitCode::ok, checked.code) << checked.err;
    // check recognises JSON and reports it as a patch that reads, rather than as a damaged preset.
    EXPECT_NE (std::string::npos, checked.out.find (json + ": a JSON patch, not a preset file: ok")) << checked.out;
    const auto bad = run ({ "check", writeText ("typo.json", good.replace ("\"sends\"", "\"sendz\"")) });
    EXPECT_EQ (ExitCode::badInput, bad.code);
    // An invalid JSON patch is named as one, with the key's path.
    EXPECT_NE (std::string::npos, bad.err.find ("a JSON patch, not a preset file, and not a valid one: modules[0].sendz: unknown key")) << bad.err;

    ASSERT_EQ (ExitCode::ok, run ({ "from-json", json, path ("file.lcp") }).code);
    const auto piped = path ("piped.lcp");
    juce::ChildProcess shell;
    // "-" as both input and output, through a shell redirect; every path is quoted in single
    // quotes.
    ASSERT_TRUE (shell.start (juce::StringArray { "/bin/sh", "-c",
                                                  juce::String ("'") + SONAVOR_PRESET_BINARY + "' from-json - - < '" + json + "' > '" + piped + "'" }, 0));
    ASSERT_TRUE (shell.waitForProcessToFinish (60000));
    EXPECT_EQ (0u, shell.getExitCode());
    // Bytes written to standard output equal those written to a file.
    EXPECT_TRUE (readFile ("piped.lcp") == readFile ("file.lcp"));
    // With standard output as the target, no "about" file named after the redirected path appears.
    EXPECT_FALSE (juce::File (path ("piped.lcp.about.json")).exists());
    EXPECT_EQ (run ({ "to-json", path ("file.lcp") }).out.size() > 0, true);
}
} // namespace sonavor::presettool
