// The cube driver's log: printf-style lines to standard output, or to a sink a test installs.
#pragma once

namespace sonavor::cubes
{
using CubeLogSink = void (*) (const char* line);

// Formats one log line (the format carries its own newline) and hands it to the sink.
// Any thread.
void cubeLog (const char* format, ...) __attribute__ ((format (printf, 1, 2)));

// Replaces the sink; nullptr restores standard output. Call it while no pump thread runs.
void setCubeLogSink (CubeLogSink sink) noexcept;
} // namespace sonavor::cubes
