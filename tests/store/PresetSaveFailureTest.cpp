// A save that cannot complete keeps the slot's old file and its name.
#include "StoreTestSupport.h"

namespace sonavor::test
{
namespace
{
    bool canCreateFileIn (const juce::File& directory)
    {
        const auto probe = directory.getChildFile ("probe");
        const bool created = probe.create().wasOk();
        probe.deleteFile();
        return created;
    }
} // namespace

TEST_F (StoreTest, FailedWriteKeepsTheOldFileAndName)
{
    for (const auto failure : { FailingFileWriter::Failure::cannotCreate, FailingFileWriter::Failure::interrupted })
    {
        SCOPED_TRACE (failure == FailingFileWriter::Failure::interrupted ? "interrupted" : "cannot create");
        storeModulePreset (7, ModuleType::DCG, "old name");
        store.initialise();  // writes the default preset
        const auto oldFile = readBytes (slotFile (7));
        FailingFileWriter failing (failure);
        RecordingScreen failingScreen;
        PresetStore failingStore (*engine, failingScreen, failingScreen, base.get(), pathRecordingLoader(), &failing);
        failingStore.scanPresets();
        failingStore.setCurrentPreset (7.0f);
        const auto filesBefore = fileNamesIn (presets());

        engine->setType (1, ModuleType::OUT);
        EXPECT_FALSE (failingStore.savePreset (slotFile (7), "replacement"));
        EXPECT_FALSE (failingStore.writeCurrentPreset ("replacement"));
        EXPECT_EQ (2, failing.attempts);
        EXPECT_EQ (oldFile, readBytes (slotFile (7)));
        EXPECT_EQ (filesBefore, fileNamesIn (presets())) << "no temporary file is left behind";
        EXPECT_EQ ("old name        ", failingStore.getPresetNames()[7]);
        EXPECT_EQ (juce::StringArray ("Error writing preset #7"), failingScreen.messages);
        EXPECT_EQ (0, failingScreen.modifiedClears);

        EXPECT_FALSE (failingStore.writePresetToNewSlot());
        EXPECT_EQ ("Failed to write preset", failingScreen.messages[1]);
        EXPECT_TRUE (failingStore.getPresetNames()[0].isEmpty()) << "the slot stays free";
        EXPECT_FALSE (slotFile (0).exists());
        engine->resetSlot (1);
    }
}

TEST_F (StoreTest, SaveIntoReadOnlyDirectoryKeepsTheOldFile)
{
    storeModulePreset (2, ModuleType::DCG, "kept");
    const auto oldFile = readBytes (slotFile (2));
    presets().setReadOnly (true);
    if (canCreateFileIn (presets()))
        GTEST_SKIP() << "this user writes into read-only directories";

    EXPECT_FALSE (store.savePreset (slotFile (2), "replacement"));
    EXPECT_EQ (oldFile, readBytes (slotFile (2)));
}

TEST_F (StoreTest, SaveOverADirectoryFails)
{
    presets().createDirectory();
    slotFile (3).getChildFile ("inside").create();

    EXPECT_FALSE (store.savePreset (slotFile (3), "replacement"));
    EXPECT_TRUE (slotFile (3).getChildFile ("inside").existsAsFile());
    EXPECT_EQ (juce::StringArray ("003.lcp"), fileNamesIn (presets()));
}
} // namespace sonavor::test
