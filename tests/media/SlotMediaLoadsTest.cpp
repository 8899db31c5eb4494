// WAV files into sampler layers, grain source and window, and wavetables, through a running engine.
#include "MediaTestSupport.h"
#include "engine/modules/GrainWindows.h"
#include "engine/modules/SourceModules.h"
#include "media/SlotMediaLoads.h"
#include "media/WavFileReader.h"
#include "tests/engine/EngineHarness.h"

#include <cstring>

namespace sonavor::test
{
namespace
{
    struct SlotMediaLoadsTest : ::testing::Test
    {
        TemporaryDirectory temp;
        EngineHarness h { 128 };
        Sampler& sampler = static_cast<Sampler&> (h.engine.processor (ModuleType::SAM));
        Granular& granular = static_cast<Granular&> (h.engine.processor (ModuleType::GRA));
        WavetableOscillator& oscillator = static_cast<WavetableOscillator&> (h.engine.processor (ModuleType::WTO));

        // out is an output module. SetUp connects the three media slots to it.
        static constexpr int sam = 0, gra = 1, wto = 2, out = 3;

        void SetUp() override
        {
            h.addModule (sam, ModuleType::SAM);
            h.addModule (gra, ModuleType::GRA);
            h.addModule (wto, ModuleType::WTO);
            h.addModule (out, ModuleType::OUT);
            // The engine processes connected slots only.
            for (int slot : { sam, gra, wto })
                h.engine.patch().toggleConnection (slot, out);
        }

        std::string text (int slot, int type, std::string_view id, int index = 0)
        {
            return h.engine.processor (type).getTextParameter (slot, id, index).value_or ("<none>");
        }
    };

    std::string pathOf (const juce::File& file) { return file.getFullPathName().toStdString(); }

    // The bytes of a file with a 32-bit value overwritten `offset` bytes after the first
    // occurrence of the chunk id.
    juce::MemoryBlock patched (const juce::File& file, const char* chunkId, int offset, std::uint32_t value)
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        const auto* data = static_cast<const char*> (bytes.getData());
        for (size_t p = 0; p + 4 <= bytes.getSize(); ++p)
            if (std::memcmp (data + p, chunkId, 4) == 0)
            {
                // In a WAV file, offset 4 after "data" is the chunk's byte size. Offset 12 after
                // "fmt " is the sample rate: 4 id bytes, 4 size bytes, 2 format bytes and 2
                // channel bytes.
                bytes.copyFrom (&value, (int) p + offset, 4);
                break;
            }
        return bytes;
    }
} // namespace

TEST_F (SlotMediaLoadsTest, StereoFileIntoSamplerLayerPlaysBothChannels)
{
    const auto file = temp.file ("stereo.wav");
    const auto audio = rampAudio (2, 1000);
    writeWav (file, audio, 48000.0);

    ASSERT_TRUE (loadSamplerLayer (h.engine, sam, 3, file));
    EXPECT_EQ (sampler.layerLength (sam, 3), 1000);
    EXPECT_EQ (sampler.layerChannels (sam, 3), 2);
    EXPECT_EQ (sampler.layerRate (sam, 3), 48000.0f);
    EXPECT_EQ (text (sam, ModuleType::SAM, "sample", 3), pathOf (file));

    // Multichannel mode: every channel of the layer into the output of its own number. The
    // layer plays from its start at the file's own speed; the first cycle's output shows
    // after the second block.
    sampler.toggleMultiChannel (sam);
    h.runBlocks (2);
    h.settle();
    for (int c = 0; c < 2; ++c)
    {
        const auto out = h.slotOutput (sam, c);
        for (int j = 0; j < h.blockSize; ++j)
            ASSERT_EQ (out[(size_t) j], audio.getSample (c, j)) << "channel " << c << " sample " << j;
    }

    // Unloading clears both the buffer and the stored path.
    unloadSamplerLayer (h.engine, sam, 3);
    EXPECT_EQ (sampler.layerLength (sam, 3), 0);
    EXPECT_EQ (text (sam, ModuleType::SAM, "sample", 3), "");
}

TEST_F (SlotMediaLoadsTest, WavetableTakesTheLeftChannelOnly)
{
    const auto file = temp.file ("table.wav");
    // The left channel holds 0.5 and the right holds -0.75, so any mix of the two would show in
    // the output.
    writeWav (file, makeAudio (2, 4096, [] (int c, int) { return c == 0 ? 0.5f : -0.75f; }));

    const auto read = readWavFile (file, WavChannels::leftOnly);
    ASSERT_TRUE (read.ok());
    ASSERT_EQ (read.data.audio->getNumChannels(), 1);
    EXPECT_EQ (read.data.audio->getSample (0, 4095), 0.5f);

    ASSERT_TRUE (loadWavetable (h.engine, wto, file));
    EXPECT_EQ (oscillator.wavetableLength (wto), 4096);
    EXPECT_EQ (text (wto, ModuleType::WTO, "waveTable"), pathOf (file));
    h.runBlocks (3);
    h.settle();
    // Because the table is constant, every output sample equals 0.5 whatever the phase.
    for (float x : h.slotOutput (wto, 0))
        ASSERT_FLOAT_EQ (x, 0.5f);

    unloadWavetable (h.engine, wto);
    EXPECT_EQ (oscillator.wavetableLength (wto), 0);
    EXPECT_EQ (text (wto, ModuleType::WTO, "waveTable"), "");
}

