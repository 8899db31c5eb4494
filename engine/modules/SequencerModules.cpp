// Module family: step sequencer, arpeggiator, quantizer and MIDI modules (STE, ARP, MTQ, MIDI).
#include "engine/modules/ModuleRegistry.h"

namespace sonavor
{
void registerSequencerModules (ModuleProcessorSet&, const ModuleContext&)
{
}
} // namespace sonavor
