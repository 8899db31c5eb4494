// The sonavor-preset command line: dump, check, to-json and from-json.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace sonavor::presettool
{
// Exit codes.
enum class ExitCode : int
{
    ok = 0,
    badInput = 1,   // a file that cannot be read, parsed or written, or a check that found problems
    usage = 2       // unknown command or wrong number of arguments
};

// Runs one command on its arguments (without the program name); results go to out, one-line
// errors "sonavor-preset: ..." to err. Message thread (file I/O).
ExitCode presetCommand (const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err);
} // namespace sonavor::presettool
