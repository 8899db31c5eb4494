// Under LeakSanitizer: the X11 libraries that JUCE opens and closes itself keep a few
// kilobytes of their own at exit, which are not this program's leaks.
#include <dlfcn.h>

#include <initializer_list>

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libX11.so\n"
           "leak:libxcb.so\n"
           "leak:libXext.so\n"
           "leak:libXrandr.so\n"
           "leak:libXcursor.so\n"
           "leak:libXinerama.so\n"
           "leak:libXrender.so\n"
           "leak:libfontconfig.so\n";
}

namespace
{
// The leak report comes after JUCE has closed those libraries; once unloaded their frames
// have no module name for the suppressions to match. Opened here once more and never
// unloaded, they keep their names to the end.
const bool xLibrariesKept = [] {
    for (const char* name : { "libX11.so.6", "libXext.so.6", "libXcursor.so.1", "libXinerama.so.1", "libXrender.so.1",
                              "libXrandr.so.2" })
        dlopen (name, RTLD_LAZY | RTLD_NODELETE);
    return true;
}();
} // namespace
