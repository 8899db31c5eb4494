// The plug-in chunks of the preset format: a loaded plug-in and its program survive a
// write and a read; a preset naming a plug-in that is not here loads the rest and keeps the
// reference; hostile chunks change nothing they should not.
#include "PluginFixtures.h"

#include "engine/Sonavor.h"
#include "plugins/PluginFileLoader.h"
#include "presets/PatchReset.h"
#include "presets/PresetTestSupport.h"

namespace sonavor::test
{
namespace
{
    // Slot 7 (kDcgSlot + 1) is never given the VST type in these presets.
    constexpr int kVstSlot = 5, kDcgSlot = 6;

    // An engine with the plug-in module, its host and the preset hook that loads plug-ins.
    struct PluginEngine
    {
        // Holds the engine lock over both the patch reset and the read, so no block runs on a
        // half-loaded patch. The body starts at the stream position reached by the header, and a
        // failed header skips the body.
        bool read (const Bytes& file)
        {
            const juce::ScopedLock held (engine.getEngineLock());
            resetPatchForLoad (engine);
            // With false, the stream reads `file` in place, so `file` must outlive `stream`.
            juce::MemoryInputStream stream (file.data(), file.size(), false);
            PresetReaderV5 reader (loader);
            juce::String name;
            return reader.readHeader (stream, name) && reader.readBody (engine, stream, stream.getPosition());
        }

        juce::String identifier (int slot) const
        {
            // The "?" and -99 fallbacks tell a missing parameter apart from a stored empty
            // identifier or a -1 program.
            return juce::String (module.getTextParameter (slot, "vstFileOrId", 0).value_or ("?"));
        }
        double program (int slot) const { return engine.getParameter (slot, "vstProgramNum", 0).value_or (-99.0); }

        // Members initialise in declaration order: module from engine, host from module and
        // listener, loader from host. Reordering them would pass unbuilt objects.
        Sonavor engine { createModuleProcessorsWithPlugins };
        PluginModule& module = *pluginModuleOf (engine);
        RecordingHostListener listener;
        PluginHost host { module, &listener };
        PluginFileLoader loader { host, pathRecordingLoader() };
    };

    // Slot 5 a VST slot with the given plug-in chunks, slot 6 a DC source at 0.25.
    Bytes presetWithPluginChunks (const std::function<void (ChunkFile&)>& pluginChunks)
    {
        // The VST type chunk comes before the plug-in chunks, so they follow their slot's type.
        // The DC slot shows whether the rest of the preset still loads.
        ChunkFile file;
        file.ints (ChunkId::ugType, kVstSlot, { ModuleType::VST });
        pluginChunks (file);
        file.ints (ChunkId::ugType, kDcgSlot, { ModuleType::DCG });
        file.real (ChunkId::dcLevel, kDcgSlot, {}, 0.25);
        return file.bytes();
    }

    class PluginPresetTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite() { scanTestPlugins(); }
    };
} // namespace

TEST_F (PluginPresetTest, PluginAndProgramRoundTrip)
{
    PluginEngine first;
    first.engine.setType (kVstSlot, ModuleType::VST);
    ASSERT_TRUE (first.host.loadPluginByIdentifier (kVstSlot, kDetuneUri));
    first.host.selectPluginProgram (kVstSlot, 2);
    first.engine.setType (kDcgSlot, ModuleType::DCG);
    first.engine.setParameter (kDcgSlot, "dcLevel", 0, 0.25);
    // The program is selected before writing, so the image carries both the identifier and program
    // 2.
    const auto image = writePreset (first.engine);

    PluginEngine second;
    ASSERT_TRUE (second.read (image));
    EXPECT_TRUE (second.host.hasInstance (kVstSlot));
    EXPECT_EQ (second.identifier (kVstSlot), kDetuneUri);
    EXPECT_EQ (second.program (kVstSlot), 2.0);
    EXPECT_TRUE (second.listener.messages.isEmpty());
    // A second write must give the identical bytes, so the read restores everything the write
    // stores.
    EXPECT_EQ (writePreset (second.engine), image);

    // Without an instance the slot stores neither chunk.
    second.host.unloadPlugin (kVstSlot);
    // The identifier reads back empty, not as "?", because reading a preset without the chunks
    // leaves the parameter empty.
    PluginEngine third;
    ASSERT_TRUE (third.read (writePreset (second.engine)));
    EXPECT_EQ (third.engine.getType (kVstSlot), ModuleType::VST);
    EXPECT_FALSE (third.host.hasInstance (kVstSlot));
    EXPECT_EQ (third.identifier (kVstSlot), "");
}

