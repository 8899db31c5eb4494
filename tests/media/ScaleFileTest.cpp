// Scala scale files: the line parser against a table of texts, and loads into a quantizer slot.
#include "MediaTestSupport.h"
#include "engine/modules/MicrotonalQuantizer.h"
#include "media/ScaleFileLoader.h"
#include "media/ScaleFileParser.h"
#include "tests/engine/EngineHarness.h"

#include <cmath>
#include <optional>

namespace sonavor::test
{
namespace
{
    // This is the frequency ratio of one cent, 2^(1/1200).
    const float kCent = (float) std::exp2 (1.0 / 1200.0);
    // This is a 100-cent ratio, 2^(100/1200), about 1.0595.
    const float kSemitone = (float) std::exp2 (100.0 / 1200.0);
} // namespace

TEST (ScaleFileParserTest, PitchLines)
{
    // A line containing a dot reads as cents, and one without reads as a ratio or an integer. Text
    // after the number is ignored. For example, "1.5" gives 2^(1.5/1200), about 1.000867.
    // "9999999.0" cents would be about 2^8333, beyond float range, so it is refused.
    const struct { const char* line; std::optional<float> ratio; } cases[] = {
        { "3/2 perfect fifth", 1.5f },
        { "100.0 cents", kSemitone },
        { "1.5", (float) std::exp2 (1.5 / 1200.0) },   // cents, not 3/2
        { "1.", kCent },
        { ".5", (float) std::exp2 (0.5 / 1200.0) },
        { "2", 2.0f },
        { "0", 0.0f },
        { "/12", 0.0f },                                // no numerator reads 0
        { "0/1", 0.0f },
        { "531441/524288", 531441.0f / 524288.0f },
        { "-50.0", std::nullopt },                      // no leading digits at all
        { "3/0", std::nullopt },
        { "3/", std::nullopt },
        { "/7", std::nullopt },                         // too short to be a ratio
        { "1/2/3", std::nullopt },
        { "1.2.3", std::nullopt },
        { ".", std::nullopt },
        { "fifth", std::nullopt },
        { "9999999.0", std::nullopt },                  // 2^8333: not a finite ratio
        { "99999999999999999999", std::nullopt },       // beyond any integer
    };
    for (const auto& c : cases)
    {
        const auto ratio = scala::parsePitchLine (c.line);
        // Presence is compared first, so a refused line is never dereferenced.
        ASSERT_EQ (ratio.has_value(), c.ratio.has_value()) << c.line;
        if (ratio)
            EXPECT_FLOAT_EQ (*ratio, *c.ratio) << c.line;
    }
}

TEST (ScaleFileParserTest, WholeFiles)
{
    const struct
    {
        const char* name;
        std::vector<std::string> lines;
        // Ratios come out sorted ascending. In the third case, 2/1 and 9/8 yield 1.125 and then
        // 2.0.
        std::vector<float> ratios;   // empty: refused
    } cases[] = {
        { "comments, description, padded count, sorted", { "! comment", "My scale", " 3", "100.0", "3/2", "2" }, { kSemitone, 1.5f, 2.0f } },
        { "empty description", { "!", "", "1", "5/4" }, { 1.25f } },
        { "comments between pitches, blank pitch lines", { "d", "2", "", "! x", "  2/1  ", "\t9/8" }, { 1.125f, 2.0f } },
        { "count is not checked against the pitches", { "d", "12", "9/8", "5/4", "3/2" }, { 1.125f, 1.25f, 1.5f } },
        { "the zero ratio is kept", { "d", "2", "0/1", "5/4" }, { 0.0f, 1.25f } },
        { "count with words", { "d", "12 notes", "3/2" }, {} },
        { "empty line before the count", { "d", "", "1", "3/2" }, {} },
        { "negative count", { "d", "-1", "3/2" }, {} },
        { "malformed pitch", { "d", "2", "3/2", "five fourths" }, {} },
        { "no pitch", { "d", "0" }, {} },
        { "description only", { "! only a comment", "d" }, {} },
        { "every pitch is 0", { "d", "1", "0" }, {} },
        { "every pitch is 0, twice", { "d", "2", "0/5", "0" }, {} },
    };
    for (const auto& c : cases)
    {
        const auto parsed = scala::parseScaleLines (c.lines);
        // The parser's error text is printed so a wrong verdict shows its reason.
        EXPECT_EQ (parsed.ok(), ! c.ratios.empty()) << c.name << ": " << parsed.error;
        ASSERT_EQ (parsed.ratios.size(), c.ratios.size()) << c.name;
        for (size_t i = 0; i < c.ratios.size(); ++i)
            EXPECT_FLOAT_EQ (parsed.ratios[i], c.ratios[i]) << c.name << " pitch " << i;
    }
}

// A refused line is quoted as a short printable excerpt: a megabyte-long line, or the
// bytes of a file that is no scale at all, never reach a log line whole.
TEST (ScaleFileParserTest, RefusedLinesAreQuotedShortAndPrintable)
{
    // Line numbers count every given line from 1. A long line is cut to 40 bytes, and its full
    // size is appended: the 1048576 sevens plus "x" make 1048577. Each of the six unprintable
    // bytes becomes "?". A two-byte UTF-8 character is never split.
    const struct
    {
        const char* name;
        std::vector<std::string> lines;
        std::string error;
    } cases[] = {
        { "a line of a megabyte", { "d", "1", std::string (1 << 20, '7') + "x" },
          "line 3 \"" + std::string (40, '7') + "... (1048577 bytes)\" is not a pitch" },
        { "binary bytes", { "\x7f" "ELF", std::string ("\x02\x01\x01\x00\xff\xfe", 6) }, "line 2 \"??????\" is not a note count" },
        { "a character kept whole", { "d", "1", "5/4 \xc3\xa9t\xc3\xa9", "n\xc3\xa9" "e" }, "line 4 \"n\xc3\xa9" "e\" is not a pitch" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto parsed = scala::parseScaleLines (c.lines);
        EXPECT_FALSE (parsed.ok());
        EXPECT_EQ (c.error, parsed.error);
    }
}

TEST (ScaleFileLoaderTest, LoadsIntoTheSlotAndAFailureEmptiesIt)
{
    TemporaryDirectory temp;
    EngineHarness h;
    h.addModule (5, ModuleType::MTQ);
    auto& quantizer = static_cast<MicrotonalQuantizer&> (h.engine.processor (ModuleType::MTQ));
    const auto path = [&] { return quantizer.getTextParameter (5, "mtqScale", 0).value_or ("<none>"); };

    const auto good = temp.file ("fifths.scl");
    // CRLF line endings and a padded count are accepted.
    writeText (good, "! fifths.scl\r\nFifths and octaves\r\n 2\r\n3/2\r\n2/1\r\n");
    ASSERT_TRUE (loadScale (quantizer, 5, good));
    EXPECT_EQ (path(), good.getFullPathName().toStdString());
    const auto table = quantizer.frequencyTable (5);
    ASSERT_FALSE (table.empty());
    // A 3/2 pitch puts a frequency of exactly root times 1.5 into the table.
    EXPECT_TRUE (std::find (table.begin(), table.end(), quantizer.rootHz (5) * 1.5f) != table.end());

    // The first text has a count with words, and the second has only a zero pitch. Both are
    // refused.
    for (const juce::String& text : { "d\n12 notes\n3/2\n", "d\n1\n0\n" })
    {
        const auto bad = temp.file ("bad.scl");
        writeText (bad, text);
        // Reloading the good file each time proves that the failure clears state that was really
        // there.
        ASSERT_TRUE (loadScale (quantizer, 5, good));
        CapturingLogger log;
        EXPECT_FALSE (loadScale (quantizer, 5, bad));
        // Unlike the preset loader, a failed loadScale clears the path rather than keeping it.
        EXPECT_EQ (path(), "");
        EXPECT_TRUE (quantizer.frequencyTable (5).empty());
        ASSERT_EQ (log.lines.size(), 1);
        EXPECT_TRUE (log.lines[0].contains (bad.getFullPathName())) << log.lines[0];
    }

    CapturingLogger log;
    EXPECT_FALSE (loadScale (quantizer, 5, temp.directory));   // a directory is no scale file
    EXPECT_TRUE (log.lines[0].contains ("is a directory")) << log.lines[0];
}
} // namespace sonavor::test