TEST_F (SlotMediaLoadsTest, GrainSourceAndWindowLoadAndReset)
{
    const auto source = temp.file ("source.wav");
    const auto window = temp.file ("window.wav");
    writeWav (source, rampAudio (2, 500), 22050.0);
    writeWav (window, rampAudio (1, 800), 192000.0);

    ASSERT_TRUE (loadGrainSource (h.engine, gra, source));
    EXPECT_EQ (granular.sourceLength (gra), 500);
    EXPECT_EQ (granular.sourceChannels (gra), 2);
    EXPECT_EQ (granular.sourceRate (gra), 22050.0f);
    EXPECT_EQ (text (gra, ModuleType::GRA, "grSample"), pathOf (source));
    ASSERT_TRUE (loadGrainWindow (h.engine, gra, window));
    // The 800 frames split into eight shapes of 100 frames each.
    EXPECT_EQ (granular.windowLength (gra), 100);   // eight shapes of frames / 8
    EXPECT_EQ (text (gra, ModuleType::GRA, "grWin"), pathOf (window));
    h.runBlocks (4);

    unloadGrainSource (h.engine, gra);
    resetGrainWindow (h.engine, gra);
    EXPECT_EQ (granular.sourceLength (gra), 0);
    // After unloading, the source rate falls back to 44100 rather than keeping 22050.
    EXPECT_EQ (granular.sourceRate (gra), 44100.0f);
    EXPECT_EQ (granular.windowLength (gra), GrainWindows::kShapeFrames);   // the built-in window again
    EXPECT_EQ (text (gra, ModuleType::GRA, "grSample"), "");
    EXPECT_EQ (text (gra, ModuleType::GRA, "grWin"), "");

    // Fewer than eight frames cannot hold the eight shapes.
    writeWav (window, rampAudio (1, 7));
    EXPECT_FALSE (loadGrainWindow (h.engine, gra, window));
    // The refused load leaves the built-in window in place.
    EXPECT_EQ (granular.windowLength (gra), GrainWindows::kShapeFrames);
}

TEST_F (SlotMediaLoadsTest, BadFilesAreRefusedAndEmptyTheHolder)
{
    const auto good = temp.file ("good.wav");
    writeWav (good, rampAudio (2, 1000));
    juce::MemoryBlock goodBytes;
    // The good file holds 1000 frames of 2 channels of 4-byte floats, so 8000 bytes of audio.
    good.loadFileAsData (goodBytes);

    struct Case
    {
        const char* name;
        std::function<void (const juce::File&)> make;
        const char* reason;   // part of the log line
    };
    // Each lambda captures its own copy of the block, so the cases stay valid after this
    // expression.
    const auto bytes = [] (juce::MemoryBlock block) { return [block] (const juce::File& f) { f.replaceWithData (block.getData(), block.getSize()); }; };
    const Case cases[] = {
        { "missing", [] (const juce::File&) {}, "no such file" },
        { "empty", [] (const juce::File& f) { f.create(); }, "decode" },
        { "garbage", bytes (juce::MemoryBlock ("RIFF\x10\0\0\0WAVEjunkjunk", 20)), "decode" },
        { "no frames", [] (const juce::File& f) { writeWav (f, SampleBuffer (2, 0)); }, "no audio frames" },
        { "truncated", bytes (juce::MemoryBlock (goodBytes.getData(), goodBytes.getSize() / 2)), "truncated" },
        { "last frame cut short", bytes (juce::MemoryBlock (goodBytes.getData(), goodBytes.getSize() - 4)), "truncated" },
        { "huge frame count", bytes (patched (good, "data", 4, 0x7ffffff0u)), "truncated" },
        { "no sample rate", bytes (patched (good, "fmt ", 12, 0u)), "" },
        // Rates no recording has: refused, not played as silence or a buzz.
        { "rate of 10^9 Hz", bytes (patched (good, "fmt ", 12, 1000000000u)), "sample rate 1000000000 Hz outside the plausible 1000..768000 Hz" },
        { "rate of 999 Hz", bytes (patched (good, "fmt ", 12, 999u)), "sample rate 999 Hz outside" },
        { "rate of 768001 Hz", bytes (patched (good, "fmt ", 12, 768001u)), "sample rate 768001 Hz outside" },
    };
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = temp.file ("bad" + juce::String (n++) + ".wav");
        c.make (file);
        // Filling both holders first proves that a refused file empties them.
        ASSERT_TRUE (loadSamplerLayer (h.engine, sam, 0, good));
        ASSERT_TRUE (loadWavetable (h.engine, wto, good));

        CapturingLogger log;
        EXPECT_FALSE (loadSamplerLayer (h.engine, sam, 0, file));
        EXPECT_FALSE (loadWavetable (h.engine, wto, file));
        EXPECT_EQ (sampler.layerLength (sam, 0), 0);
        EXPECT_EQ (sampler.longestLayerLength (sam), 0);
        EXPECT_EQ (oscillator.wavetableLength (wto), 0);
        EXPECT_EQ (text (sam, ModuleType::SAM, "sample", 0), "");
        // There is one log line per refused load. The sampler's line comes first and names the
        // "sample" parameter.
        ASSERT_EQ (log.lines.size(), 2);
        EXPECT_TRUE (log.lines[0].contains (file.getFullPathName()) && log.lines[0].contains ("\"sample\"")
                     && log.lines[0].contains (c.reason)) << log.lines[0];
        // Running a block shows that the emptied holders can still be processed.
        h.runBlock();   // an empty holder plays silence
    }
}

