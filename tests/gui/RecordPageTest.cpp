// The record page driven from the front panel on the real screen: arming, recording a take
// and its naming, the status text and lights, loading from the list, an edit saved as a new
// file, renaming with the encoder, and the two-press delete with its cancel.
#include "PanelFixture.h"
#include "controller/RecordPage.h"
#include "gui/RecEditor.h"

namespace sonavor::test
{
namespace
{
    // Runs the simulated clock until the condition holds (the recorder's thread works on
    // its own clock), at most timeoutMs of wall time.
    bool settle (SimulatedPanel& panel, const std::function<bool()>& condition, int timeoutMs = 10000)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (! condition())
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;
            panel.advance (30);
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
        return true;
    }
} // namespace

class RecordPageTest : public PanelTest
{
protected:
    RecEditor& rec() { return desktop->getSonavorEditor().getRecEditor(); }
    RecordPage& recordPage() { return corvel->getRecordPage(); }
    juce::File samples() { return folder.getChildFile ("samples"); }
    bool lit (int column) { return desktop->getLegendZuna().paramNrToButton (column).getToggleState(); }
    juce::String caption (int column) { return desktop->getLegendZuna().paramNrToButton (column).getButtonText(); }
    void toPage (int legendPage)
    {
        while (desktop->getCurrentEncoderPage() != legendPage)
            panel->tap ("F18");   // right: next page
    }
};

TEST_F (RecordPageTest, ATakeRecordedFromThePanelIsNamedLoadedEditedRenamedAndDeleted)
{
    start();
    panel->tap ("F16");
    ASSERT_EQ (page(), SubEditorType::Rec);
    EXPECT_EQ (caption (2), "RecO");
    EXPECT_EQ (caption (7), "Keep");

    // RecI with nothing armed: refused with its message, nothing recorded.
    panel->tap ("F9");   // soft button 3: "RecI"
    EXPECT_FALSE (recordPage().getInputRecorder().isRecording());
    EXPECT_FALSE (samples().getChildFile ("rec.wav").exists());

    // Channel 2 (down twice) and channel 0 armed; record, and stop.
    panel->tap ("F1");
    panel->tap ("F1");
    EXPECT_EQ (recordPage().getSelectedChannel(), 2);
    panel->tap ("F11");   // "Arm"
    EXPECT_TRUE (lit (1));
    panel->tap ("F7");
    panel->tap ("F7");
    panel->tap ("F11");
    panel->tap ("F9");
    ASSERT_TRUE (recordPage().getInputRecorder().isRecording());
    EXPECT_TRUE (lit (3));
    EXPECT_EQ (rec().getStatusText(), "(recording ...)");
    panel->advance (500);
    panel->tap ("F9");
    ASSERT_TRUE (settle (*panel, [&] { return rec().getStatusText() == "(file read from SD card)"; }));
    EXPECT_FALSE (lit (3));
    const auto take = samples().getChildFile ("rec.wav");
    ASSERT_TRUE (take.existsAsFile());
    EXPECT_EQ (recordPage().getInputRecorder().getFileChannels(), 2);
    EXPECT_GT (recordPage().getInputRecorder().getFileLength(), 0);
    EXPECT_TRUE (rec().getShown().rows.contains ("rec"));
    // The trace shows the selected channel only as far as the take has channels: channel 2
    // selected, the take's second channel (of two) shown and named.
    panel->tap ("F1");
    panel->tap ("F1");
    panel->advance (60);
    EXPECT_EQ (recordPage().getSelectedChannel(), 2);
    EXPECT_EQ (rec().getShown().channel, 1);
    EXPECT_EQ (rec().getShown().peaks, recordPage().getInputRecorder().copyPeakHistory (1));
    panel->tap ("F7");
    panel->tap ("F7");
    // The page draws the list, the trace and the status (kept for a look when asked for).
    const auto shot = picture ("record-page");
    EXPECT_TRUE (shot.isValid());
    if (auto* keep = std::getenv ("SONAVOR_KEEP_SCREENSHOT"))
        folder.getChildFile ("record-page.png").copyFileTo (juce::File (keep));

    // A second take is rec2.
    panel->tap ("F9");
    panel->advance (200);
    panel->tap ("F9");
    ASSERT_TRUE (settle (*panel, [&] { return recordPage().getInputRecorder().getState() == RecorderStatus::readDone; }));
    EXPECT_TRUE (samples().getChildFile ("rec2.wav").existsAsFile());

    // Page 3: "Rev" lights and the status says the file changed; SaveN writes rec3.
    toPage (3);
    EXPECT_EQ (caption (1), "Rev");
    panel->tap ("F11");
    EXPECT_TRUE (lit (1));
    EXPECT_EQ (rec().getStatusText(), "(file changed, press Save to overwrite)");
    toPage (4);
    panel->tap ("F11");   // "SaveN"
    ASSERT_TRUE (settle (*panel, [&] { return recordPage().getInputRecorder().getFile().getFileName() == "rec3.wav"
                                              && recordPage().getInputRecorder().getState() == RecorderStatus::readDone; }));

    // Rename: "Ren", one character up with the Select encoder, "Ren" again.
    panel->tap ("F10");   // "Ren"
    EXPECT_EQ (rec().getStatusText(), "(use LEFT/RIGHT + SELECT encoder)");
    panel->turn (0, 5);
    EXPECT_EQ (rec().getStatusText(), "(file name changed, press Ren again to rename file)");
    panel->tap ("F10");
    ASSERT_TRUE (settle (*panel, [&] { return samples().getChildFile ("sec3.wav").existsAsFile(); }));
    EXPECT_FALSE (samples().getChildFile ("rec3.wav").exists());
    EXPECT_EQ (rec().getStatusText(), "(file renamed)");

    // Delete: first press arms, a push key cancels, two presses delete.
    panel->tap ("F3");   // "Del"
    EXPECT_EQ (rec().getStatusText(), "(press DEL again to delete, any other button to cancel)");
    panel->tap ("KEY_3");
    EXPECT_EQ (rec().getStatusText(), "(delete cancelled)");
    EXPECT_TRUE (samples().getChildFile ("sec3.wav").existsAsFile());
    panel->tap ("F3");
    panel->tap ("F3");
    EXPECT_FALSE (samples().getChildFile ("sec3.wav").exists());
    EXPECT_EQ (rec().getStatusText(), "(file deleted)");
    EXPECT_FALSE (rec().getShown().rows.contains ("sec3"));

    // Load: the list's Select encoder to "rec", "Load".
    panel->turn (0, 1);
    panel->tap ("F9");   // "Load"
    EXPECT_EQ (recordPage().getInputRecorder().getFile().getFileName(), "rec.wav");
    EXPECT_EQ (rec().getStatusText(), "(file read from SD card)");
}
} // namespace sonavor::test
