// Double read-back and preset round-trip self-tests.
#include "presets/PresetSelfTests.h"

#include "engine/Sonavor.h"
#include "presets/ChunkIds.h"
#include "presets/PresetStore.h"

#include <array>

namespace sonavor
{
namespace
{
    void log (const juce::String& text) { juce::Logger::writeToLog (text); }

    // Both self-tests use this same file in the preset directory, so the unit test's save
    // overwrites whatever the double test left there.
    juce::File testFileIn (const juce::File& presetDirectory) { return presetDirectory.getChildFile ("test.lcp"); }

    // A random value like rand(): 0..2147483647.
    int randomInt (juce::Random& random) { return random.nextInt() & 0x7fffffff; }

    // What the round trip remembers per chunk id; only the ints of the globals are used.
    struct TestRecord
    {
        double d = 0.0;
        int i = 0;
    };

    // Maps a chunk id to the patch switch it stores. Any id other than flashEn and globalDelayEn
    // falls through to globalReverbEn, so only the ids in kTestedGlobals give a meaningful result.
    PatchModel::Flag& globalSwitch (PatchModel& patch, int id)
    {
        switch (id)
        {
            case ChunkId::flashEn: return patch.flashEn;
            case ChunkId::globalDelayEn: return patch.globalDelayEn;
            default: return patch.globalReverbEn;
        }
    }

    // The randomising loop and the checking loop both walk this list. records is indexed by these
    // ids, so each one must be below kNumChunkIds.
    constexpr int kTestedGlobals[] = { ChunkId::flashEn, ChunkId::globalDelayEn, ChunkId::globalReverbEn };
} // namespace

bool doDoubleReadBackTest (const juce::File& presetDirectory)
{
    if (! presetDirectory.isDirectory())
    {
        log ("doDoubleReadBackTest: preset dir does not exist");
        return false;
    }
    const auto testFile = testFileIn (presetDirectory);
    // A failed delete ends the test without a log line.
    if (! testFile.deleteFile())
        return false;

    double written = 0.0;
    {
        // The scope closes the output stream before the file is opened for reading, so the written
        // bytes are on disk first.
        juce::FileOutputStream out (testFile, 16384);
        if (! out.openedOk())
        {
            log ("doDoubleReadBackTest: Failed to open output stream");
            return false;
        }
        // Writing starts at offset 0 and the truncate afterwards cuts off any bytes past the
        // write. The file then holds exactly the eight bytes of the double.
        if (! out.setPosition (0))
        {
            log ("doDoubleReadBackTest: Failed to reset output stream");
            return false;
        }
        juce::Random random (juce::Time::currentTimeMillis());
        // The masked int lies in 0..2147483647, so the quotient lies in [0, 1]. For example,
        // 1073741823 gives about 0.49999999977.
        written = randomInt (random) / 2147483647.0;
        out.writeDouble (written);
        out.flush();
        if (out.truncate().failed())
        {
            log ("doDoubleReadBackTest: Failed to truncate file");
            return false;
        }
    }

    juce::FileInputStream in (testFile);
    if (! in.openedOk())
    {
        log ("doDoubleReadBackTest: Failed to open input stream");
        return false;
    }
    if (! in.setPosition (0))
    {
        log ("doDoubleReadBackTest: Failed to reset input stream");
        return false;
    }
    const double read = in.readDouble();
    // The comparison is exact. Any change in the bits of the double through writeDouble and
    // readDouble fails the test.
    if (read != written)
    {
        log (juce::String::formatted ("doDoubleReadBackTest: double read back failed: %4.12f != %4.12f", read, written));
        return false;
    }
    log ("doDoubleReadBackTest: double read back OK");
    return true;
}

bool doPresetUnitTest (PresetStore& store)
{
    const auto presetDirectory = store.getPresetDirectory();
    if (! presetDirectory.isDirectory())
    {
        log ("doPresetUnitTest: preset dir does not exist");
        return false;
    }
    const auto testFile = testFileIn (presetDirectory);
    // padName of the empty string is 16 spaces. The name read back must equal it character for
    // character.
    const auto testName = PresetStore::padName ({});
    auto& patch = store.getEngine().patch();

    log ("doPresetUnitTest: generating random globals ...");
    juce::Random random (juce::Time::currentTimeMillis());
    std::array<TestRecord, kNumChunkIds> records {};
    for (const int id : kTestedGlobals)
    {
        // Masking with 1 turns each switch on or off with equal chance.
        const int value = randomInt (random) & 1;
        globalSwitch (patch, id) = (std::uint8_t) value;
        if (id == ChunkId::flashEn && value == 0)
            for (auto& counter : patch.flashCounter)
                counter = 0;
        // The value is remembered under its chunk id, so the check after the reload can compare
        // the same id.
        records[(size_t) id].i = value;
    }

    log ("doPresetUnitTest: saving preset ...");
    if (! store.savePreset (testFile, testName))
    {
        log ("doPresetUnitTest: error writing test preset");
        return false;
    }

    log ("doPresetUnitTest: loading preset ...");
    juce::String nameRead;
    // loadPreset also returns false when the body was read only in part, so a partial read fails
    // the test here.
    if (! store.loadPreset (testFile, nameRead))
    {
        log ("doPresetUnitTest: error loading test preset");
        return false;
    }
    if (nameRead != testName)
    {
        log ("doPresetUnitTest: loaded test preset name does not match saved name");
        return false;
    }

    log ("doPresetUnitTests: checking read back values ...");
    for (const int id : kTestedGlobals)
    {
        // The switches are read after the load, and the first mismatch ends the check with a log
        // of both values and the chunk's name.
        const int running = globalSwitch (patch, id);
        const int remembered = records[(size_t) id].i;
        if (running != remembered)
        {
            log (juce::String::formatted ("\t\tcheckv: %d != ftd[%s].i (%d)", running, chunkName (id), remembered));
            log ("doPresetUnitTests: random global read back failed, key [" + juce::String (chunkName (id)) + "]");
            return false;
        }
        log (juce::String::formatted ("\t\tcheckv: %d == %d", running, remembered));
    }
    log ("doPresetUnitTests: random globals read back OK");
    return true;
}
} // namespace sonavor
