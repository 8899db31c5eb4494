// A preset load switches the running engine over to a patch built beside it: what the
// engine holds afterwards, every record, object and patch field, is what a fresh engine
// holds that loaded the same preset, whatever patch ran before.
#include "StoreTestSupport.h"

#include "presets/PatchReset.h"

namespace sonavor::test
{
namespace
{
    // Two patches that put different types, parameters, routes, grid places and MIDI
    // channels into the same slots.
    void buildFirst (Sonavor& e)
    {
        e.setType (0, ModuleType::LFO);
        e.setParameter (0, "freq", 0, 3.5);
        e.setType (1, ModuleType::DLY);
        e.setParameter (1, "dyDelayFb", 0, 0.4);
        e.setType (2, ModuleType::STE);
        e.setParameter (2, "vel", 5, 0.75);
        e.setType (3, ModuleType::MIDI);
        e.setParameter (3, "mmCH", 4, 0.0);
        e.setType (4, ModuleType::OUT);
        for (int s = 0; s < 5; ++s)
            e.patch().place (s, s, 0);
        e.patch().setConnected (0, 4, true);
        e.patch().setSend (0, 0, catalog::targetsOfType (ModuleType::OUT)[0], true, 0.5f);
        e.patch().setReceive (4, catalog::targetsOfType (ModuleType::OUT)[0], true, 0.8f);
        e.patch().rotMinMax = 1;
    }

    void buildSecond (Sonavor& e)
    {
        e.setType (0, ModuleType::DCG);
        e.setParameter (0, "dcLevel", 0, -0.3);
        e.setType (1, ModuleType::RVB);
        e.setParameter (1, "rvReverbMix", 0, 0.2);
        e.setType (2, ModuleType::MIDI);
        e.setParameter (2, "mmCH", 9, 0.0);
        e.setType (3, ModuleType::STE);
        e.setParameter (3, "vel", 7, 0.125);
        e.setType (6, ModuleType::OUT);
        for (int s : { 0, 1, 2, 3, 6 })
            e.patch().place (s, 10 - s, 1);
        e.patch().setConnected (1, 6, true);
        e.patch().setSend (1, 1, catalog::targetsOfType (ModuleType::OUT)[1], true, 0.25f);
        e.patch().setReceive (6, catalog::targetsOfType (ModuleType::OUT)[1], true, 1.0f);
    }

    juce::MemoryBlock imageOf (PresetStore& store)
    {
        juce::MemoryOutputStream image;
        EXPECT_TRUE (store.encodePatch (PresetStore::padName ("image"), image));
        return image.getMemoryBlock();
    }

    // The image of the patch a fresh engine holds after loading the slot.
    juce::MemoryBlock freshLoad (const juce::File& base, int slot)
    {
        Sonavor engine;
        RecordingScreen screen;
        PresetStore store (engine, screen, screen, base);
        store.scanPresets();
        EXPECT_TRUE (store.loadPresetSlot (slot));
        return imageOf (store);
    }
} // namespace

TEST_F (StoreTest, SwitchedPatchEqualsAFreshLoadOfThePreset)
{
    presets().createDirectory();
    for (auto [slot, build] : { std::pair { 1, &buildFirst }, std::pair { 2, &buildSecond } })
    {
        resetPatchForLoad (*engine);
        build (*engine);
        ASSERT_TRUE (store.savePreset (slotFile (slot), PresetStore::padName ("switch")));
    }
    resetPatchForLoad (*engine);
    store.scanPresets();
    const auto first = freshLoad (base.get(), 1), second = freshLoad (base.get(), 2);
    ASSERT_NE (first, second);

    // There and back twice: each switch leaves what a fresh load leaves.
    for (int round = 0; round < 2; ++round)
    {
        ASSERT_TRUE (store.loadPresetSlot (1));
        EXPECT_EQ (imageOf (store), first) << "round " << round;
        ASSERT_TRUE (store.loadPresetSlot (2));
        EXPECT_EQ (imageOf (store), second) << "round " << round;
    }
    EXPECT_EQ (engine->getSkippedBlocks(), 0);
}
} // namespace sonavor::test
