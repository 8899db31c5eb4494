// Module family: step sequencer, arpeggiator, quantizer and MIDI modules (STE, ARP, MTQ, MIDI).
#include "engine/modules/SequencerModules.h"

#include "engine/modules/ModuleRegistry.h"

namespace sonavor
{
void registerSequencerModules (ModuleProcessorSet& set, const ModuleContext& context)
{
    set[ModuleType::STE] = std::make_unique<StepSequencer> (context);
    set[ModuleType::ARP] = std::make_unique<Arpeggiator> (context);
    set[ModuleType::MTQ] = std::make_unique<MicrotonalQuantizer> (context);
    set[ModuleType::MIDI] = std::make_unique<MidiModule> (context);
}
} // namespace sonavor
