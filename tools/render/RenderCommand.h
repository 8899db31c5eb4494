// The offline renderer's command: preset in, WAV file out, summary and exit status.
#pragma once

#include "tools/render/RenderOptions.h"

#include <cstdio>
#include <string>
#include <vector>

namespace sonavor::render
{
enum class RenderExit : int
{
    success = 0,
    failure = 1,   // unreadable, truncated or foreign preset or input; unwritable output
    badUsage = 2,
    interrupted = 130  // Ctrl-C or SIGTERM: stopped, the output left as it was
};

// Starts an engine with the options' worker threads, rate and block size, loads the
// preset, renders the duration and writes the first channels as a 32-bit float WAV.
// Failures print one line naming the file and the reason to err; the description and
// the summary go to out, warnings (clamped values, parts that cannot be heard, clipping,
// silence) to err, unless quiet. SIGINT and SIGTERM stop the render between blocks and
// leave no temporary file. Message thread.
RenderExit runRender (const RenderOptions& options, std::FILE* out, std::FILE* err);

// The whole command line (arguments after the program name): usage errors included.
RenderExit renderCommand (const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err);
} // namespace sonavor::render
