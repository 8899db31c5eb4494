// The double read-back and preset round-trip self-tests: their results and log lines.
#include "StoreTestSupport.h"

#include "presets/PresetSelfTests.h"

namespace sonavor::test
{
namespace
{
    // Corrupts the image on its way to disk, as a faulty medium would.
    class CorruptingFileWriter final : public AtomicFileWriter
    {
    public:
        // renamed changes the name's first byte, globalsFlipped changes three global values,
        // truncated drops the last five bytes, and none writes the image unchanged.
        enum class Fault { none, renamed, globalsFlipped, truncated };
        explicit CorruptingFileWriter (Fault f) : fault (f) {}

    protected:
        // Damages a copy of the image and hands it to the base writer, so the rest of the atomic
        // write runs as usual and only the content on disk is wrong.
        bool writeAndSync (const juce::File& temporary, const void* data, std::size_t numBytes) override
        {
            const auto* bytes = static_cast<const std::uint8_t*> (data);
            Bytes image (bytes, bytes + numBytes);
            switch (fault)
            {
                case Fault::renamed: image[16] = 'X'; break;  // first character of the name
                // With the six chunks in the last 72 bytes, the loop flips bit 0 of the byte at
                // offset 8 in each of the first three chunks: at size − 64, size − 52 and size −
                // 40.
                case Fault::globalsFlipped:
                    // The six global chunks end the file, 12 bytes each, the value last.
                    for (int chunk = 0; chunk < 3; ++chunk)
                        image[image.size() - 72 + (size_t) chunk * 12 + 8] ^= 1;
                    break;
                // Five bytes off the end cut into the last 12-byte global chunk.
                case Fault::truncated: image.resize (image.size() - 5); break;
                case Fault::none: break;
            }
            return AtomicFileWriter::writeAndSync (temporary, image.data(), image.size());
        }

    private:
        Fault fault;
    };
} // namespace

// The double test needs the preset directory, leaves its 8-byte test.lcp behind, passes again over
// an old one, and fails when test.lcp cannot be removed.
TEST_F (StoreTest, DoubleReadBackTest)
{
    CapturingLogger logger;
    EXPECT_FALSE (doDoubleReadBackTest (presets()));
    EXPECT_EQ (juce::StringArray ("doDoubleReadBackTest: preset dir does not exist"), logger.lines);

    presets().createDirectory();
    EXPECT_TRUE (doDoubleReadBackTest (presets()));
    EXPECT_EQ ("doDoubleReadBackTest: double read back OK", logger.lines[logger.lines.size() - 1]);
    EXPECT_EQ (8, presets().getChildFile ("test.lcp").getSize()) << "one double, left behind";
    EXPECT_TRUE (doDoubleReadBackTest (presets())) << "an old test file is replaced";

    // A test file that cannot be deleted fails the test without a word.
    presets().getChildFile ("test.lcp").deleteFile();
    // Creating a file inside test.lcp makes test.lcp a directory, which deleting it as a file
    // cannot remove.
    presets().getChildFile ("test.lcp/inside").create();
    const int linesBefore = logger.lines.size();
    EXPECT_FALSE (doDoubleReadBackTest (presets()));
    EXPECT_EQ (linesBefore, logger.lines.size());
}

// Slot 4 holds a DCG before the test so the check afterwards shows that the reloaded patch, not an
// emptied engine, is running.
TEST_F (StoreTest, PresetUnitTestPasses)
{
    presets().createDirectory();
    engine->setType (4, ModuleType::DCG);
    CapturingLogger logger;

    ASSERT_TRUE (doPresetUnitTest (store));
    const auto& lines = logger.lines;
    EXPECT_EQ ("doPresetUnitTest: generating random globals ...", lines[0]);
    EXPECT_EQ ("doPresetUnitTest: saving preset ...", lines[1]);
    EXPECT_EQ ("doPresetUnitTest: loading preset ...", lines[2]);
    EXPECT_TRUE (lines.contains ("doPresetUnitTests: checking read back values ..."));
    // Counts the per-value check lines that report equality; three of them come before the final
    // OK line.
    int checks = 0;
    for (const auto& line : lines)
        checks += line.startsWith ("\t\tcheckv: ") && line.contains (" == ") ? 1 : 0;
    EXPECT_EQ (3, checks);
    EXPECT_EQ ("doPresetUnitTests: random globals read back OK", lines[lines.size() - 1]);
    EXPECT_TRUE (presets().getChildFile ("test.lcp").existsAsFile());
    EXPECT_EQ (ModuleType::DCG, engine->getType (4)) << "the reloaded patch is running";
}

// Each case has one fault: no directory, a failing write, or a file damaged on its way to disk;
// the last log line names which step caught it.
TEST_F (StoreTest, PresetUnitTestFailures)
{
    using Fault = CorruptingFileWriter::Fault;
    FailingFileWriter failing (FailingFileWriter::Failure::interrupted);
    CorruptingFileWriter renamed (Fault::renamed), flipped (Fault::globalsFlipped), truncated (Fault::truncated);
    const struct
    {
        const char* name;
        AtomicFileWriter* writer;
        bool makeDirectory;
        juce::String lastLine;
    } cases[] = {
        { "no preset dir", nullptr, false, "doPresetUnitTest: preset dir does not exist" },
        { "write fails", &failing, true, "doPresetUnitTest: error writing test preset" },
        { "truncated file", &truncated, true, "doPresetUnitTest: error loading test preset" },
        { "name changed", &renamed, true, "doPresetUnitTest: loaded test preset name does not match saved name" },
        { "globals flipped", &flipped, true, "doPresetUnitTests: random global read back failed, key [flashEn__]" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Removing and, where the case wants it, recreating the directory means no file from an
        // earlier case is read.
        presets().deleteRecursively();
        if (c.makeDirectory)
            presets().createDirectory();
        RecordingScreen caseScreen;
        PresetStore caseStore (*engine, caseScreen, caseScreen, base.get(), pathRecordingLoader(), c.writer);
        CapturingLogger logger;

        EXPECT_FALSE (doPresetUnitTest (caseStore));
        ASSERT_FALSE (logger.lines.isEmpty());
        EXPECT_EQ (c.lastLine, logger.lines[logger.lines.size() - 1]);
        if (c.writer == &flipped)
        {
            // The first switch checked is the first that differs: running = 1 - remembered.
            const auto mismatch = logger.lines[logger.lines.size() - 2];
            // Either form passes, as the random globals may set the switch to 0 or 1.
            EXPECT_TRUE (mismatch == "\t\tcheckv: 1 != ftd[flashEn__].i (0)" || mismatch == "\t\tcheckv: 0 != ftd[flashEn__].i (1)")
                << mismatch;
            // The line just before the mismatch starts the checking, so the mismatch is the first
            // value checked.
            EXPECT_EQ ("doPresetUnitTests: checking read back values ...", logger.lines[logger.lines.size() - 3]);
        }
    }
}
} // namespace sonavor::test
