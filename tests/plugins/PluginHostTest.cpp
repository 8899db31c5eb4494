// Loading a real plug-in by list row and by identifier, its programs and description,
// unloading, and loads that fail.
#include "PluginFixtures.h"

#include "engine/Sonavor.h"

namespace sonavor::test
{
namespace
{
    constexpr int kSlot = 3;

    class PluginHostTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite() { scanTestPlugins(); }

        void SetUp() override
        {
            engine.resetSlot (kSlot);
            engine.setType (kSlot, ModuleType::VST);
        }

        juce::String storedIdentifier() const
        {
            return juce::String (module.getTextParameter (kSlot, "vstFileOrId", 0).value_or ("?"));
        }
        double storedProgram() const { return engine.getParameter (kSlot, "vstProgramNum", 0).value_or (-99.0); }

        Sonavor engine { createModuleProcessorsWithPlugins };
        PluginModule& module = *pluginModuleOf (engine);
        RecordingHostListener listener;
        PluginHost host { module, &listener };
    };
} // namespace

TEST_F (PluginHostTest, LoadsTheChosenRowDescribesItAndUnloads)
{
    const int row = PluginFolder::rowOf (kFilterUri);
    ASSERT_GE (row, 0);
    ASSERT_TRUE (host.loadSelectedPlugin (kSlot, row));
    EXPECT_TRUE (host.hasInstance (kSlot));
    EXPECT_EQ (host.getPluginName (kSlot), "DC Offset Remover");
    const auto description = host.getDescriptionText (kSlot);
    EXPECT_TRUE (description.startsWith ("\tname: DC Offset Remover\n")) << description;
    EXPECT_TRUE (description.contains ("\tfile or id: " + kFilterUri + "\n"));
    EXPECT_TRUE (description.endsWith ("\t# output ch: 1\n"));
    EXPECT_TRUE (host.getProgramNames (kSlot).isEmpty());
    EXPECT_EQ (storedIdentifier(), kFilterUri);
    EXPECT_EQ (listener.changes, 1);
    EXPECT_TRUE (listener.messages.isEmpty());

    // No selection, or a row past the list: nothing happens.
    EXPECT_FALSE (host.loadSelectedPlugin (kSlot, -1));
    EXPECT_FALSE (host.loadSelectedPlugin (kSlot, VST::listToAddTo.getNumTypes()));
    EXPECT_TRUE (host.hasInstance (kSlot));
    EXPECT_TRUE (listener.messages.isEmpty());

    host.unloadPlugin (kSlot);
    EXPECT_FALSE (host.hasInstance (kSlot));
    EXPECT_TRUE (host.getDescriptionText (kSlot).isEmpty());
    EXPECT_TRUE (host.getPluginName (kSlot).isEmpty());
    EXPECT_EQ (storedIdentifier(), "");
    EXPECT_EQ (storedProgram(), -1.0);
}

TEST_F (PluginHostTest, ProgramsAreThePluginsPresets)
{
    ASSERT_TRUE (host.loadPluginByIdentifier (kSlot, kDetuneUri));
    const auto names = host.getProgramNames (kSlot);
    ASSERT_EQ (names.size(), 3);
    const int outOfTune = names.indexOf ("Out Of Tune");
    ASSERT_GE (outOfTune, 0);

    host.selectPluginProgram (kSlot, outOfTune);
    EXPECT_EQ (storedProgram(), outOfTune);
    auto* detune = module.record (kSlot).instance->getParameters()[0];
    EXPECT_EQ (detune->getName (32), "Detune");
    EXPECT_NEAR (detune->getValue(), 0.8f, 1e-5f);   // the preset's value

    // Programs the plug-in does not have change nothing.
    for (int program : { -1, 3, 1000 })
    {
        host.selectPluginProgram (kSlot, program);
        EXPECT_EQ (storedProgram(), outOfTune);
    }
    // The preset reader's restore goes through the stored parameter.
    const int other = (outOfTune + 1) % 3;
    engine.setParameter (kSlot, "vstProgramNum", 0, other);
    EXPECT_EQ (storedProgram(), other);
}

TEST_F (PluginHostTest, FailedLoadsLeaveTheSlotEmptyAndSayWhy)
{
    ASSERT_TRUE (host.loadPluginByIdentifier (kSlot, kFilterUri));
    // Not installed, or not a plug-in the scan found (a preset may name any file).
    const juce::StringArray identifiers { "urn:sonavor:not-installed", "/etc/passwd",
                                          juce::String (SONAVOR_LV2_DIR) + "/amp-swh.lv2" };
    for (const auto& identifier : identifiers)
    {
        SCOPED_TRACE (identifier);
        listener.messages.clear();
        EXPECT_FALSE (host.loadPluginByIdentifier (kSlot, identifier));
        EXPECT_FALSE (host.hasInstance (kSlot));   // the previous one is gone too
        ASSERT_EQ (listener.messages.size(), 1);
        EXPECT_TRUE (listener.messages[0].startsWith ("Error loading VST: ")) << listener.messages[0];
        EXPECT_EQ (listener.lastDurationMs, 1000);
        // Kept for the next save, with the program that follows it in a preset.
        EXPECT_EQ (storedIdentifier(), identifier);
        engine.setParameter (kSlot, "vstProgramNum", 0, 2.0);
        EXPECT_EQ (storedProgram(), 2.0);
        EXPECT_TRUE (host.getPluginName (kSlot).isEmpty());
    }

    // An empty identifier does nothing; an unload forgets the kept one.
    listener.messages.clear();
    EXPECT_FALSE (host.loadPluginByIdentifier (kSlot, ""));
    EXPECT_TRUE (listener.messages.isEmpty());
    host.unloadPlugin (kSlot);
    EXPECT_EQ (storedIdentifier(), "");

    // A listed plug-in that cannot be created (gone since the scan): the page's message,
    // and nothing kept.
    juce::PluginDescription gone;
    gone.name = "gone";
    gone.pluginFormatName = "LV2";
    gone.fileOrIdentifier = "urn:sonavor:gone-since-the-scan";
    VST::listToAddTo.addType (gone);
    ASSERT_TRUE (host.loadPluginByIdentifier (kSlot, kFilterUri));
    EXPECT_FALSE (host.loadSelectedPlugin (kSlot, PluginFolder::rowOf (gone.fileOrIdentifier)));
    EXPECT_FALSE (host.hasInstance (kSlot));
    ASSERT_EQ (listener.messages.size(), 1);
    EXPECT_TRUE (listener.messages[0].startsWith ("Failed to load VST: ")) << listener.messages[0];
    EXPECT_EQ (storedIdentifier(), "");
    VST::listToAddTo.removeType (gone);
}
} // namespace sonavor::test
