// The preset table, loading by slot and by selection, saving, new slots and stepping.
#include "StoreTestSupport.h"

#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace sonavor::test
{
namespace
{
    // Sixteen spaces: an empty name after padding, since names shorter than 16 characters come
    // back padded with spaces.
    const juce::String kBlank = juce::String::repeatedString (" ", 16);

    // Takes the bytes by value and returns them cut to the given length, to make files that end
    // inside a header.
    Bytes cutAfter (Bytes bytes, std::size_t length)
    {
        bytes.resize (length);
        return bytes;
    }
} // namespace

// From an empty base directory, initialise makes the presets and factory directories, writes
// default.lcp with a blank name and copies it into slot 0, which is then the only used slot.
TEST_F (StoreTest, EmptyStoreGetsTheDefaultPresetInSlotZero)
{
    store.initialise();

    EXPECT_TRUE (presets().isDirectory());
    EXPECT_TRUE (factory().isDirectory());
    const auto defaultFile = presets().getChildFile ("default.lcp");
    juce::String name;
    ASSERT_TRUE (store.readPresetHeader (defaultFile, name));
    EXPECT_EQ (kBlank, name);
    EXPECT_EQ (readBytes (defaultFile), readBytes (slotFile (0)));

    EXPECT_EQ (kBlank, store.getPresetNames()[0]);
    for (int slot = 1; slot < PresetStore::kNumPresets; ++slot)
        EXPECT_TRUE (store.getPresetNames()[(size_t) slot].isEmpty()) << slot;
    EXPECT_EQ (1, store.countUsedPresets());
    // One list change for the whole initialise, not one per slot.
    EXPECT_EQ (1, screen.listChanges);
    EXPECT_EQ (0, store.getCurrentPreset());
    // Slot 0 is selected but nothing is loaded yet: -1 until a tick calls updateLoadedPreset.
    EXPECT_EQ (-1, store.getLoadedPreset());

    // The first tick loads slot 0.
    EXPECT_TRUE (store.updateLoadedPreset());
    EXPECT_EQ (0, store.getLoadedPreset());
    EXPECT_EQ (juce::StringArray (kBlank), screen.shownNames);
    EXPECT_EQ (std::vector<int> { 0 }, screen.shownNumbers);
    // takePresetLoaded reports a finished load once and then clears, so the second call returns
    // false.
    EXPECT_TRUE (store.takePresetLoaded());
    EXPECT_FALSE (store.takePresetLoaded());
}

// Each slot gets a different file and only well-formed v5 and v4 headers give a name; a name of 20
// characters is kept whole while shorter ones are padded to 16. A foreign magic, a v4 magic with
// the v5 version, plain text, an empty file and a header cut after 20 bytes give none.
TEST_F (StoreTest, OnlyReadablePresetsHaveNames)
{
    presets().createDirectory();
    const std::string longName = "a name of twenty chr";
    const struct
    {
        int slot;
        Bytes file;
        juce::String expectedName;
    } cases[] = {
        { 1, version5Header ("short"), "short           " },
        { 2, version5Header (longName), longName },
        { 3, presetHeader (PresetReaderV4::kMagic, PresetReaderV4::kFormatVersion, PresetReaderV4::kIdCount, "legacy"), "legacy          " },
        { 4, presetHeader ("sonavor", 0x80000004u, 0x800000D6u, "wrong version"), "" },
        { 5, presetHeader (PresetReaderV4::kMagic, PresetWriterV5::kFormatVersion, PresetReaderV4::kIdCount, "mixed up"), "" },
        { 6, Bytes { 'n', 'o', 't', ' ', 'a', ' ', 'p', 'r', 'e', 's', 'e', 't' }, "" },
        { 7, Bytes {}, "" },
        { 8, cutAfter (version5Header ("cut short"), 20), "" },
    };
    for (const auto& c : cases)
        writeBytes (slotFile (c.slot), c.file);
    slotFile (9).createDirectory();
    // Neither may hang the scan: a FIFO without a writer, a device without end.
    ASSERT_EQ (0, ::mkfifo (slotFile (10).getFullPathName().toRawUTF8(), 0644));
    ASSERT_EQ (0, ::symlink ("/dev/zero", slotFile (11).getFullPathName().toRawUTF8()));
    const auto ownDefault = version5Header ("my default");
    // A readable default.lcp of the user's own, which initialise must keep.
    writeBytes (presets().getChildFile ("default.lcp"), ownDefault);

    store.initialise();

    for (const auto& c : cases)
        EXPECT_EQ (c.expectedName, store.getPresetNames()[(size_t) c.slot]) << "slot " << c.slot;
    EXPECT_TRUE (store.getPresetNames()[9].isEmpty()) << "a directory is no preset";
    EXPECT_TRUE (store.getPresetNames()[10].isEmpty()) << "a FIFO is no preset";
    EXPECT_TRUE (store.getPresetNames()[11].isEmpty()) << "a device is no preset";
    juce::String name;
    EXPECT_FALSE (store.loadPreset (slotFile (10), name));
    EXPECT_FALSE (store.loadPreset (slotFile (11), name));
    EXPECT_TRUE (store.getPresetNames()[0].isEmpty()) << "readable presets exist: no copy to slot 0";
    EXPECT_FALSE (slotFile (0).exists());
    EXPECT_EQ (ownDefault, readBytes (presets().getChildFile ("default.lcp"))) << "a readable default is kept";
    // Slots 1, 2 and 3 are the only readable presets.
    EXPECT_EQ (3, store.countUsedPresets());
}

// A three-byte default.lcp is not a preset, so initialise writes a new one with a blank name; slot
// 4 being readable keeps slot 0 empty.
TEST_F (StoreTest, UnreadableDefaultIsRewritten)
{
    presets().createDirectory();
    const auto defaultFile = presets().getChildFile ("default.lcp");
    writeBytes (defaultFile, Bytes { 1, 2, 3 });
    storeModulePreset (4, ModuleType::DCG, "four");

    store.initialise();

    juce::String name;
    EXPECT_TRUE (store.readPresetHeader (defaultFile, name));
    EXPECT_EQ (kBlank, name);
    EXPECT_FALSE (slotFile (0).exists());
    // padName gives the 16-character form the store lists.
    EXPECT_EQ (PresetStore::padName ("four"), store.getPresetNames()[4]);
}

// Requests outside the slots are clamped: 250 loads slot 199 and -3 loads slot 0, told apart by
// the module type each file puts into engine slot 0.
TEST_F (StoreTest, LoadPresetSlotLimitsTheSlot)
{
    storeModulePreset (0, ModuleType::DCG, "first");
    storeModulePreset (199, ModuleType::OUT, "last");
    store.initialise();

    const struct { int requested, loaded, type; } cases[] = { { 250, 199, ModuleType::OUT }, { -3, 0, ModuleType::DCG } };
    for (const auto& c : cases)
    {
        // Clearing engine slot 0 first means the type seen afterwards can only come from this
        // load.
        engine->resetSlot (0);
        ASSERT_TRUE (store.loadPresetSlot (c.requested)) << c.requested;
        EXPECT_EQ (c.type, engine->getType (0)) << c.requested;
        EXPECT_EQ (c.loaded, screen.shownNumbers.back()) << c.requested;
    }
}

// With presets in slots 0, 3 and 5 and slot 0 already loaded, a choice is loaded only on the next
// tick, and only the last choice made before it.
TEST_F (StoreTest, SelectionLoadsOnceAndOnlyTheLastChoice)
{
    for (int slot : { 0, 3, 5 })
        storeModulePreset (slot, ModuleType::DCG, "slot " + juce::String (slot));
    store.initialise();
    ASSERT_TRUE (store.updateLoadedPreset());
    const auto loads = screen.shownNumbers.size();

    store.setCurrentPreset (0.0f);
    EXPECT_FALSE (store.updateLoadedPreset()) << "the loaded slot is not loaded again";
    EXPECT_EQ (loads, screen.shownNumbers.size());

    store.setCurrentPreset (3.0f);
    // 5.7 selects slot 5, not 6.
    store.setCurrentPreset (5.7f);
    EXPECT_TRUE (store.updateLoadedPreset());
    // The loads after the snapshot are exactly one, of slot 5: slot 3, chosen in between, was
    // never loaded.
    EXPECT_EQ (std::vector<int> (1, 5), std::vector<int> (screen.shownNumbers.begin() + (long) loads, screen.shownNumbers.end()));
    EXPECT_EQ (PresetStore::padName ("slot 5"), screen.shownNames[screen.shownNames.size() - 1]);
    EXPECT_TRUE (store.takePresetLoaded());

    // A failed load counts as loaded and is not retried until the choice changes.
    store.setCurrentPreset (9.0f);
    // Slot 9 has no file: the tick still counts as a load and marks slot 9 loaded, but
    // takePresetLoaded stays false and the screen keeps showing 5.
    EXPECT_TRUE (store.updateLoadedPreset());
    EXPECT_EQ (9, store.getLoadedPreset());
    EXPECT_FALSE (store.takePresetLoaded());
    EXPECT_EQ (5, screen.shownNumbers.back());
    EXPECT_FALSE (store.updateLoadedPreset());

    // Out-of-range and non-numeric selections.
    store.setCurrentPreset (1000.0f);
    // 1000 clamps to 199, -4 to 0, and NaN also falls to 0.
    EXPECT_EQ (199, store.getCurrentPreset());
    store.setCurrentPreset (-4.0f);
    EXPECT_EQ (0, store.getCurrentPreset());
    store.setCurrentPreset (std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (0, store.getCurrentPreset());
}

// Saves a patch with two placed modules and one send into slot 3, then changes the engine in ways
// the load must undo: slot 2 cleared, a new module in slot 10 on cell (0, 0), a macro level and a
// switch set.
TEST_F (StoreTest, LoadReplacesThePatchAndPlacesTheModules)
{
    presets().createDirectory();
    engine->setType (2, ModuleType::DCG);
    engine->patch().place (2, 5, 1);
    engine->setType (7, ModuleType::OUT);
    engine->patch().place (7, 60, 0);
    // setSend (2, 0, 37, true, 0.5f) is read back after the load at index [2][0][37] of modTarget
    // and scalingModTarget.
    engine->patch().setSend (2, 0, 37, true, 0.5f);
    ASSERT_TRUE (store.savePreset (slotFile (3), "routed"));

    engine->resetSlot (2);
    engine->setType (10, ModuleType::OUT);
    engine->patch().place (10, 0, 0);
    engine->setMacroLevel (0, 0.5f);
    engine->patch().rotMinMax = 1;

    ASSERT_TRUE (store.loadPresetSlot (3));
    EXPECT_EQ (ModuleType::DCG, engine->getType (2));
    EXPECT_EQ (ModuleType::OUT, engine->getType (7));
    EXPECT_EQ (kNoModule, engine->getType (10));
    // The cell slot 10 took is empty again, and slot 10 has no module.
    EXPECT_EQ (-1, engine->patch().cell (0, 0));
    EXPECT_EQ (1, (int) engine->patch().modTarget[2][0][37]);
    EXPECT_FLOAT_EQ (0.5f, engine->patch().scalingModTarget[2][0][37]);
    EXPECT_EQ (0.0f, engine->getMacroLevel (0));

    // One tile per placed module in slot order, each view refreshed once, with slotsLoaded and
    // slotViewChanges counting every slot.
    EXPECT_EQ ((std::vector<RecordingScreen::Tile> { { 2, 5, 1 }, { 7, 60, 0 } }), screen.tiles);
    EXPECT_EQ (1, screen.gridClears);
    EXPECT_EQ (1, screen.presetStateResets);
    EXPECT_EQ (kNumSlots, screen.slotsLoaded);
    EXPECT_EQ (kNumSlots, screen.slotViewChanges);
    EXPECT_EQ (1, screen.routeRebuilds);
    EXPECT_EQ (1, screen.patchViewChanges);
    EXPECT_EQ (juce::StringArray ("routed          "), screen.shownNames);
    // A complete load clears the modified mark once.
    EXPECT_EQ (1, screen.modifiedClears);
    EXPECT_TRUE (store.takePresetLoaded());
}

// A v5 file whose body is a single type chunk: the switches, flash counter and macro level set
// beforehand must return to their reset values, flashEn at 1 and the rest at 0.
TEST_F (StoreTest, FileWithoutGlobalChunksLoadsWithTheResetSwitches)
{
    presets().createDirectory();
    auto file = version5Header ("no globals");
    const auto chunk = ByteWriter().i32 (16).i32 (45).i32 (0).i32 (ModuleType::DCG).bytes;  // "ugType__" only
    file.insert (file.end(), chunk.begin(), chunk.end());
    writeBytes (slotFile (2), file);
    auto& patch = engine->patch();
    patch.flashEn = 0;
    patch.rotMinMax = 1;
    patch.loadEn = 1;
    patch.rateEn = 1;
    patch.flashCounter[3] = 2;
    engine->setMacroLevel (7, -0.25f);

    ASSERT_TRUE (store.loadPresetSlot (2));
    EXPECT_EQ (1, (int) patch.flashEn);
    EXPECT_EQ (0, (int) patch.rotMinMax);
    EXPECT_EQ (0, (int) patch.loadEn);
    EXPECT_EQ (0, (int) patch.rateEn);
    EXPECT_EQ (0, (int) patch.flashCounter[3]);
    EXPECT_EQ (0.0f, engine->getMacroLevel (7));
    EXPECT_EQ (ModuleType::DCG, engine->getType (0));
    EXPECT_TRUE (screen.tiles.empty()) << "a module without a grid place gets no tile";
}

// A file cut inside its body loads what comes before the fault, shows it and says that
// it was read only in part; the running patch stays marked as changed. A file that is not
// a preset at all changes nothing on the screen but a message.
TEST_F (StoreTest, PartlyReadPresetSaysSo)
{
    storeModulePreset (4, ModuleType::DCG, "whole");
    auto bytes = readBytes (slotFile (4));
    bytes.resize (bytes.size() - 3);  // ends inside the last global chunk
    writeBytes (slotFile (4), bytes);
    CapturingLogger logger;

    // Returns false though the chunks before the cut were applied; wasPartlyRead tells this case
    // from a file that could not be read at all.
    EXPECT_FALSE (store.loadPresetSlot (4));
    EXPECT_TRUE (store.wasPartlyRead());
    EXPECT_EQ (ModuleType::DCG, engine->getType (0)) << "the chunks before the fault stay applied";
    EXPECT_EQ (juce::StringArray (PresetStore::padName ("whole")), screen.shownNames);
    EXPECT_GT (screen.slotsLoaded, 0) << "the views show what was read";
    EXPECT_EQ (juce::StringArray ("Preset #4 was read only in part: its file is damaged"), screen.messages);
    EXPECT_EQ (0, screen.modifiedClears);
    EXPECT_FALSE (store.takePresetLoaded());
    EXPECT_TRUE (logger.lines.joinIntoString ("\n").contains ("read only in part")) << logger.lines.joinIntoString ("\n");
    EXPECT_EQ (bytes, readBytes (slotFile (4))) << "the damaged file is left as it is";

    // Clears the first message so only the foreign file's message is compared.
    screen.messages.clear();
    writeBytes (slotFile (5), presetHeader ("sonavor", 0x80000004u, 0x800000D6u, "foreign"));
    EXPECT_FALSE (store.loadPresetSlot (5));
    // wasPartlyRead drops back to false for a load that fails at the header.
    EXPECT_FALSE (store.wasPartlyRead());
    // Still the one name from the partial load: the foreign file adds no name.
    EXPECT_EQ (1, screen.shownNames.size());
    EXPECT_EQ (juce::StringArray ("Preset #5 could not be read"), screen.messages);
    EXPECT_TRUE (logger.contains ("loadPreset: could not read header for file [" + slotFile (5).getFullPathName() + "]"));
}

// A preset file that cannot be read (empty, garbage, a newer format, cut inside the
// header) is never overwritten at start-up: it is moved aside under a name that says so,
// out of the preset list, logged and named on the screen at the first load; the default
// preset then takes slot 0 as for an empty store.
TEST_F (StoreTest, UnreadablePresetsAreMovedAsideNeverOverwritten)
{
    // Four kinds of unreadable slot 0 file; each case gets a fresh presets directory, store and
    // screen so one case's moved file and messages do not reach the next.
    const struct
    {
        const char* label;
        Bytes file;
    } cases[] = {
        { "empty", Bytes {} },
        { "garbage", Bytes { 'g', 'a', 'r', 'b', 'a', 'g', 'e', 0, 1, 2, 3 } },
        { "newer version", presetHeader ("sonavor", 0x80000006u, 0x800000D6u, "from the future") },
        { "cut in the header", cutAfter (version5Header ("cut short"), 13) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        presets().deleteRecursively();
        presets().createDirectory();
        writeBytes (slotFile (0), c.file);
        if (c.file.empty())
            ASSERT_TRUE (slotFile (0).create());   // writing no bytes removes the file
        RecordingScreen freshScreen;
        PresetStore freshStore (*engine, freshScreen, freshScreen, base.get());
        CapturingLogger logger;

        freshStore.initialise();
        // The slot's file name plus ".unreadable", which must hold exactly the bytes that were in
        // slot 0.
        const auto aside = presets().getChildFile ("000.lcp.unreadable");
        EXPECT_EQ (c.file, readBytes (aside));
        EXPECT_TRUE (logger.contains ("scanPresets: [" + slotFile (0).getFullPathName() + "] is no readable preset; kept as ["
                                      + aside.getFullPathName() + "]"))
            << logger.lines.joinIntoString ("\n");
        // Slot 0 is now a copy of default.lcp, as in an empty store.
        EXPECT_EQ (readBytes (presets().getChildFile ("default.lcp")), readBytes (slotFile (0)));
        EXPECT_EQ (1, freshStore.countUsedPresets()) << "the file set aside is not listed";

        // The first tick posts the message naming where the file was kept.
        ASSERT_TRUE (freshStore.updateLoadedPreset());
        EXPECT_TRUE (freshScreen.messages.contains ("Preset #0 could not be read; kept as 000.lcp.unreadable"))
            << freshScreen.messages.joinIntoString (" | ");
    }

    // A second unreadable file never replaces the first one set aside; an unreadable file
    // in another slot is set aside as well, so no later save into that free slot takes it.
    writeBytes (slotFile (0), Bytes { 'a', 'g', 'a', 'i', 'n' });
    writeBytes (slotFile (7), Bytes { 's', 'e', 'v', 'e', 'n' });
    // The file set aside by the last case, which the fixture's store must leave as it is.
    const auto firstAside = readBytes (presets().getChildFile ("000.lcp.unreadable"));
    store.initialise();
    EXPECT_EQ (firstAside, readBytes (presets().getChildFile ("000.lcp.unreadable")));
    // An aside name already taken gets a "-2" suffix.
    EXPECT_EQ ((Bytes { 'a', 'g', 'a', 'i', 'n' }), readBytes (presets().getChildFile ("000.lcp.unreadable-2")));
    EXPECT_EQ ((Bytes { 's', 'e', 'v', 'e', 'n' }), readBytes (presets().getChildFile ("007.lcp.unreadable")));
    EXPECT_FALSE (slotFile (7).exists());
    store.updateLoadedPreset();
    // With more than one file set aside, the message gives a count and the NNN pattern instead of
    // each name.
    EXPECT_TRUE (screen.messages.contains ("2 preset files could not be read; kept as NNN.lcp.unreadable"))
        << screen.messages.joinIntoString (" | ");
}

// Records whether another thread could take the running engine's lock while the body
// was read, and whether the body was read into the running engine.
class LockProbingLoader final : public PresetFileLoader
{
public:
    // Keeps a reference to the running engine, so loadFile can compare it with the engine it is
    // handed and probe its lock.
    explicit LockProbingLoader (Sonavor& runningEngine) : running (runningEngine) {}
    // The probe runs on a separate thread, joined at once, so it tests whether another thread
    // could take the lock at this moment of the load.
    void loadFile (Sonavor& engine, int, std::string_view, int, const std::string&) override
    {
        std::thread other ([&] {
            if (running.getEngineLock().tryEnter())
            {
                lockFree = true;
                running.getEngineLock().exit();
            }
        });
        other.join();
        intoRunningEngine = &engine == &running;
        ++calls;
    }
    Sonavor& running;
    int calls = 0;
    bool lockFree = false;
    // Starts true, so the check for false passes only if loadFile ran with an engine other than
    // the running one.
    bool intoRunningEngine = true;
};

// A load used to hold the engine lock while it read the body, so that the block
// function skipped its blocks; the body is now read into a spare engine beside the
// running one, which keeps its lock free and plays on, and the audio thread takes the
// new patch in between two blocks.
TEST_F (StoreTest, BodyIsReadBesideTheRunningEngine)
{
    // The store is given the probing loader, so the body's file loads go through it.
    LockProbingLoader loader (*engine);
    PresetStore probingStore (*engine, screen, screen, base.get(), loader);
    presets().createDirectory();
    auto file = version5Header ("sampler");
    // One chunk names a sample file, which gives the loader its single expected call.
    const auto chunks = ByteWriter()
                            .i32 (16).i32 (45).i32 (0).i32 (ModuleType::SAM)           // "ugType__"
                            .i32 (22).i32 (68).i32 (0).i32 (0).str ("x.wav")           // "sample__", layer 0
                            .bytes;
    file.insert (file.end(), chunks.begin(), chunks.end());
    writeBytes (slotFile (1), file);
    CapturingLogger logger;

    ASSERT_TRUE (probingStore.loadPresetSlot (1));
    EXPECT_EQ (1, loader.calls);
    EXPECT_TRUE (loader.lockFree);
    EXPECT_FALSE (loader.intoRunningEngine);
    EXPECT_EQ (ModuleType::SAM, engine->getType (0));
    EXPECT_TRUE (engine->getEngineLock().tryEnter()) << "released afterwards";
    engine->getEngineLock().exit();
    const auto path = slotFile (1).getFullPathName();
    EXPECT_TRUE (logger.contains ("loadPreset: read v5 header in file [" + path + "]"));
    EXPECT_TRUE (logger.contains ("loadPreset: preset name is [sampler]"));
    EXPECT_TRUE (logger.contains ("loadPreset: read v5 preset succesfully [" + path + "]"));
}

// Writing over slot 7 renames the file and the listed name, posts "Wrote preset #7" for 1000 ms,
// clears the modified mark once and keeps row 7 selected; listChanges is 2, one from initialise
// and one from the write.
TEST_F (StoreTest, WriteCurrentPresetNamesAndReports)
{
    storeModulePreset (7, ModuleType::DCG, "old name");
    store.initialise();
    store.setCurrentPreset (7.0f);

    ASSERT_TRUE (store.writeCurrentPreset ("edited"));
    juce::String name;
    ASSERT_TRUE (store.readPresetHeader (slotFile (7), name));
    EXPECT_EQ ("edited          ", name);
    EXPECT_EQ ("edited          ", store.getCurrentPresetName());
    EXPECT_EQ (juce::StringArray ("Wrote preset #7"), screen.messages);
    EXPECT_EQ (std::vector<int> { 1000 }, screen.messageDurations);
    EXPECT_EQ (1, screen.modifiedClears);
    EXPECT_EQ (2, screen.listChanges);
    EXPECT_EQ (7, screen.selectedRows.back());
}

// Slots 0 to 4 and 6 are used, so the first free slot is 5; the new preset is named "new5" after
// it and becomes the current one.
TEST_F (StoreTest, NewSlotTakesTheFirstFreeSlot)
{
    for (int slot : { 0, 1, 2, 3, 4, 6 })
        storeModulePreset (slot, ModuleType::DCG, "used");
    store.initialise();

    ASSERT_TRUE (store.writePresetToNewSlot());
    const juce::String expected = "new5            ";
    EXPECT_EQ (expected, store.getPresetNames()[5]);
    juce::String name;
    ASSERT_TRUE (store.readPresetHeader (slotFile (5), name));
    EXPECT_EQ (expected, name);
    EXPECT_EQ (juce::StringArray ("Wrote preset to slot #5"), screen.messages);
    EXPECT_EQ (5, store.getCurrentPreset());
    EXPECT_EQ (1, screen.modifiedClears);
    EXPECT_EQ (2, screen.listChanges);
}

// Copies slot 0's file into every other slot, so no slot is free; the write must then change no
// file, show the message and leave the current preset at 0.
TEST_F (StoreTest, NewSlotWithEveryNameUsedWritesNothing)
{
    storeModulePreset (0, ModuleType::DCG, "full");
    for (int slot = 1; slot < PresetStore::kNumPresets; ++slot)
        ASSERT_TRUE (slotFile (0).copyFileTo (slotFile (slot)));
    store.initialise();
    ASSERT_EQ (PresetStore::kNumPresets, store.countUsedPresets());
    const auto before = fileNamesIn (presets());
    const auto lastBefore = readBytes (slotFile (199));

    EXPECT_FALSE (store.writePresetToNewSlot());
    EXPECT_EQ (juce::StringArray ("There are no available preset slots anymore to change your changes."), screen.messages);
    EXPECT_EQ (before, fileNamesIn (presets()));
    EXPECT_EQ (lastBefore, readBytes (slotFile (199)));
    EXPECT_EQ (0, store.getCurrentPreset());
}

// With used slots 3, 10 and 150, stepping skips free slots, wraps past either end and works from a
// free slot too: from 0 backwards to 150, from 199 forwards to 3.
TEST_F (StoreTest, PreviousAndNextStepOverFreeSlotsAndWrap)
{
    for (int slot : { 3, 10, 150 })
        storeModulePreset (slot, ModuleType::DCG, "used");
    store.initialise();

    const struct { int from; bool next; int to; } cases[] = {
        { 10, true, 150 }, { 10, false, 3 }, { 150, true, 3 }, { 3, false, 150 }, { 0, false, 150 }, { 199, true, 3 },
    };
    for (const auto& c : cases)
    {
        store.setCurrentPreset ((float) c.from);
        c.next ? store.selectNextPreset() : store.selectPreviousPreset();
        EXPECT_EQ (c.to, store.getCurrentPreset()) << c.from << (c.next ? " next" : " previous");
        EXPECT_EQ (c.to, screen.selectedRows.back());
    }
}

// With no used slot, stepping leaves the current preset where it is and selects no row.
TEST_F (StoreTest, PreviousAndNextWithoutUsedSlotsStop)
{
    // Not scanned: every name is empty.
    ASSERT_EQ (0, store.countUsedPresets());
    store.setCurrentPreset (42.0f);
    store.selectNextPreset();
    EXPECT_EQ (42, store.getCurrentPreset());
    store.selectPreviousPreset();
    EXPECT_EQ (42, store.getCurrentPreset());
    EXPECT_TRUE (screen.selectedRows.empty());

    // The only used slot is the current one: a full turn comes back to it.
    storeModulePreset (42, ModuleType::DCG, "alone");
    // scanPresets alone refreshes the names, so slot 42 now counts as used.
    store.scanPresets();
    store.selectNextPreset();
    EXPECT_EQ (42, store.getCurrentPreset());
}
} // namespace sonavor::test
