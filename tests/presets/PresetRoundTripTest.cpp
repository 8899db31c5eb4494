// Round trip of a patch holding every module type: written, read back, written again.
#include "PresetTestSupport.h"

#include "presets/PatchReset.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>

namespace sonavor::test
{
namespace
{
    // A value of the parameter's editor range away from the usual defaults, different per
    // index; parameters without an editor control get small values of their kind.
    double nonDefaultValue (const StoredParameter& p, int index)
    {
        const double fraction = 0.3 + 0.01 * (index % 40);
        const bool ranged = p.editorLabel != nullptr && p.editorMax > p.editorMin;
        switch (p.kind)
        {
            case ValueKind::flag:
                return (p.count1 * p.count2 == 1 || index % 3 == 1) ? 1.0 : 0.0;
            case ValueKind::intValue:
                return ranged ? std::floor (p.editorMin + (p.editorMax - p.editorMin) * fraction) : 1.0;
            default:
                return ranged ? p.editorMin + (p.editorMax - p.editorMin) * fraction : 0.37;
        }
    }

    // Sets every stored parameter of the slot's type; returns false when the type's
    // processor answers none of them (its family has not landed).
    bool fillModule (Sonavor& engine, int slot)
    {
        const int type = engine.getType (slot);
        auto& processor = engine.processor (type);
        bool answered = false;
        for (const auto& p : catalog::storedParameters (type))
            for (int i = 0; i < p.count1 * p.count2; ++i)
            {
                if (p.kind == ValueKind::text)
                {
                    const auto path = "/media/" + std::string (p.id) + std::to_string (i) + ".wav";
                    answered |= processor.setTextParameter (slot, p.id, i, path);
                }
                else
                {
                    answered |= engine.setParameter (slot, p.id, i, nonDefaultValue (p, i));
                }
            }
        return answered || catalog::storedParameters (type).empty();
    }

    void buildFullPatch (Sonavor& engine)
    {
        auto& patch = engine.patch();
        std::vector<std::string> missing;
        for (int type = 0; type < kNumModuleTypes; ++type)
        {
            const int slot = 2 * type + 1;   // every other slot, so empty slots sit between
            engine.setType (slot, type);
            if (! fillModule (engine, slot))
                missing.push_back (catalog::moduleShortName (type));
            patch.place (slot, slot % 64, slot % 2);
            patch.isLeader[slot] = (std::uint8_t) (type % 2);
            patch.follow[slot][(type * 5) % 64] = 0;
            patch.depth[slot][(type * 3) % 64] = 0.25f + (float) type;
            patch.modBrightness[slot] = (std::uint8_t) (type % 3 == 0);
            patch.soloMode[slot] = (std::uint8_t) (type % 2 == 0);
            patch.wantMidiNote[slot] = (std::uint8_t) (type % 5 == 0);
        }
        if (! missing.empty())
            std::cout << "[ note     ] types answering no parameter yet: " << juce::StringArray ([&] {
                juce::StringArray a;
                for (const auto& m : missing)
                    a.add (m);
                return a;
            }()).joinIntoString (" ") << "\n";

        // Routes: DCG (slot 17) to OUT "In1" and "In9"; LFO (slot 9) outputs to the SVF (slot 5).
        const int dcg = 2 * ModuleType::DCG + 1, out = 2 * ModuleType::OUT + 1;
        const int lfo = 2 * ModuleType::LFO + 1, svf = 2 * ModuleType::SVF + 1;
        patch.setConnected (dcg, out, true);
        patch.setConnected (lfo, svf, true);
        patch.setSend (dcg, 0, 37, true, 0.5f);
        patch.setSend (dcg, 0, 161, true, -1.5f);
        patch.setReceive (out, 37, true, 0.25f);
        patch.setSend (lfo, 7, 7, true, 2.0f);
        patch.setReceive (svf, 7, true, 0.75f);
        patch.setSend (lfo, 23, 195, true, 3.0f);  // a flag for a type other than the destination's
        patch.setReceive (svf, 100, true, 0.1f);    // scaling stored, target owned by SAM

        patch.flashEn = 0;
        patch.globalDelayEn = 1;
        patch.globalReverbEn = 1;
        patch.rotMinMax = 1;
        patch.loadEn = 1;
        patch.rateEn = 0;
    }
} // namespace

TEST (PresetRoundTrip, EveryModuleTypeWritesBackByteForByte)
{
    auto source = makeEngine();
    buildFullPatch (*source);
    const auto first = writePreset (*source, "full round trip name");

    auto fresh = makeEngine();
    const auto read = readPreset (*fresh, first);
    ASSERT_TRUE (read.header);
    ASSERT_TRUE (read.body);
    EXPECT_EQ (juce::String ("full round trip name"), read.name);
    const auto second = writePreset (*fresh, read.name);
    ASSERT_EQ (first.size(), second.size());
    EXPECT_TRUE (first == second);

    // An engine that held another patch, reset as a load does, reads to the same bytes.
    auto reused = makeEngine();
    reused->setType (0, ModuleType::DCG);
    reused->setType (2, ModuleType::OUT);
    reused->patch().setConnected (0, 2, true);
    reused->patch().setSend (0, 0, 37, true, 0.9f);
    reused->patch().place (0, 100, 100);
    resetPatchForLoad (*reused);
    ASSERT_TRUE (readPreset (*reused, first).body);
    EXPECT_TRUE (first == writePreset (*reused, read.name));

    // The patch is not trivially the default one.
    auto plain = makeEngine();
    for (int type = 0; type < kNumModuleTypes; ++type)
        plain->setType (2 * type + 1, type);
    EXPECT_FALSE (first == writePreset (*plain, read.name));
    EXPECT_EQ (1, fresh->patch().active[2 * ModuleType::OUT + 1].get());
    EXPECT_EQ (2 * ModuleType::VCA + 1, fresh->patch().cell ((2 * ModuleType::VCA + 1) % 64, 1));
}

TEST (PresetRoundTrip, ResetForLoadEmptiesThePatch)
{
    auto engine = makeEngine();
    buildFullPatch (*engine);
    engine->setMacroLevel (3, 0.5f);
    resetPatchForLoad (*engine);

    auto fresh = makeEngine();
    fresh->patch().globalDelayEn = 1;  // kept by the reset, as the settings own it too
    fresh->patch().globalReverbEn = 1;
    EXPECT_TRUE (writePreset (*fresh) == writePreset (*engine));
    EXPECT_EQ (0.0f, engine->getMacroLevel (3));
    for (int s = 0; s < kNumSlots; ++s)
    {
        EXPECT_EQ (0, engine->patch().active[s].get());
        EXPECT_EQ (-1, engine->patch().gridColumn (s));
    }
}
} // namespace sonavor::test
