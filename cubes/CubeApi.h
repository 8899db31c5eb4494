// The cube driver's program interface: one process-wide driver over libudev's devices.
#pragma once

#include "cubes/CubeDriver.h"

#include <cstdint>
#include <vector>

namespace sonavor::cubes
{
// The process-wide driver, created on first use with libudev as its device source.
CubeDriver& cubeDriver();

// Resets the cube table and registers a key; the first key starts the pump thread "libquodra2".
// False when 256 keys are held. Program threads.
bool CubeSetEventCallback (CubeEventCallback callback, void* key);

// Removes a key; the last one stops the pump thread and closes the devices. Program threads,
// never from inside a callback.
void CubeRemoveEventCallback (void* key);

// Colour 0xRRGGBB of cube 0..15 (logged and ignored outside). Any thread.
void CubeSetColor (int cube, std::uint32_t rgb);

// Sets cube 0..15 to algorithm 3, the only one the cubes run. Any thread.
void CubeSetAlgo (int cube, int algo);

// Wireless mode of cube 0..15: 0 master, 1 slave, -1 outside 0..15. Any thread.
int CubeGetMode (int cube);
bool CubeIsMaster (int cube);

// Tells the master to forget cube 0..15 and clears its record. Any thread.
void CubeForgetCube (int number);

// Logs one line per cube. Any thread.
void CubePrintInfo();

std::uint32_t CubeGetColor (int cube);
bool CubeIsActive (int cube);
bool CubeGetSensor (int cube, int face, int& value);
std::vector<FacePair> CubeGetTopologyPairs();
} // namespace sonavor::cubes
