// Module family: simple delay, stereo delay, reverb and membrane (SDL, DLY, RVB, PMM).
#include "engine/modules/ModuleRegistry.h"

namespace sonavor
{
void registerDelayModules (ModuleProcessorSet&, const ModuleContext&)
{
}
} // namespace sonavor
