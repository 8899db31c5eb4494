// sonavor-render: renders a preset offline into a 32-bit float WAV file.
#include "tools/render/RenderCommand.h"

#include <cstdio>

int main (int argc, char** argv)
{
    std::vector<std::string> arguments (argv + 1, argv + argc);
    return (int) sonavor::render::renderCommand (arguments, stdout, stderr);
}
