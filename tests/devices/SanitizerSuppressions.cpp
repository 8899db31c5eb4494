// ThreadSanitizer findings outside the code under test: ALSA's jack PCM plugin and libjack
// share buffers between their own threads, and JUCE's ALSA device, when its thread is stuck
// in I/O on a device that went away, closes the handle under it on purpose to free it.
extern "C" const char* __tsan_default_suppressions()
{
    return "race:libasound_module_pcm_jack.so\n"
           "race:libjack.so.0\n"
           "race:closeNow\n";
}
