// sonavor-screenshots: a PNG of each page of the main screen for a preset.
#include "tools/screenshots/ScreenshotCommand.h"

int main (int argc, char** argv)
{
    std::vector<std::string> arguments (argv + 1, argv + argc);
    return sonavor::screenshots::screenshotCommand (arguments, stdout, stderr);
}
