// Runs one store operation in a process of its own, so that tests can run it with a
// write-failure library preloaded. Exit status 0 when the operation reported success,
// 1 when it reported failure, 2 on a usage error.
//
//   store_probe reset BASE          arm and perform a factory reset of BASE/presets
//   store_probe save BASE SLOT      save a one-module patch into the slot's file
//   store_probe settings BASE       write the settings file below BASE
#include "engine/Sonavor.h"
#include "presets/PresetStore.h"
#include "presets/PresetStoreListeners.h"
#include "presets/SettingsFile.h"

#include <juce_core/juce_core.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace
{
    using namespace sonavor;

    class SilentScreen final : public PresetStoreScreen, public PresetStoreOwner
    {
    public:
        void presetListChanged() override {}
        void selectPresetRow (int) override {}
        void showPresetName (const juce::String&) override {}
        void showPresetNumber (int) override {}
        void showMessage (const juce::String& text, int) override { std::printf ("%s\n", text.toRawUTF8()); }
        void clearGridView() override {}
        void placeModuleTile (int, int, int) override {}
        void slotViewChanged (int) override {}
        void patchViewChanged() override {}
        void resetPresetState() override {}
        void slotLoaded (int) override {}
        void routesLoaded() override {}
        void clearPresetModified() override {}
    };

    int run (int argc, char** argv)
    {
        if (argc < 3)
            return 2;
        const juce::File base (juce::String::fromUTF8 (argv[2]));
        const char* command = argv[1];
        if (std::strcmp (command, "settings") == 0)
            return SettingsFile (base, nullptr, nullptr).saveSettings() ? 0 : 1;

        auto engine = std::make_unique<Sonavor>();
        SilentScreen screen;
        PresetStore store (*engine, screen, screen, base);
        store.initialise();
        if (std::strcmp (command, "reset") == 0)
        {
            store.factoryReset();
            return store.factoryReset() == PresetStore::FactoryResetStep::done ? 0 : 1;
        }
        if (std::strcmp (command, "save") == 0 && argc == 4)
        {
            const int slot = std::atoi (argv[3]);
            if (slot < 0 || slot >= store.getNumPresets())
                return 2;
            engine->setType (1, ModuleType::OUT);
            return store.savePreset (store.getPresetFiles()[(size_t) slot], PresetStore::padName ("replacement")) ? 0 : 1;
        }
        return 2;
    }
} // namespace

int main (int argc, char** argv)
{
    return run (argc, argv);
}
