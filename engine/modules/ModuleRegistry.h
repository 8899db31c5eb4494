// Builds one processor per module type; each family registers its own types.
#pragma once

#include "engine/ModuleProcessor.h"

#include <array>
#include <memory>

namespace sonavor
{
using ModuleProcessorSet = std::array<std::unique_ptr<ModuleProcessor>, kNumModuleTypes>;

// One registration function per family source; each fills the entries of its types.
void registerSourceModules (ModuleProcessorSet&, const ModuleContext&);     // NOI, LFO, WTO, DCG, MAC
void registerFilterModules (ModuleProcessorSet&, const ModuleContext&);     // COM, WS, SVF, BCR
void registerLevelModules (ModuleProcessorSet&, const ModuleContext&);      // OUT, INP, ENV, EFL, SWI, VCA
void registerSamplerModules (ModuleProcessorSet&, const ModuleContext&);    // SAM, GRA
void registerDelayModules (ModuleProcessorSet&, const ModuleContext&);      // SDL, DLY, RVB, PMM
void registerSequencerModules (ModuleProcessorSet&, const ModuleContext&);  // STE, ARP, MTQ, MIDI
void registerBusModule (ModuleProcessorSet&, const ModuleContext&);         // BUS

// Every type gets a processor; a type whose family has not registered it yet produces
// silence and ignores its targets.
ModuleProcessorSet createModuleProcessors (const ModuleContext&);
} // namespace sonavor
