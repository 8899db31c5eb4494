// Under LeakSanitizer (sanitizer builds only): the X11 and font libraries that JUCE opens
// and closes itself keep a few kilobytes of their own at exit, which are not this
// program's leaks.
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
