// Module family: comb, waveshaper, state-variable filter and bitcrusher (COM, WS, SVF, BCR).
#include "engine/modules/ModuleRegistry.h"

namespace sonavor
{
void registerFilterModules (ModuleProcessorSet&, const ModuleContext&)
{
}
} // namespace sonavor
