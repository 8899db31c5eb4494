// The two words of the command line: "showlist" lists the devices and opens nothing,
// "testformat" runs the preset self-tests after start-up and the program keeps running.
#include "BoardFixture.h"

#include "devices/UsbGadget.h"

#include <thread>

namespace sonavor::test
{
TEST (CommandLine, ShowlistListsTheBoardsDevicesWithRatesAndSizesAndOpensNothing)
{
    // The word acts wherever it stands, also inside a longer word.
    for (auto arguments : { juce::StringArray { "showlist" }, juce::StringArray { "ALSA", "--noshowlisting", "testformat" } })
    {
        SCOPED_TRACE (arguments.joinIntoString (" "));
        auto options = boardOptions (sim::CodecChoice::both);
        options.arguments = arguments;
        auto board = launchBoard (options);
        ASSERT_NE (board, nullptr);
        const auto status = board->waitForExit (kStartUpMs);
        ASSERT_TRUE (status.has_value()) << "still running";
        EXPECT_EQ (*status, 0);

        const auto output = board->getApplicationOutput();
        juce::StringArray lines;
        lines.addLines (output);
        const int midi = lineIndex (lines, "MIDI Devices:");
        const int audio = lineIndex (lines, "Audio devices:", midi);
        const int driver = lineIndex (lines, "\tDriver [ALSA]", audio);
        EXPECT_TRUE (midi >= 0 && lines[midi + 1] == "*************" && audio > midi && lines[audio + 1] == "**************"
                     && driver > audio && lines[driver + 1] == "\t" + juce::String::repeatedString ("-", 54))
            << output;
        for (auto device : { "ak4458,ak5558,hardware", "ak4456,ak5552,hardware", "UAC2,hardware" })
            for (auto direction : { "OUTPUT", "INPUT" })
            {
                const int at = lineIndex (lines, "\t\t" + juce::String (direction) + " Device [" + device + "]", driver);
                ASSERT_GT (at, driver) << direction << " " << device << "\n" << output;
                // Rates and sizes, eight to a line, each line after a line end and four tabs.
                // The desk's cards convert rates, so they offer the board's three among others.
                EXPECT_EQ (lines[at + 1], "\t\t\tSample Rates: ");
                const int sizes = lineIndex (lines, "\t\t\tBuffer Sizes: ", at + 1);
                ASSERT_GT (sizes, at + 2) << output;
                juce::String rates;
                for (int i = at + 2; i < sizes; ++i)
                {
                    EXPECT_TRUE (lines[i].startsWith ("\t\t\t\t")) << lines[i];
                    rates << lines[i].trimStart();
                }
                for (auto rate : { "48000, ", "96000, ", "192000, " })
                    EXPECT_TRUE ((", " + rates).contains (juce::String (", ") + rate)) << rates;
                EXPECT_TRUE (lines[sizes + 1].startsWith ("\t\t\t\t16, ")) << lines[sizes + 1];
            }

        // Nothing was set up or opened: no gadget, no window, no log of the window.
        EXPECT_FALSE (UsbGadget (board->getRoot().getSystemRoot()).gadgetFolder().exists());
        EXPECT_LT (lineIndex (board->logLines(), "Corvel: creating object"), 0);
        EXPECT_FALSE (hasLineStartingWith (board->logLines(), "Trying to open device"));
    }
}

TEST (CommandLine, TestformatLogsBothSelfTestsAndKeepsRunning)
{
    auto options = boardOptions();
    options.arguments = { "testformat" };
    auto board = launchBoard (options);
    ASSERT_NE (board, nullptr);
    ASSERT_TRUE (board->waitForLogLine ("CorvelWindow: preset unit test finished ...", kStartUpMs));
    std::this_thread::sleep_for (std::chrono::seconds (2));
    EXPECT_TRUE (board->isRunning());

    const auto log = board->logLines();
    const auto rule = juce::String::repeatedString ("=", 54);
    const int visible = lineIndex (log, "done setting CorvelWindow visible");
    const int first = lineIndex (log, rule, visible);
    const int start = lineIndex (log, "CorvelWindow: starting preset format unit test ...", first);
    const int readBack = lineIndex (log, "CorvelWindow: double read back test OK", start);
    const int unit = lineIndex (log, "CorvelWindow: preset unit test succesfull", readBack);
    const int finished = lineIndex (log, "CorvelWindow: preset unit test finished ...", unit);
    EXPECT_TRUE (visible >= 0 && first == visible + 1 && start == first + 1 && readBack > start && unit > readBack
                 && finished > unit && lineIndex (log, rule, finished) == finished + 1)
        << log.joinIntoString ("\n");
    // The program goes on: the device stays open and the controller keeps ticking.
    EXPECT_EQ (board->stop(), 0);
}
} // namespace sonavor::test
