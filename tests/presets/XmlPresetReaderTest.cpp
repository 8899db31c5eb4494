// Tests of the XML preset import.
#include "PresetTestSupport.h"
#include "RecordingModules.h"

#include "presets/XmlPresetReader.h"

#include <gtest/gtest.h>

namespace sonavor::test
{
// Text before and after the root element is skipped, and the root is found with its open tag in
// capitals and its close tag in lower case.
TEST (XmlPresetReader, ReadsTheElementInsideOtherText)
{
    auto engine = makeEngine();
    // Slot 7 gets a type and a grid cell before the read, to show that a slot without an element
    // keeps both.
    engine->setType (7, ModuleType::OUT);
    engine->patch().place (7, 2, 0);
    // Attribute names carry the slot number and their index fields, as in modTarget3_0_37; the
    // value "true" is read as 1.
    const std::string text = "exported by the desktop panels, version 1\n"
                              "<CORVEL><Sonavor3 ugType3=\"8\" dcLevel3=\"-0.5\" isLeader3=\"1\" follow_3_4=\"0\""
                              " modTarget3_0_37=\"true\" modParam3_5=\"1\" depth3_2=\"0.5\"/>"
                              "<CubeSettings0 algo=\"2\"/><Jamlet0 tempo=\"90\"/>"
                              "<SonavorGlobal flashEn=\"0\"/></corvel>\ntrailing text";
    EXPECT_TRUE (readXmlPresetText (*engine, text));

    const auto& patch = engine->patch();
    // ugType3 = 8 makes slot 3 a DCG.
    EXPECT_EQ (ModuleType::DCG, engine->getType (3));
    EXPECT_EQ (-0.5, engine->getParameter (3, "dcLevel", 0).value_or (0.0));
    EXPECT_EQ (1, patch.isLeader[3].get());
    EXPECT_EQ (0, patch.follow[3][4].get());
    EXPECT_EQ (1, patch.follow[3][5].get()) << "absent: its default";
    EXPECT_EQ (1, patch.modTarget[3][0][37].get());
    EXPECT_EQ (1, patch.modParam[3][5].get());
    EXPECT_EQ (0.5f, patch.depth[3][2].get());
    EXPECT_EQ (1.0f, patch.depth[3][1].get());
    EXPECT_EQ (0, patch.flashEn.get());
    EXPECT_EQ (ModuleType::OUT, engine->getType (7)) << "a slot without an element keeps its state";
    EXPECT_EQ (7, patch.cell (2, 0));
}

TEST (XmlPresetReader, ModuleElementWithoutTypeEmptiesTheSlot)
{
    auto engine = makeEngine();
    engine->setType (3, ModuleType::DCG);
    // Set beforehand, so the check below shows an absent flag is cleared, not left alone.
    engine->patch().modTarget[3][1][40] = 1;
    EXPECT_TRUE (readXmlPresetText (*engine, "<Corvel><Sonavor3 dcLevel3=\"0.2\"/></Corvel>"));
    EXPECT_EQ (kNoModule, engine->getType (3));
    EXPECT_EQ (0, engine->patch().modTarget[3][1][40].get()) << "absent route flags are false";
    EXPECT_EQ (1, engine->patch().flashEn.get()) << "no global element: unchanged";
}

TEST (XmlPresetReader, AttributesTakeTheirDefaultsAndTheirFields)
{
    auto engine = makeRecordingEngine();
    EXPECT_TRUE (readXmlPresetText (*engine, "<Corvel><Sonavor9 ugType9=\"12\" seqLen9=\"16\" tempo9=\"99.5\""
                                             " vel_9_2_3=\"-40\" sample9_1=\"/x.wav\" loop9=\"no\" run9=\"yes\""
                                             " nrWaves9=\"-2147483649\"/></Corvel>"));
    // vel_9_2_3 lands at index 2 * 64 + 3 = 131; "no" and "yes" become 0 and 1; the text attribute
    // goes through setTextParameter with value 0.
    const ParameterCall expected[] = {
        { 9, "seqLen", 0, 16, {} },
        { 9, "tempo", 0, 99.5, {} },
        { 9, "vel", 2 * 64 + 3, -40, {} },
        { 9, "sample", 1, 0, "/x.wav" },
        { 9, "loop", 0, 0, {} },
        { 9, "run", 0, 1, {} },
        { 9, "nrWaves", 0, -2147483648.0, {} },      // limited to the int range
        // absent attributes with a default
        { 9, "stepSeqDivFactor", 0, 1, {} },
        { 9, "stepLvls", 0, 128, {} },
        { 9, "freq", 0, 440, {} },
        { 9, "length", 0, 0.5, {} },
        { 9, "attack", 0, 1, {} },
        { 9, "sustainLvl", 0, 0.5, {} },
        { 9, "release", 0, 4, {} },
        { 9, "targetA", 0, 10, {} },
        { 9, "wavetableNrOscs", 0, 1, {} },
    };
    // Each expected call may appear anywhere in the log; neither order nor repeats are checked.
    const auto& calls = recordedCalls();
    for (const auto& call : expected)
        EXPECT_NE (calls.end(), std::find (calls.begin(), calls.end(), call)) << call.id;
    // An id that is neither in the element nor given a default must never reach a setter.
    for (const char* id : { "velPatt", "damp", "dcLevel", "wavetableX", "waveTable" })
        EXPECT_EQ (0, std::count_if (calls.begin(), calls.end(), [id] (const ParameterCall& c) { return c.id == id; }))
            << id << " is absent and has no default";
}

TEST (XmlPresetReader, TextsWithoutADocumentChangeNothing)
{
    const char* cases[] = {
        "",
        "no element here",
        "</Corvel> backwards <Corvel>",
        "<Corvel><Sonavor0 ugType0=\"8\"></Corvel>",        // does not parse
        "<Corvel attr=\"1\"><Sonavor0 ugType0=\"8\"/></Corvel>",  // the open tag must be exact
    };
    for (const char* text : cases)
    {
        auto engine = makeEngine();
        engine->setType (0, ModuleType::OUT);
        // The reader reports failure, and slot 0 keeps the type set before the call.
        EXPECT_FALSE (readXmlPresetText (*engine, text)) << text;
        EXPECT_EQ (ModuleType::OUT, engine->getType (0)) << text;
    }

    // Nesting deep enough to exhaust a recursive parser is refused unread.
    std::string deep = "<Corvel>";
    // The test passes only if the call returns false and the process survives the depth.
    for (int i = 0; i < 100000; ++i)
        deep += "<a>";
    deep += "</Corvel>";
    auto engine = makeEngine();
    EXPECT_FALSE (readXmlPresetText (*engine, deep));
}

TEST (XmlPresetReader, ProcessingInstructionBeforeTextIsPassedOver)
{
    auto engine = makeEngine();
    EXPECT_TRUE (readXmlPresetText (*engine, "<Corvel><?" "?>><?x y?> text <Sonavor0 ugType0=\"8\"/></Corvel>"));
    EXPECT_EQ (ModuleType::DCG, engine->getType (0));
}

TEST (XmlPresetReader, MalformedUtf8IsReadAsQuestionMarks)
{
    auto engine = makeRecordingEngine();
    // "\xF0\x80" is a cut-off four-byte sequence and "\xC0\x80" an overlong form, each byte
    // becoming one '?'; the valid "\xC3\xA9" is kept and the lone "\xE2" becomes '?'.
    const std::string text = "<Corvel><Sonavor0 ugType0=\"5\" sample0_0=\"/a\xF0\x80\" sample0_1=\"\xC3\xA9\xE2\" sample0_2=\"\xC0\x80\"/></Corvel>";
    EXPECT_TRUE (readXmlPresetText (*engine, text));
    const auto& calls = recordedCalls();
    EXPECT_NE (calls.end(), std::find (calls.begin(), calls.end(), ParameterCall { 0, "sample", 0, 0, "/a??" }));
    EXPECT_NE (calls.end(), std::find (calls.begin(), calls.end(), ParameterCall { 0, "sample", 1, 0, "\xC3\xA9?" }));
    EXPECT_NE (calls.end(), std::find (calls.begin(), calls.end(), ParameterCall { 0, "sample", 2, 0, "??" }));
}

TEST (XmlPresetReader, ReadsAFileAndIgnoresAMissingOne)
{
    auto engine = makeEngine();
    const auto file = juce::File::createTempFile ("qdp");
    // The XML declaration and the line breaks around the root must not stop the read; ugType1 = 9
    // makes slot 1 an OUT.
    ASSERT_TRUE (file.replaceWithText ("<?xml version=\"1.0\"?>\n<Corvel><Sonavor1 ugType1=\"9\"/></Corvel>\n"));
    readXmlPreset (*engine, file);
    EXPECT_EQ (ModuleType::OUT, engine->getType (1));
    file.deleteFile();
    // Reading a file that no longer exists leaves the slot as the last read left it.
    readXmlPreset (*engine, file);
    EXPECT_EQ (ModuleType::OUT, engine->getType (1));
}
} // namespace sonavor::test
