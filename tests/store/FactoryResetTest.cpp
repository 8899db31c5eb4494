// The two-step factory reset: armed by the first command, performed by the second, and
// never leaving the store without presets.
#include "StoreTestSupport.h"
#include "WriteFailureShim.h"

#include <unistd.h>

namespace sonavor::test
{
// Builds a user store with slots 0 and 5 and a factory set holding one DCG preset as 001.lcp plus
// an extras directory, so a finished reset can be told apart from an untouched store by which
// slots exist.
class FactoryResetTest : public StoreTest
{
protected:
    void SetUp() override
    {
        // The user's own presets, which a finished reset removes and every failed or disarmed
        // reset must leave unchanged, byte for byte.
        storeModulePreset (0, ModuleType::OUT, "user zero");
        storeModulePreset (5, ModuleType::OUT, "user five");
        factory().createDirectory();
        // Written as slot 1 and then moved, so the factory set gets a real preset file while the
        // user store keeps slot 1 free.
        storeModulePreset (1, ModuleType::DCG, "factory one");
        ASSERT_TRUE (slotFile (1).moveFileTo (factory().getChildFile ("001.lcp")));
        // A subdirectory with a file checks that the reset carries nested content across, not only
        // preset files.
        factory().getChildFile ("extras").createDirectory();
        factory().getChildFile ("extras/readme.txt").replaceWithText ("kept");
        store.initialise();
        // Selecting slot 1 makes the reload after a finished reset load the factory DCG preset
        // into the running engine, which the first test reads back from engine slot 0.
        store.setCurrentPreset (1.0f);
        // The store's file names before any reset, the yardstick for "nothing changed" in every
        // test below.
        userStore = fileNamesIn (presets());
    }

    juce::StringArray userStore;
};

TEST_F (FactoryResetTest, FirstCommandArmsSecondReplacesAndReloads)
{
    EXPECT_EQ (PresetStore::FactoryResetStep::armed, store.factoryReset());
    EXPECT_TRUE (store.isFactoryResetArmed());
    EXPECT_EQ (userStore, fileNamesIn (presets())) << "arming changes no file";

    EXPECT_EQ (PresetStore::FactoryResetStep::done, store.factoryReset());
    EXPECT_FALSE (store.isFactoryResetArmed());
    // Exactly the factory files plus default.lcp: the user's 000.lcp and 005.lcp are gone, not
    // merged with the factory set.
    EXPECT_EQ (juce::StringArray ({ "001.lcp", "default.lcp", "extras" }), fileNamesIn (presets()));
    EXPECT_EQ ("kept", presets().getChildFile ("extras/readme.txt").loadFileAsString());
    EXPECT_EQ (juce::StringArray ({ "factory", "presets" }), fileNamesIn (base.get()))
        << "no staging or old directory is left beside the store";

    EXPECT_EQ (1, store.countUsedPresets());
    // Names come back padded to 16 characters: "factory one" has 11, so five spaces follow.
    EXPECT_EQ ("factory one     ", store.getPresetNames()[1]);
    EXPECT_EQ (ModuleType::DCG, engine->getType (0)) << "the current slot is reloaded";
    EXPECT_EQ (1, screen.shownNumbers.back());
}

// Cancelling after arming means the next command arms again instead of performing the reset, and
// the files stay as they were.
TEST_F (FactoryResetTest, AnyOtherKeyDisarms)
{
    store.factoryReset();
    store.cancelFactoryReset();
    EXPECT_EQ (PresetStore::FactoryResetStep::armed, store.factoryReset());
    EXPECT_EQ (userStore, fileNamesIn (presets()));
}

TEST_F (FactoryResetTest, FailedCopyKeepsTheUserStore)
{
    const auto userFive = readBytes (slotFile (5));
    // A link to nowhere cannot be copied, so the copy fails after the first files.
    ASSERT_EQ (0, ::symlink ("/nonexistent/preset", factory().getChildFile ("zzz.lcp").getFullPathName().toRawUTF8()));
    CapturingLogger logger;

    store.factoryReset();
    // The first call arms; the second performs, and the dangling link makes it report failure.
    EXPECT_EQ (PresetStore::FactoryResetStep::failed, store.factoryReset());
    EXPECT_EQ (userStore, fileNamesIn (presets()));
    EXPECT_EQ (userFive, readBytes (slotFile (5)));
    EXPECT_EQ (juce::StringArray ({ "factory", "presets" }), fileNamesIn (base.get())) << "the partial copy is removed";
    EXPECT_EQ ("user five       ", store.getPresetNames()[5]);
    EXPECT_TRUE (logger.contains ("factoryReset: the factory presets could not be copied, the preset store is unchanged"));

    // With the whole factory directory gone there is nothing to copy, which also counts as failure
    // and keeps the user store.
    factory().deleteRecursively();
    store.factoryReset();
    EXPECT_EQ (PresetStore::FactoryResetStep::failed, store.factoryReset()) << "no factory set at all";
    EXPECT_EQ (userStore, fileNamesIn (presets()));
}
TEST_F (FactoryResetTest, FullDiskDuringTheCopyKeepsTheUserStore)
{
    const auto userFive = readBytes (slotFile (5));
    const std::vector<std::string> reset { "reset", base.get().getFullPathName().toStdString() };
    // The copy goes to a hidden sibling of the store before it is swapped in.
    const auto copy = base.get().getChildFile (".presets_new");
    for (const auto failure : { DiskFailure::nospace, DiskFailure::shortThenNoSpace })
    {
        SCOPED_TRACE (modeName (failure));
        // Exit status 1 means the reset reported the failure; the checks after it show that the
        // user store, its bytes and the base directory's listing survived both failure modes.
        EXPECT_EQ (1, runStoreProbe (reset, copy, failure)) << "the reset reports the failure";
        EXPECT_EQ (userStore, fileNamesIn (presets()));
        EXPECT_EQ (userFive, readBytes (slotFile (5)));
        EXPECT_EQ (juce::StringArray ({ "factory", "presets" }), fileNamesIn (base.get())) << "the partial copy is removed";
    }

    // With the failures aimed elsewhere the same reset completes.
    EXPECT_EQ (0, runStoreProbe (reset, base.get().getChildFile ("elsewhere"), DiskFailure::nospace));
    EXPECT_EQ (juce::StringArray ({ "001.lcp", "default.lcp", "extras" }), fileNamesIn (presets()));
    // The restored slot 1 matches the factory file byte for byte, so the copy was complete.
    EXPECT_EQ (readBytes (factory().getChildFile ("001.lcp")), readBytes (slotFile (1)));
}
} // namespace sonavor::test
