// The patch reset that precedes every preset load.
#include "presets/PatchReset.h"

#include "engine/Sonavor.h"

namespace sonavor
{
void resetPatchForLoad (Sonavor& engine)
{
    auto& patch = engine.patch();
    patch.flashEn = 1;
    patch.rotMinMax = 0;
    patch.loadEn = 0;
    patch.rateEn = 0;

    // clearCell takes the column first; the loops walk rows outermost and between them cover every
    // cell of the kGridRows by kGridColumns grid.
    for (int row = 0; row < kGridRows; ++row)
        for (int column = 0; column < kGridColumns; ++column)
            patch.clearCell (column, row);

    // The routing fields are counted once, when all are written.
    for (int s = 0; s < kNumSlots; ++s)
    {
        for (auto& connected : patch.ovrr[s])
            connected.setUncounted (0);
        for (int t = 0; t < kNumTargets; ++t)
        {
            patch.modParam[s][t].setUncounted (0);
            patch.scalingModParam[s][t].setUncounted (1.0f);
        }
        for (int m = 0; m < kMaxOutputs; ++m)
            for (int t = 0; t < kNumTargets; ++t)
            {
                patch.modTarget[s][m][t].setUncounted (0);
                patch.scalingModTarget[s][m][t].setUncounted (1.0f);
            }
        patch.modBrightness[s] = 0;
        // Each slot is reset in the same pass, only after its connection, target, parameter and
        // scaling fields have been cleared.
        engine.resetSlot (s);
    }
    // One advance covers all the uncounted writes above, so it must come after the loop, and
    // recomputeActive then runs on the fully cleared fields.
    RoutingRevision::advance();
    patch.recomputeActive();

    for (int macro = 0; macro < kNumMacros; ++macro)
        engine.setMacroLevel (macro, 0.0f);
    engine.requestRoutesReset();
}
} // namespace sonavor
