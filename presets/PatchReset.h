// Empties the running patch before a preset is read into it.
#pragma once

namespace sonavor
{
class Sonavor;

// The patch as a preset load starts from: flashing on, the encoder-limit, load and rate
// switches off; grid, connections, send and receive flags cleared and their scalings back
// at 1.0; macro levels 0; every slot reset to empty; the routes of the old patch forgotten
// at the next rebuild (no fade-outs, no target resets). The delay and reverb switches keep
// their values. Message thread, on a patch no block renders (the spare engine of
// Sonavor::replacePatch) or with the engine held (Sonavor::editPatch).
void resetPatchForLoad (Sonavor& engine);
} // namespace sonavor
