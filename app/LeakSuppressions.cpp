// Under LeakSanitizer (sanitizer builds only): the X11 and font libraries that JUCE opens
// and closes itself, and the JACK library under ALSA's jack PCM plugin on the desk, keep a
// few bytes of their own at exit, which are not this program's leaks.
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
           "leak:libfontconfig.so\n"
           "leak:libjack.so\n"
           "leak:libasound_module_pcm_jack.so\n";
}

namespace
{
// JUCE unloads the X libraries when it shuts down, ALSA its plugins when the last device
// closes; a library unloaded before the leak check shows as an unknown module, which no
// suppression names. Kept loaded to the end.
const bool librariesKept = [] {
    for (auto name : { "libX11.so.6", "libXext.so.6", "libXcursor.so.1", "libXinerama.so.1", "libXrender.so.1", "libXrandr.so.2",
                       "libjack.so.0" })
        dlopen (name, RTLD_NOW | RTLD_NODELETE);
    return true;
}();
} // namespace