TEST_F (SlotMediaLoadsTest, ASlotOfAnotherTypeIsLeftAlone)
{
    const auto file = temp.file ("good.wav");
    writeWav (file, rampAudio (1, 100));
    CapturingLogger log;
    EXPECT_FALSE (loadSamplerLayer (h.engine, gra, 0, file));
    EXPECT_FALSE (loadGrainSource (h.engine, sam, file));
    EXPECT_FALSE (loadWavetable (h.engine, 40, file));   // an empty slot
    EXPECT_EQ (sampler.layerLength (gra, 0), 0);
    EXPECT_EQ (granular.sourceLength (sam), 0);
    // Each of the three refused loads writes one line.
    EXPECT_EQ (log.lines.size(), 3);
}
// The rates at the ends of the plausible range load.
TEST_F (SlotMediaLoadsTest, RatesAtTheEndsOfThePlausibleRangeLoad)
{
    // 1000 Hz and 768000 Hz are the inclusive ends of the accepted range.
    for (const double rate : { 1000.0, 8000.0, 768000.0 })
    {
        const auto file = temp.file ("rate" + juce::String ((int) rate) + ".wav");
        writeWav (file, rampAudio (1, 100), rate);
        EXPECT_TRUE (loadSamplerLayer (h.engine, sam, 0, file)) << rate;
        EXPECT_EQ (sampler.layerRate (sam, 0), (float) rate);
    }
}

// The media of all slots share one budget: a file that would go beyond it is refused
// before it is read (its holder empty, its path kept by the preset loader, one log line),
// and the loads after it go on. Loads that replace a holder count without the old buffer.
TEST_F (SlotMediaLoadsTest, LoadsBeyondTheMediaBudgetAreRefusedAndTheRestLoad)
{
    // The file holds 16-bit samples, yet the budget counts decoded 4-byte floats: 10000 × 2 × 4 =
    // 80000.
    const auto stereo = temp.file ("stereo.wav");   // 10000 frames x 2 channels = 80000 bytes as floats
    writeWav (stereo, rampAudio (2, 10000), 48000.0, 16);
    // 1000 frames × 1 channel × 4 bytes gives 4000.
    const auto mono = temp.file ("mono.wav");       // 4000 bytes
    writeWav (mono, rampAudio (1, 1000));
    // Two layers take 160000, so a third would reach 240000. That is over 200000, with 40000 left.
    constexpr juce::int64 budget = 200000;

    const struct
    {
        const char* what;
        std::function<bool()> load;
        bool loads;
        juce::int64 bytesAfter;
    } steps[] = {
        { "layer 0", [&] { return loadSamplerLayer (h.engine, sam, 0, stereo, budget); }, true, 80000 },
        { "layer 1", [&] { return loadSamplerLayer (h.engine, sam, 1, stereo, budget); }, true, 160000 },
        { "layer 2 would pass the budget", [&] { return loadSamplerLayer (h.engine, sam, 2, stereo, budget); }, false, 160000 },
        { "grain source would too", [&] { return loadGrainSource (h.engine, gra, stereo, budget); }, false, 160000 },
        { "a small wavetable still fits", [&] { return loadWavetable (h.engine, wto, mono, budget); }, true, 164000 },
        { "layer 1 again replaces itself", [&] { return loadSamplerLayer (h.engine, sam, 1, stereo, budget); }, true, 164000 },
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        CapturingLogger log;
        EXPECT_EQ (step.loads, step.load());
        // The reported size sums the media of every slot after each step, refused or not.
        EXPECT_EQ (step.bytesAfter, slotMediaBytes (h.engine));
        if (! step.loads)
        {
            ASSERT_EQ (log.lines.size(), 1);
            EXPECT_TRUE (log.lines[0].contains ("takes 80000 bytes, more than the 40000 left of the memory for slot media")) << log.lines[0];
        }
    }
    EXPECT_EQ (sampler.layerLength (sam, 2), 0);
    EXPECT_EQ (granular.sourceLength (gra), 0);
    h.runBlock();
}
} // namespace sonavor::test
