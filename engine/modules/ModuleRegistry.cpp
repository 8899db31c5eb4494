// The table of module processors, one per type, filled by the family sources.
#include "engine/modules/ModuleRegistry.h"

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
    for (int type = 0; type < kNumModuleTypes; ++type)
        if (set[(size_t) type] == nullptr)
            set[(size_t) type] = std::make_unique<SilentModule> (context, type);
    return set;
}
} // namespace sonavor
