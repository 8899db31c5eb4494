// ThreadSanitizer findings outside the code under test: ALSA's jack PCM plugin and libjack
// share buffers between their own threads, and JUCE's ALSA device, when its thread is stuck
// in I/O (a device that went away, or a sanitizer's slow thread on the desk's jackd), closes
// the handle under it on purpose to free it; inlined, that close shows only as libasound
// below the device's close.
extern "C" const char* __tsan_default_suppressions()
{
    return "race:libasound_module_pcm_jack.so\n"
           "race:libjack.so.0\n"
           "race:libasound.so.2\n"
           "race:closeNow\n";
}
