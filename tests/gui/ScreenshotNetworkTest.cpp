// The screenshot command on every factory patch and every patch the README shows, given
// as JSON: each module shows on one of the network pages it writes, read from the grid
// view at the moment of the picture. A module without a grid place gets one.
#include "tools/screenshots/ScreenshotCommand.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace sonavor::test
{
namespace
{
    // Exit code plus all the command wrote to its two streams. The code starts at -1, so a run
    // that never sets it cannot pass as success.
    struct Captured
    {
        int code = -1;
        std::string out, err;
    };

    // Runs the command in this process with its output and error streams pointed at POSIX memory
    // streams, so the test reads exactly what the command printed without files or pipes.
    Captured runScreenshots (const std::vector<std::string>& arguments)
    {
        char *outText = nullptr, *errText = nullptr;
        size_t outSize = 0, errSize = 0;
        std::FILE* out = open_memstream (&outText, &outSize);
        std::FILE* err = open_memstream (&errText, &errSize);
        Captured captured;
        captured.code = screenshots::screenshotCommand (arguments, out, err);
        // The streams must be closed before their buffers are read, because a memory stream only
        // updates its buffer pointer and size on flush or close. The buffers are heap-allocated,
        // so they are copied and then released with std::free.
        std::fclose (out);
        std::fclose (err);
        captured.out.assign (outText, outSize);
        captured.err.assign (errText, errSize);
        std::free (outText);
        std::free (errText);
        return captured;
    }

    // The slots the network pages named: "…/network-2.png: slots 4 9".
    std::set<int> slotsShown (const std::string& out)
    {
        // Tokens after ": slots " are split on spaces into a set. Which page a slot was on, its
        // order and any repeats drop out. The grid test below matches a whole line when order
        // matters.
        std::set<int> slots;
        juce::StringArray lines;
        lines.addLines (juce::String (out));
        for (const auto& line : lines)
            if (line.contains ("/network") && line.contains (".png: slots "))
                for (const auto& slot : juce::StringArray::fromTokens (line.fromFirstOccurrenceOf (": slots ", false, false), " ", ""))
                    slots.insert (slot.getIntValue());
        return slots;
    }

    std::set<int> slotsOf (const juce::String& json)
    {
        // Collects the "slot" of each entry in the top-level "modules" array. Text that does not
        // parse, or has no such array, gives an empty set.
        std::set<int> slots;
        const auto root = juce::JSON::parse (json);
        if (const auto* modules = root["modules"].getArray())
            for (const auto& module : *modules)
                slots.insert ((int) module["slot"]);
        return slots;
    }

    std::vector<std::pair<juce::String, juce::String>> patches()
    {
        // Factory patches come first, sorted by file name so their traces keep the same order from
        // run to run.
        std::vector<std::pair<juce::String, juce::String>> all;
        auto files = juce::File (SONAVOR_FACTORY_JSON_DIR).findChildFiles (juce::File::findFiles, false, "*.json");
        files.sort();
        for (const auto& file : files)
            all.emplace_back (file.getFileName(), file.loadFileAsString());
        // README.md sits two folders above the factory JSON folder.
        const auto readme = juce::File (SONAVOR_FACTORY_JSON_DIR).getParentDirectory().getParentDirectory().getChildFile ("README.md");
        auto rest = readme.loadFileAsString();
        int number = 0;
        // Each pass cuts everything up to the next opening fence, so the loop ends once no
        // "```json\n" remains. A block with no closing fence runs to the end of the file.
        while (rest.contains ("```json\n"))
        {
            rest = rest.fromFirstOccurrenceOf ("```json\n", false, false);
            const auto block = rest.upToFirstOccurrenceOf ("```", false, false);
            // Only blocks naming the patch format count, and only those use up a number, so they
            // are named "README patch 1", "README patch 2" and so on in order.
            if (block.contains ("\"sonavor-patch\""))
                all.emplace_back ("README patch " + juce::String (++number), block);
        }
        return all;
    }

    class ScreenshotNetworkTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // A fresh unused temporary path is made into a directory. TearDown removes it with
            // everything written inside.
            folder = juce::File::createTempFile ("screenshots");
            ASSERT_TRUE (folder.createDirectory());
        }
        void TearDown() override { folder.deleteRecursively(); }

        juce::File folder;
    };
} // namespace

