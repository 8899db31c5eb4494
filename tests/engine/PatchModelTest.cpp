// Patch model invariants: symmetric connections with derived activity, one grid cell
// per slot, and slot resets that keep the routing flags.
#include "EngineHarness.h"

#include "engine/PatchModel.h"
#include "engine/Routes.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace sonavor::test
{
TEST (PatchModelConnections, ToggleIsSymmetricAndDerivesActivity)
{
    auto patch = std::make_unique<PatchModel>();
    // One toggle sets both directions and marks both ends active.
    patch->toggleConnection (3, 9);
    EXPECT_TRUE (patch->isConnected (3, 9));
    EXPECT_TRUE (patch->isConnected (9, 3));
    EXPECT_EQ (patch->active[3], 1);
    EXPECT_EQ (patch->active[9], 1);
    EXPECT_EQ (patch->active[4], 0);

    // Slot 3 gets a second connection, so removing 3–9 leaves 3 active and 9 inactive.
    patch->toggleConnection (3, 12);
    patch->toggleConnection (3, 9);
    EXPECT_FALSE (patch->isConnected (9, 3));
    EXPECT_EQ (patch->active[9], 0) << "last connection gone";
    EXPECT_EQ (patch->active[3], 1) << "still connected to 12";

    // Pairs with -1 or 64 are ignored like the self-connection, so slot 5 stays inactive.
    patch->toggleConnection (5, 5);   // self-connections are never made
    patch->toggleConnection (-1, 5);
    patch->toggleConnection (5, 64);
    EXPECT_EQ (patch->active[5], 0);
}

TEST (PatchModelGrid, EverySlotHoldsAtMostOneCell)
{
    auto patch = std::make_unique<PatchModel>();
    patch->place (7, 10, 1);
    EXPECT_EQ (patch->cell (10, 1), 7);
    EXPECT_EQ (patch->gridColumn (7), 10);
    EXPECT_EQ (patch->gridRow (7), 1);

    patch->place (7, 11, 0);   // moving leaves the old cell empty
    EXPECT_EQ (patch->cell (10, 1), -1);
    EXPECT_EQ (patch->cell (11, 0), 7);

    patch->place (8, 11, 0);   // taking an occupied cell unplaces its slot
    EXPECT_EQ (patch->cell (11, 0), 8);
    EXPECT_EQ (patch->gridColumn (7), -1);

    // Column 128 and row -1 fall outside the grid, so slot 8 keeps cell (11, 0).
    patch->place (8, 128, 0);  // outside the grid: ignored
    patch->place (8, 0, -1);
    EXPECT_EQ (patch->cell (11, 0), 8);
    EXPECT_EQ (patch->cell (128, 0), -1);

    // Clearing a cell also unplaces the slot that was in it.
    patch->clearCell (11, 0);
    EXPECT_EQ (patch->gridColumn (8), -1);
}

TEST (PatchModelReset, SlotResetRestoresFieldsButKeepsRouting)
{
    Sonavor engine;
    auto& patch = engine.patch();
    engine.setType (4, ModuleType::DCG);
    patch.place (4, 2, 0);
    patch.toggleConnection (4, 5);
    patch.setSend (4, 0, 37, true, 0.25f);
    patch.setReceive (4, 12, true, 0.5f);
    patch.depth[4][5] = 0.3f;
    patch.soloMode[4] = 1;
    patch.flashCounter[4] = 2;
    ASSERT_TRUE (engine.setParameter (4, "dcLevel", 0, -0.25));

    // The reset clears the type, grid cell, solo and flash, puts depth back to 1 and the scope
    // selection to 196 and 4704, but keeps the connection, send and receive.
    engine.resetSlot (4);
    EXPECT_EQ (engine.getType (4), kNoModule);
    EXPECT_EQ (patch.cell (2, 0), -1);
    EXPECT_EQ (patch.depth[4][5], 1.0f);
    EXPECT_EQ (patch.soloMode[4], 0);
    EXPECT_EQ (patch.flashCounter[4], 0);
    EXPECT_EQ (patch.scopeSelection[4][0], 196);
    EXPECT_EQ (patch.scopeSelection[4][1], 4704);
    EXPECT_TRUE (patch.isConnected (4, 5));
    EXPECT_EQ (patch.modTarget[4][0][37], 1);
    EXPECT_EQ (patch.scalingModTarget[4][0][37], 0.25f);
    EXPECT_EQ (patch.modParam[4][12], 1);

    // Setting the type again loads the defaults: dcLevel reads 0.5, not the -0.25 set before the
    // reset.
    engine.setType (4, ModuleType::DCG);   // the new module starts from its defaults
    EXPECT_EQ (engine.getParameter (4, "dcLevel", 0), 0.5);
}

TEST (RouteFadeMap, BehavesLikeAMapUnderChurn)
{
    RouteFadeMap map;
    std::map<std::uint32_t, float> reference;
    // A fixed seed makes a failing sequence repeat exactly.
    std::mt19937 random (7);
    // Keys from a small space collide often, exercising probe runs and backward shifts.
    std::uniform_int_distribution<std::uint32_t> keys (0, 3000);
    for (int step = 0; step < 200000; ++step)
    {
        const auto key = keys (random);
        // About one step in three erases, and every step does once more than 1800 keys are held,
        // so the map cannot grow much beyond that.
        if (random() % 3 == 0 || map.size() > 1800)
        {
            map.erase (key);
            reference.erase (key);
        }
        else
        {
            // The level is set to the key so the final check can tell an entry was not swapped
            // with another.
            const int index = map.findOrInsert (key);
            ASSERT_GE (index, 0);
            map.at (index).level = (float) key;
            reference[key] = (float) key;
        }
    }
    ASSERT_EQ (map.size(), (int) reference.size());
    // Every key in the space is checked, both for being present and for its level.
    for (std::uint32_t key = 0; key <= 3000; ++key)
    {
        const int index = map.find (key);
        ASSERT_EQ (index >= 0, reference.count (key) == 1) << key;
        if (index >= 0)
            EXPECT_EQ (map.at (index).level, (float) key);
    }
}
} // namespace sonavor::test
