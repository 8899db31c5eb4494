// Module family: sampler and granular engine (SAM, GRA).
#include "engine/modules/ModuleRegistry.h"

namespace sonavor
{
void registerSamplerModules (ModuleProcessorSet&, const ModuleContext&)
{
}
} // namespace sonavor
