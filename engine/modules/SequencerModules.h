// Module family: step sequencer, arpeggiator, quantizer and MIDI modules (STE, ARP, MTQ, MIDI).
#pragma once

#include "engine/modules/Arpeggiator.h"
#include "engine/modules/MicrotonalQuantizer.h"
#include "engine/modules/MidiModule.h"
#include "engine/modules/StepSequencer.h"
