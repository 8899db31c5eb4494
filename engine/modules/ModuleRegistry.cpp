// The table of module processors, one per type, filled by the family sources.
#include "engine/modules/ModuleRegistry.h"

#include <array>
#include <cmath>
#include <string>
#include <utility>

namespace sonavor
{
namespace
{
    // Stand-in for a type no family provides: silent, no parameters.
    class SilentModule final : public ModuleProcessor
    {
    public:
        SilentModule (const ModuleContext& c, int typeId) noexcept : ModuleProcessor (c), typeId (typeId) {}
        int type() const noexcept override { return typeId; }
        void resetSlot (int) override {}
        void applyTarget (int, int, bool, float) noexcept override {}
        void process (SlotIo&) noexcept override {}

    private:
        int typeId;
    };

    // Stand-in of the plug-in type where no plug-in host is built in (the offline tools
    // and engine tests): silent, but it keeps the plug-in reference and program a preset
    // names, as the host does for a plug-in that is not installed, so that reading and
    // writing a preset or its JSON form keeps them. Message thread.
    class PluginReferenceModule final : public ModuleProcessor
    {
    public:
        explicit PluginReferenceModule (const ModuleContext& c) noexcept : ModuleProcessor (c) { programs.fill (-1); }
        int type() const noexcept override { return ModuleType::VST; }
        void exchangePatchState (ModuleProcessor& other) noexcept override
        {
            auto& spare = static_cast<PluginReferenceModule&> (other);
            std::swap (fileOrIdentifier, spare.fileOrIdentifier);
            std::swap (programs, spare.programs);
        }
        void resetSlot (int slot) override
        {
            fileOrIdentifier[(size_t) slot].clear();
            programs[(size_t) slot] = -1;
        }
        void applyTarget (int, int, bool, float) noexcept override {}
        void process (SlotIo&) noexcept override {}

        bool setParameter (int slot, std::string_view id, int, double value) override
        {
            if (! isSlot (slot) || id != "vstProgramNum")
                return false;
            programs[(size_t) slot] = std::isfinite (value) && std::abs (value) < 1.0e9 ? (int) value : -1;
            return true;
        }
        std::optional<double> getParameter (int slot, std::string_view id, int) const override
        {
            if (! isSlot (slot) || id != "vstProgramNum")
                return {};
            return (double) programs[(size_t) slot];
        }
        bool setTextParameter (int slot, std::string_view id, int, const std::string& value) override
        {
            if (! isSlot (slot) || id != "vstFileOrId")
                return false;
            fileOrIdentifier[(size_t) slot] = value;
            return true;
        }
        std::optional<std::string> getTextParameter (int slot, std::string_view id, int) const override
        {
            if (! isSlot (slot) || id != "vstFileOrId")
                return {};
            return fileOrIdentifier[(size_t) slot];
        }

    private:
        std::array<std::string, kNumSlots> fileOrIdentifier;
        std::array<int, kNumSlots> programs {};
    };
} // namespace

ModuleProcessorSet createModuleProcessors (const ModuleContext& context)
{
    ModuleProcessorSet set;
    registerSourceModules (set, context);
    registerFilterModules (set, context);
    registerLevelModules (set, context);
    registerSamplerModules (set, context);
    registerDelayModules (set, context);
    registerSequencerModules (set, context);
    registerBusModule (set, context);
    if (set[(size_t) ModuleType::VST] == nullptr)
        set[(size_t) ModuleType::VST] = std::make_unique<PluginReferenceModule> (context);
    for (int type = 0; type < kNumModuleTypes; ++type)
        if (set[(size_t) type] == nullptr)
            set[(size_t) type] = std::make_unique<SilentModule> (context, type);
    return set;
}
} // namespace sonavor
