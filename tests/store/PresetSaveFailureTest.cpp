// A save that cannot complete keeps the slot's old file and its name.
#include "StoreTestSupport.h"
#include "WriteFailureShim.h"

#include "presets/SettingsFile.h"

namespace sonavor::test
{
namespace
{
    // True when a new file can be made in the directory; the probe is deleted again so the
    // directory's listing is unchanged. It tells a user who ignores write permission, such as
    // root, from one who does not.
    bool canCreateFileIn (const juce::File& directory)
    {
        const auto probe = directory.getChildFile ("probe");
        const bool created = probe.create().wasOk();
        probe.deleteFile();
        return created;
    }
} // namespace

// Each failure mode gets a store whose writes go through the failing writer while sharing the
// fixture's engine and base directory, so every save path must fail without touching slot 7's file
// or its name.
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
        // Scanning fills the names, so slot 7 is listed with its old name and slot 0 is the first
        // free slot, where a new-slot save would go.
        failingStore.scanPresets();
        failingStore.setCurrentPreset (7.0f);
        const auto filesBefore = fileNamesIn (presets());

        // Changing the running patch makes any write that did get through differ from the old
        // file.
        engine->setType (1, ModuleType::OUT);
        EXPECT_FALSE (failingStore.savePreset (slotFile (7), "replacement"));
        EXPECT_FALSE (failingStore.writeCurrentPreset ("replacement"));
        // One attempt per call: both saves reached the writer instead of failing earlier.
        EXPECT_EQ (2, failing.attempts);
        EXPECT_EQ (oldFile, readBytes (slotFile (7)));
        EXPECT_EQ (filesBefore, fileNamesIn (presets())) << "no temporary file is left behind";
        EXPECT_EQ ("old name        ", failingStore.getPresetNames()[7]);
        // A single message: savePreset on its own posts none, writeCurrentPreset posts the error.
        EXPECT_EQ (juce::StringArray ("Error writing preset #7"), failingScreen.messages);
        EXPECT_EQ (0, failingScreen.modifiedClears);

        EXPECT_FALSE (failingStore.writePresetToNewSlot());
        EXPECT_EQ ("Failed to write preset", failingScreen.messages[1]);
        EXPECT_TRUE (failingStore.getPresetNames()[0].isEmpty()) << "the slot stays free";
        EXPECT_FALSE (slotFile (0).exists());
        // Undoes the engine change so the next failure mode starts from the same patch.
        engine->resetSlot (1);
    }
}

// With the presets directory read-only the save must fail and keep slot 2's file; the branch picks
// how that refusal is produced for the user running the test.
TEST_F (StoreTest, SaveIntoReadOnlyDirectoryKeepsTheOldFile)
{
    storeModulePreset (2, ModuleType::DCG, "kept");
    store.initialise();
    const auto oldFile = readBytes (slotFile (2));
    presets().setReadOnly (true);
    if (canCreateFileIn (presets()))
    {
        // This user (root) writes into read-only directories: the store runs on a disk
        // that refuses every new file instead.
        EXPECT_EQ (1, runStoreProbe ({ "save", base.get().getFullPathName().toStdString(), "2" }, presets(),
                                     DiskFailure::readOnly));
    }
    else
    {
        // A user who cannot create files there gets the refusal from the file system itself.
        EXPECT_FALSE (store.savePreset (slotFile (2), "replacement"));
    }
    EXPECT_EQ (oldFile, readBytes (slotFile (2)));
}

// For the preset and the settings file, each disk failure aimed at the file's directory must fail
// the save, keep the old bytes and leave no stray file; aimed elsewhere the same save must
// succeed.
TEST_F (StoreTest, FullDiskDuringASaveKeepsTheOldFile)
{
    storeModulePreset (2, ModuleType::DCG, "kept");
    store.initialise();
    const auto settings = SettingsFile::settingsFileBelow (base.get());
    // The settings file is saved once first so there is an old file to keep.
    ASSERT_TRUE (SettingsFile (base.get(), nullptr, nullptr).saveSettings());
    const auto basePath = base.get().getFullPathName().toStdString();

    const struct
    {
        const char* name;
        std::vector<std::string> probe;
        juce::File kept;
    } operations[] = {
        { "preset", { "save", basePath, "2" }, slotFile (2) },
        { "settings", { "settings", basePath }, settings },
    };
    for (const auto& op : operations)
        for (const auto failure : { DiskFailure::nospace, DiskFailure::shortThenNoSpace })
        {
            SCOPED_TRACE (juce::String (op.name) + ", " + modeName (failure));
            // Read inside the loop because the successful save at the end of each pass rewrites
            // the file.
            const auto oldFile = readBytes (op.kept);
            const auto filesBefore = fileNamesIn (op.kept.getParentDirectory());
            EXPECT_EQ (1, runStoreProbe (op.probe, op.kept.getParentDirectory(), failure)) << "the save reports the failure";
            EXPECT_EQ (oldFile, readBytes (op.kept));
            EXPECT_EQ (filesBefore, fileNamesIn (op.kept.getParentDirectory())) << "no temporary file is left behind";

            EXPECT_EQ (0, runStoreProbe (op.probe, base.get().getChildFile ("elsewhere"), failure))
                << "with the failures aimed elsewhere the same save completes";
        }

    // A fresh store on a disk that fills up: its default preset and the slot it is copied
    // into are never left cut short.
    TemporaryDirectory fresh;
    // Aimed at the fresh store's presets directory: an empty listing afterwards means neither the
    // default preset nor its copy in slot 0 was left there.
    EXPECT_EQ (1, runStoreProbe ({ "save", fresh.get().getFullPathName().toStdString(), "0" },
                                 fresh.get().getChildFile ("presets"), DiskFailure::shortThenNoSpace));
    EXPECT_EQ (juce::StringArray(), fileNamesIn (fresh.get().getChildFile ("presets")));
}

// Slot 3's path is taken by a directory with a file in it; the save must fail rather than remove
// it, and the listing still shows the single 003.lcp entry.
TEST_F (StoreTest, SaveOverADirectoryFails)
{
    presets().createDirectory();
    slotFile (3).getChildFile ("inside").create();

    EXPECT_FALSE (store.savePreset (slotFile (3), "replacement"));
    EXPECT_TRUE (slotFile (3).getChildFile ("inside").existsAsFile());
    EXPECT_EQ (juce::StringArray ("003.lcp"), fileNamesIn (presets()));
}
} // namespace sonavor::test
