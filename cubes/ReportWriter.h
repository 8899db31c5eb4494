// Writing one 64-byte report to a device descriptor, across partial writes.
#pragma once

#include <cstdint>

namespace sonavor::cubes
{
// Writes all 64 bytes, continuing after partial writes; a device that takes nothing for
// `timeoutMs` milliseconds (or fails) leaves the write unfinished and gives statusWriteFail,
// logged as "Cannot write report to device". Works on blocking and non-blocking descriptors.
// Pump thread or the thread of a setter.
int writeReport (int fd, const std::uint8_t* report, int timeoutMs = 250);
} // namespace sonavor::cubes
