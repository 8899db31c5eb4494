// The global page through the listener interface: preset stepping, writing, naming,
// the factory reset with its two presses, and the sample-rate buttons.
#include "ControllerFixture.h"

namespace sonavor::test
{
namespace
{
    enum GlobalAction { prvPr = 0, nxtPr = 1, wri = 2, wriN = 3, renPr = 4, facRst = 5, rate48 = 21, rate96 = 22, rate192 = 23 };
} // namespace

TEST_F (ControllerTest, WriteStoresTheEditedNameAndRefusesEmptyOrOverlongNames)
{
    auto& c = start();
    auto& store = c.getPresetStore();
    c.timerCallback();   // loads slot 0
    place (ModuleType::NOI, 0);
    ASSERT_TRUE (c.isModified());

    gui.presetNameText = "Dark Pad";
    c.globalPageAction (wri);
    EXPECT_EQ (gui.lastMessage(), "Wrote preset #0");
    EXPECT_EQ (gui.messageDurations.back(), 1000);
    EXPECT_EQ (store.getPresetNames()[0], "Dark Pad        ");
    EXPECT_FALSE (c.isModified());
    EXPECT_EQ (gui.buttonPresses.back(), wri);
    const auto written = store.getPresetFiles()[0].loadFileAsString();

    struct Case
    {
        juce::String name, message;
    };
    const Case refusals[] = {
        { "", "Preset #0 not written: the name is empty" },
        { "                ", "Preset #0 not written: the name is empty" },
        { "A name far too long for it", "Preset #0 not written: the name is longer than 16 characters" },
    };
    for (const auto& k : refusals)
    {
        SCOPED_TRACE (k.name);
        gui.presetNameText = k.name;
        c.globalPageAction (wri);
        EXPECT_EQ (gui.lastMessage(), k.message);
        EXPECT_EQ (store.getPresetNames()[0], "Dark Pad        ");
        EXPECT_EQ (store.getPresetFiles()[0].loadFileAsString(), written);
    }

    // A full or read-only disk: the old file and its name stay.
    place (ModuleType::LFO, 1);
    writer.failing = true;
    gui.presetNameText = "Other";
    c.globalPageAction (wri);
    EXPECT_EQ (gui.lastMessage(), "Error writing preset #0");
    EXPECT_EQ (store.getPresetNames()[0], "Dark Pad        ");
    EXPECT_EQ (store.getPresetFiles()[0].loadFileAsString(), written);
    EXPECT_TRUE (c.isModified());
}

TEST_F (ControllerTest, WriteToNewSlotNamesItAndTheNextTickLoadsIt)
{
    auto& c = start();
    auto& store = c.getPresetStore();
    c.timerCallback();
    place (ModuleType::WTO, 2);
    c.globalPageAction (wriN);
    EXPECT_EQ (gui.lastMessage(), "Wrote preset to slot #1");
    EXPECT_EQ (store.getPresetNames()[1], "new1            ");
    EXPECT_EQ (c.getCurrentPreset(), 1);
    c.timerCallback();
    EXPECT_EQ (store.getLoadedPreset(), 1);
    EXPECT_EQ (c.getEngine().getType (0), ModuleType::WTO);

    writer.failing = true;
    c.globalPageAction (wriN);
    EXPECT_EQ (gui.lastMessage(), "Failed to write preset");
    EXPECT_EQ (store.getPresetNames()[2], "");
}

TEST_F (ControllerTest, PreviousAndNextPresetWrapOverUsedSlots)
{
    presets().createDirectory();
    auto& c = start();
    c.timerCallback();
    // Slots 0, 5 and 9 in use.
    for (const int slot : { 5, 9 })
    {
        c.setCurrentPreset ((float) slot);
        gui.presetNameText = "p" + juce::String (slot);
        c.globalPageAction (wri);
    }
    c.setCurrentPreset (0.0f);
    c.globalPageAction (prvPr);
    EXPECT_EQ (c.getCurrentPreset(), 9);
    EXPECT_EQ (gui.shownPresetNumbers.back(), 9);
    c.globalPageAction (nxtPr);
    EXPECT_EQ (c.getCurrentPreset(), 0);
    c.globalPageAction (nxtPr);
    EXPECT_EQ (c.getCurrentPreset(), 5);
}

TEST_F (ControllerTest, FactoryResetNeedsTwoPressesAndAFactorySet)
{
    auto& c = start();
    c.timerCallback();
    auto& store = c.getPresetStore();
    gui.presetNameText = "mine";
    c.globalPageAction (wri);

    // An empty factory folder: a message, nothing armed, nothing lost.
    gui.clear();
    c.globalPageAction (facRst);
    EXPECT_EQ (gui.lastMessage(), "No factory presets found. Your presets are unchanged.");
    EXPECT_EQ (gui.confirmFactoryResets, 0);
    // A missing one likewise.
    factory().deleteRecursively();
    c.globalPageAction (facRst);
    EXPECT_FALSE (store.isFactoryResetArmed());
    EXPECT_EQ (store.getPresetNames()[0], "mine            ");

    // A factory set of one preset: slot 3 named "factory".
    ASSERT_TRUE (factory().createDirectory());
    gui.presetNameText = "factory";
    c.setCurrentPreset (3.0f);
    c.globalPageAction (wri);
    ASSERT_TRUE (store.getPresetFiles()[3].copyFileTo (factory().getChildFile ("003.lcp")));
    store.getPresetFiles()[3].deleteFile();

    // First press arms and sets the key of soft button 5; another key cancels.
    c.globalPageAction (facRst);
    EXPECT_TRUE (store.isFactoryResetArmed());
    EXPECT_EQ (gui.confirmFactoryResets, 1);
    EXPECT_EQ (c.getConfirmationMask(), Corvel::softButtonKey (5, 1));
    c.handleKeyMatrix (0, 1u << 6);   // up
    EXPECT_FALSE (store.isFactoryResetArmed());
    EXPECT_EQ (c.getConfirmationMask(), 0u);
    EXPECT_TRUE (store.getPresetFiles()[0].existsAsFile());

    // The second press of the same button replaces the store.
    c.globalPageAction (facRst);
    c.handleKeyMatrix (0, Corvel::softButtonKey (5, 1));   // passes the gate
    c.globalPageAction (facRst);
    EXPECT_FALSE (store.isFactoryResetArmed());
    EXPECT_EQ (store.getPresetNames()[3], "factory         ");
    EXPECT_EQ (store.getPresetNames()[0], "");
    EXPECT_FALSE (store.getPresetFiles()[0].existsAsFile());
}

TEST_F (ControllerTest, SampleRateButtonsWithoutDevicesReportTheFailure)
{
    // The gadget is reconfigured for each row, but no master device offers the rate.
    juce::StringArray gadgetCalls;
    gadgetLoader = [&] (const juce::String& product, const juce::String& rate, const juce::String& mask) {
        gadgetCalls.add (product + " " + rate + " " + mask);
    };
    auto& c = start();
    for (const int action : { rate96, rate192, rate48 })
    {
        c.globalPageAction (action);
        EXPECT_EQ (gui.lastMessage(), "Failed to switch sample rate");
        EXPECT_EQ (gui.messageDurations.back(), 1000);
        EXPECT_EQ (gui.buttonPresses.back(), action);
    }
    EXPECT_EQ (gadgetCalls.joinIntoString ("|"), "1984 96000 65535|1983 192000 255|1985 48000 16777215");
    EXPECT_TRUE (gui.markedRates.empty());

    // Without a loader of its own the controller reconfigures the gadget below its system
    // root, which the test's root lacks: the failure is reported, nothing is thrown.
    gadgetLoader = {};
    auto& own = start();
    EXPECT_NO_THROW (own.globalPageAction (rate96));
    EXPECT_EQ (gui.lastMessage(), "Failed to switch sample rate");
}

TEST_F (ControllerTest, RenameEditingTakesEncoderOneAndOnlyItsKeys)
{
    auto& c = start();
    c.globalPageToggle (renPr, true);
    EXPECT_TRUE (c.isEditingPresetName());
    EXPECT_EQ (c.getExclusiveEncoder(), 1);
    EXPECT_TRUE (gui.nameEditorShown);
    const auto keys = Corvel::softButtonKey (4, 1) | (1u << 1) | (1u << 17);
    EXPECT_EQ (c.getConfirmationMask(), keys);
    c.handleKeyMatrix (0, 1u << 1);   // left moves the cursor: allowed
    EXPECT_TRUE (c.isEditingPresetName());
    c.globalPageToggle (renPr, false);
    EXPECT_FALSE (c.isEditingPresetName());
    EXPECT_EQ (c.getExclusiveEncoder(), -1);
    EXPECT_EQ (c.getConfirmationMask(), 0u);
}
} // namespace sonavor::test
