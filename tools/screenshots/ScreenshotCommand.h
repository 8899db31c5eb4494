// sonavor-screenshots: writes a PNG of every page of the main screen for a preset.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace sonavor::screenshots
{
// Arguments: PRESET OUTPUT-FOLDER [--variant 0|1] [--samples DIR] [--scales DIR].
// Returns 0 on success, 1 for a bad command line, 2 when the preset does not load or a
// picture cannot be written. Message thread (it sets up the framework itself).
int screenshotCommand (const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err);
} // namespace sonavor::screenshots
