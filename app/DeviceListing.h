// The "showlist" listing: the MIDI inputs and every audio device of every device type
// with its sample rates and buffer sizes, on standard output.
#pragma once

#include "devices/MidiPortBackend.h"

#include <cstdio>

namespace sonavor
{
// Creates each device to ask it for its rates and sizes and never opens one. A device that
// cannot be created is logged and skipped. Message thread, with the framework initialised.
void printDeviceList (std::FILE* out, MidiPortBackend& midi);
} // namespace sonavor
