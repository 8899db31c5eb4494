// Ending the process on a contract violation.
#include "engine/ProcessExit.h"

#include <cstdio>
#include <cstdlib>

namespace sonavor
{
void terminateProcess (int status) noexcept
{
    std::fflush (nullptr);
    std::_Exit (status);
}
} // namespace sonavor