TEST_F (PluginPresetTest, MissingPluginLoadsTheRestShowsWhyAndKeepsTheReference)
{
    const auto file = presetWithPluginChunks ([] (ChunkFile& f) {
        f.text (ChunkId::vstFileOrId, kVstSlot, {}, "urn:sonavor:from-another-unit");
        f.ints (ChunkId::vstProgramNum, kVstSlot, { 3 });
    });
    PluginEngine p;
    ASSERT_TRUE (p.read (file));
    // The DC level arrives even though the plug-in could not load.
    EXPECT_EQ (p.engine.getParameter (kDcgSlot, "dcLevel", 0).value_or (0.0), 0.25);
    EXPECT_FALSE (p.host.hasInstance (kVstSlot));
    ASSERT_EQ (p.listener.messages.size(), 1);
    EXPECT_TRUE (p.listener.messages[0].startsWith ("Error loading VST: "));

    // Saving again keeps what the preset named, so the plug-in comes back where it exists.
    PluginEngine again;
    // Both the reference and program 3 survive a save from an engine that never had the plug-in.
    ASSERT_TRUE (again.read (writePreset (p.engine)));
    EXPECT_EQ (again.identifier (kVstSlot), "urn:sonavor:from-another-unit");
    EXPECT_EQ (again.program (kVstSlot), 3.0);
}

TEST_F (PluginPresetTest, HostileChunksLoadNothingUnlistedAndNoBadProgram)
{
    struct Case
    {
        const char* what;
        std::function<void (ChunkFile&)> chunks;
        // `messages` is how many messages the host showed, and `program` is the stored program
        // after reading.
        bool loads;                    // the listed plug-in ends up loaded
        int messages;
        double program;
    };
    // An identifier of non-text bytes that cannot match any scanned plug-in.
    const std::string garbage = std::string ("\xff\xfe\x01 plug") + std::string (300, '\x7f');
    const Case cases[] = {
        { "bytes that are no identifier", [&] (ChunkFile& f) { f.text (ChunkId::vstFileOrId, kVstSlot, {}, garbage); },
          false, 1, -1.0 },
        { "a path to a file that is no scanned plug-in",
          [] (ChunkFile& f) { f.text (ChunkId::vstFileOrId, kVstSlot, {}, "../../../../etc/passwd"); }, false, 1, -1.0 },
        { "programs the plug-in does not have",
          [] (ChunkFile& f) {
              f.text (ChunkId::vstFileOrId, kVstSlot, {}, kDetuneUri.toStdString());
              // Both ends of the int32 range lie outside Detune's three programs, so the program
              // stays 0.
              f.ints (ChunkId::vstProgramNum, kVstSlot, { std::numeric_limits<std::int32_t>::max() });
              f.ints (ChunkId::vstProgramNum, kVstSlot, { std::numeric_limits<std::int32_t>::min() });
          },
          true, 0, 0.0 },
        { "the program before the plug-in",
          [] (ChunkFile& f) {
              // A program read before the slot has a plug-in is not kept, so the later load leaves
              // 0.
              f.ints (ChunkId::vstProgramNum, kVstSlot, { 2 });
              f.text (ChunkId::vstFileOrId, kVstSlot, {}, kDetuneUri.toStdString());
          },
          true, 0, 0.0 },
        { "a plug-in named for a slot of another type",
          [] (ChunkFile& f) { f.text (ChunkId::vstFileOrId, kDcgSlot + 1, {}, kDetuneUri.toStdString()); }, false, 0,
          -1.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        PluginEngine p;
        // The return value is not checked, since only the resulting state matters for these cases.
        p.read (presetWithPluginChunks (c.chunks));
        EXPECT_EQ (p.host.hasInstance (kVstSlot), c.loads);
        EXPECT_EQ (p.listener.messages.size(), c.messages);
        EXPECT_EQ (p.program (kVstSlot), c.program);
        // Slot 7 must never get an instance, whatever the chunks name.
        EXPECT_FALSE (p.host.hasInstance (kDcgSlot + 1));
    }
}
} // namespace sonavor::test
