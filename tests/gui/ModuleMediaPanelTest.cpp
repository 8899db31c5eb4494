// Samples, wavetables and scales chosen on the module pages from the front panel, with the
// real screen: the lists the screen shows, the "Sel" encoder choosing a row, the push key
// loading it (once through the virtual panel, once as raw evdev records written into the
// push keys' node by the test itself), and the views that show what was loaded.
#include "PanelFixture.h"

#include "engine/modules/MicrotonalQuantizer.h"
#include "engine/modules/SamplerModules.h"
#include "engine/modules/SourceModules.h"
#include "gui/ModuleEditors.h"
#include "panel/PanelLayout.h"
#include "tests/media/MediaTestSupport.h"

#include <fcntl.h>
#include <linux/input.h>
#include <unistd.h>

namespace sonavor::test
{
using namespace ModuleType;

namespace
{
    juce::StringArray listRows (CorvelDesktop& desktop, int type)
    {
        auto* model = desktop.getSonavorEditor().getProcEditor().getEditor (type).listModel();
        return model != nullptr ? model->getItems() : juce::StringArray();
    }

    // Push key KEY_3 pressed and released as the kernel reports it: two reports of an
    // EV_KEY record and its SYN_REPORT, written into the node without the virtual panel.
    void writePushKeyTap (const juce::File& node)
    {
        const int fd = ::open (node.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
        ASSERT_GE (fd, 0) << node.getFullPathName();
        for (const int value : { 1, 0 })
        {
            input_event report[2] {};
            ::gettimeofday (&report[0].time, nullptr);
            report[0].type = EV_KEY;
            report[0].code = KEY_3;
            report[0].value = value;
            report[1].time = report[0].time;
            report[1].type = EV_SYN;
            report[1].code = SYN_REPORT;
            ASSERT_EQ (::write (fd, report, sizeof (report)), (ssize_t) sizeof (report));
        }
        ::close (fd);
    }
} // namespace

TEST_F (PanelTest, SamplesWavetablesAndScalesAreChosenAndLoadedFromThePanel)
{
    const auto samples = folder.getChildFile ("samples"), scales = folder.getChildFile ("scales");
    writeWav (samples.getChildFile ("kick.wav"), rampAudio (2, 1000));
    writeWav (samples.getChildFile ("Table.wav"), rampAudio (2, 600));
    writeWav (samples.getChildFile ("drums/snare.wav"), rampAudio (1, 10));
    writeText (scales.getChildFile ("fifths.scl"), "fifths\n2\n3/2\n2\n");
    start();
    const int sam = place (SAM, 0), wto = place (WTO, 1), mtq = place (MTQ, 2);

    // The sampler's page: the list as the screen shows it, "Sel" half way: "kick".
    panel->tap ("F2");
    panel->tap ("F2");
    panel->tap ("F15");
    ASSERT_EQ (page(), SubEditorType::Proc);
    ASSERT_EQ (corvel->getCurrentSlot(), sam);
    EXPECT_EQ (listRows (*desktop, SAM), juce::StringArray ({ "<..>", "<drums>", "kick", "Table" }));
    panel->turn (0, 50);
    panel->tap ("KEY_3");
    auto& sampler = static_cast<Sampler&> (engine().processor (SAM));
    EXPECT_EQ (sampler.layerLength (sam, 0), 1000);
    EXPECT_EQ (sampler.getTextParameter (sam, "sample", 0), samples.getChildFile ("kick.wav").getFullPathName().toStdString());

    // The wavetable oscillator's page, its load written as raw evdev records.
    panel->tap ("F14");
    panel->tap ("F18");
    panel->tap ("F15");
    ASSERT_EQ (corvel->getCurrentSlot(), wto);
    panel->turn (0, 80);   // "Sel" 0.8: the last row of four
    writePushKeyTap (SystemRoot (folder).map (kPanelDeviceNodes[(size_t) kPushKeyDevice]));
    panel->advance (300);
    auto& oscillator = static_cast<WavetableOscillator&> (engine().processor (WTO));
    EXPECT_EQ (oscillator.wavetableLength (wto), 600);   // the left channel alone

    // The quantizer's page: the scale list, the scale loaded and drawn.
    panel->tap ("F14");
    panel->tap ("F18");
    panel->tap ("F15");
    ASSERT_EQ (corvel->getCurrentSlot(), mtq);
    EXPECT_EQ (listRows (*desktop, MTQ), juce::StringArray ({ "<..>", "fifths" }));
    panel->turn (0, 50);
    panel->tap ("KEY_3");
    auto& quantizer = static_cast<MicrotonalQuantizer&> (engine().processor (MTQ));
    EXPECT_FALSE (quantizer.frequencyTable (mtq).empty());
    auto* editor = dynamic_cast<MTQEditor*> (&desktop->getSonavorEditor().getProcEditor().getEditor (MTQ));
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->scale.numLines(), (int) quantizer.frequencyTable (mtq).size());
}

// Every sample slot page of the sampler has its own "Sel": paging left and right, the list
// shows the row of the page in view (not the last page's, which the legend feeds last), and
// KEY_3 loads that row into the page's sample slot.
TEST_F (PanelTest, TheSamplerListFollowsTheSelOfThePageInView)
{
    const auto samples = folder.getChildFile ("samples");
    writeWav (samples.getChildFile ("kick.wav"), rampAudio (1, 1000));
    writeWav (samples.getChildFile ("Table.wav"), rampAudio (1, 600));
    start();
    const int sam = place (SAM, 0);
    panel->tap ("F15");
    ASSERT_EQ (page(), SubEditorType::Proc);
    ASSERT_EQ (corvel->getCurrentSlot(), sam);
    auto* list = desktop->getSonavorEditor().getProcEditor().getEditor (SAM).list();
    ASSERT_NE (list, nullptr);
    ASSERT_EQ (listRows (*desktop, SAM), juce::StringArray ({ "<..>", "kick", "Table" }));

    panel->turn (0, 50);   // sample slot 1: "Sel" 0.5, "kick"
    EXPECT_EQ (list->getSelectedRow(), 1);
    panel->tap ("F18");    // sample slot 2, its "Sel" still 0
    EXPECT_EQ (list->getSelectedRow(), 0);
    panel->turn (0, 80);   // "Table"
    EXPECT_EQ (list->getSelectedRow(), 2);
    panel->tap ("KEY_3");
    panel->tap ("F2");     // back to sample slot 1
    EXPECT_EQ (list->getSelectedRow(), 1);
    panel->tap ("KEY_3");

    auto& sampler = static_cast<Sampler&> (engine().processor (SAM));
    EXPECT_EQ (sampler.layerLength (sam, 0), 1000);
    EXPECT_EQ (sampler.layerLength (sam, 1), 600);
}
} // namespace sonavor::test
