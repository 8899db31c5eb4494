// The cube driver's program interface over the process-wide driver.
#include "cubes/CubeApi.h"

#include "cubes/UdevDeviceSource.h"

namespace sonavor::cubes
{
// A function-local static, so the driver is built once, on the first call from whichever thread,
// and lives until the program exits; it is given its libudev device source as a unique_ptr.
CubeDriver& cubeDriver()
{
    static CubeDriver driver (std::make_unique<UdevDeviceSource>());
    return driver;
}

// Each wrapper forwards to that one driver, so every caller shares its callbacks and cube table.
bool CubeSetEventCallback (CubeEventCallback callback, void* key) { return cubeDriver().setEventCallback (callback, key); }
void CubeRemoveEventCallback (void* key) { cubeDriver().removeEventCallback (key); }
void CubeSetColor (int cube, std::uint32_t rgb) { cubeDriver().setColor (cube, rgb); }
void CubeSetAlgo (int cube, int algo) { cubeDriver().setAlgo (cube, algo); }
int CubeGetMode (int cube) { return cubeDriver().getMode (cube); }
bool CubeIsMaster (int cube) { return cubeDriver().isMaster (cube); }
void CubeForgetCube (int number) { cubeDriver().forgetCube (number); }
void CubePrintInfo() { cubeDriver().printInfo(); }
std::uint32_t CubeGetColor (int cube) { return cubeDriver().getColor (cube); }
bool CubeIsActive (int cube) { return cubeDriver().isActive (cube); }
bool CubeGetSensor (int cube, int face, int& value) { return cubeDriver().getSensor (cube, face, value); }
// The pairs come back as a vector by value.
std::vector<FacePair> CubeGetTopologyPairs() { return cubeDriver().getTopologyPairs(); }
} // namespace sonavor::cubes