TEST_F (ScreenshotNetworkTest, EveryModuleOfEveryFactoryAndReadmePatchShowsOnANetworkPage)
{
    const auto all = patches();
    // A lower bound on the count: a wrong folder that finds nothing would otherwise pass with an
    // empty loop.
    ASSERT_GE (all.size(), 11u);
    for (const auto& [name, json] : all)
    {
        SCOPED_TRACE (name.toStdString());
        // Every patch is written over the same file in turn.
        const auto patch = folder.getChildFile ("patch.json");
        ASSERT_TRUE (patch.replaceWithText (json));
        const auto pictures = folder.getChildFile ("pictures");
        const auto run = runScreenshots ({ patch.getFullPathName().toStdString(), pictures.getFullPathName().toStdString() });
        EXPECT_EQ (run.code, 0) << run.err;
        // Any "warning" on the error stream fails the patch. This includes a module reported on no
        // page, as the grid test shows.
        EXPECT_EQ (run.err.find ("warning"), std::string::npos) << run.err;
        // Equal sets mean each slot of the patch is named on some page, and no page names a slot
        // the patch lacks.
        EXPECT_EQ (slotsShown (run.out), slotsOf (json)) << run.out;
        EXPECT_TRUE (pictures.getChildFile ("network.png").existsAsFile());
        // Removing the pictures means the next patch's network.png check cannot pass on the
        // previous patch's file.
        pictures.deleteRecursively();
    }
}

TEST_F (ScreenshotNetworkTest, HelpAnswersWithUsage)
{
    const auto run = runScreenshots ({ "--help" });
    EXPECT_EQ (run.code, 0);
    // rfind at position 0 is a prefix test: the output must begin with the usage line.
    EXPECT_EQ (run.out.rfind ("usage: sonavor-screenshots PATCH OUTPUT-FOLDER", 0), 0u) << run.out;
    EXPECT_NE (run.out.find ("network-2.png"), std::string::npos) << run.out;
    EXPECT_EQ (run.err, "");
}

// Modules without "grid" fill the first page row by row in slot order; one placed by
// hand keeps its cell and the others go round it. A module beyond the panel's columns is
// named as shown on no page.
TEST_F (ScreenshotNetworkTest, ModulesWithoutGridFillTheFirstPageAndFarOnesAreNamed)
{
    const auto patch = folder.getChildFile ("patch.json");
    juce::String modules;
    // Ten DCG modules in slots 0 to 9. Slot 3 is placed by hand at cell 1,0 and slot 9 at cell
    // 70,0. The rest have no "grid".
    for (int slot = 0; slot < 10; ++slot)
        modules << (slot > 0 ? ", " : "") << "{\"slot\": " << slot << ", \"type\": \"DCG\""
                << (slot == 3 ? ", \"grid\": [1, 0]" : slot == 9 ? ", \"grid\": [70, 0]" : "") << "}";
    ASSERT_TRUE (patch.replaceWithText ("{\"format\": \"sonavor-patch\", \"name\": \"Grid\", \"modules\": [" + modules + "]}"));
    const auto run = runScreenshots ({ patch.getFullPathName().toStdString(), folder.getChildFile ("pictures").getFullPathName().toStdString() });
    EXPECT_EQ (run.code, 0) << run.err;
    // The whole line is matched literally, so both the order of the slots on the first page and
    // the absence of slot 9 are checked.
    EXPECT_NE (run.out.find ("network.png: slots 0 8 3 1 2 4 5 6 7\n"), std::string::npos) << run.out;
    // The far module is reported on the error stream with its cell, while the exit code still
    // stays 0.
    EXPECT_NE (run.err.find ("slot 9 (DCG) is on no network page: its cell 70,0"), std::string::npos) << run.err;
    EXPECT_NE (run.err.find ("beyond what the panel shows"), std::string::npos) << run.err;
}
} // namespace sonavor::test
