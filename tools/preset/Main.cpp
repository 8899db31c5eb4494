// sonavor-preset: inspects, checks and converts preset files.
#include "tools/preset/PresetCommand.h"

int main (int argc, char** argv)
{
    std::vector<std::string> arguments (argv + 1, argv + argc);
    return (int) sonavor::presettool::presetCommand (arguments, stdout, stderr);
}
