// The preset readers' media loader: directories per parameter, types, missing files.
#include "MediaTestSupport.h"
#include "engine/modules/MicrotonalQuantizer.h"
#include "engine/modules/SourceModules.h"
#include "media/MediaFileLoader.h"
#include "tests/engine/EngineHarness.h"

#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace sonavor::test
{
namespace
{
    // Members are built in declaration order, so temp must come before loader, whose two media
    // directories are taken from it. Likewise h must come before the references into h.engine.
    struct MediaFileLoaderTest : ::testing::Test
    {
        TemporaryDirectory temp;
        MediaFileLoader loader { temp.file ("samples"), temp.file ("scales") };
        EngineHarness h;
        // The engine's processor for a module type serves every slot of that type, which is why
        // each query below takes the slot number.
        Sampler& sampler = static_cast<Sampler&> (h.engine.processor (ModuleType::SAM));
        MicrotonalQuantizer& quantizer = static_cast<MicrotonalQuantizer&> (h.engine.processor (ModuleType::MTQ));

        // These are the slot numbers SetUp fills. Slot 40 is left empty on purpose in later tests.
        static constexpr int sam = 0, mtq = 1, wto = 2;

        void SetUp() override
        {
            h.addModule (sam, ModuleType::SAM);
            h.addModule (mtq, ModuleType::MTQ);
            h.addModule (wto, ModuleType::WTO);
            // The 300 frames are what tells this file apart from its 7-frame namesake under the
            // scales directory.
            writeWav (temp.file ("samples/kits/kick.wav"), rampAudio (1, 300));
            // Scala text with description "just", a note count of 2, and pitches 5/4 and 3/2.
            writeText (temp.file ("scales/just.scl"), "just\n2\n5/4\n3/2\n");
            // The same name under the other directory is never the one chosen.
            writeText (temp.file ("samples/just.scl"), "not a scale\n");
            // If a load picked the wrong directory, the layer length would read 7 instead of 300.
            writeWav (temp.file ("scales/kits/kick.wav"), rampAudio (1, 7));
        }

        std::string text (int slot, int type, std::string_view id, int index = 0)
        {
            return h.engine.processor (type).getTextParameter (slot, id, index).value_or ("<none>");
        }
    };
    // Should a load block in opening or reading the FIFO, this opens and closes its other
    // end every few seconds: the load then ends, and the test fails instead of hanging.
    class FifoWatchdog
    {
    public:
        // The thread is declared last, so fifo, lock, wake, done and hasFired are all constructed
        // before watch() starts running.
        explicit FifoWatchdog (juce::File f) : fifo (std::move (f)), thread ([this] { watch(); }) {}
        ~FifoWatchdog()
        {
            {
                // done is set under the lock so the waiting predicate cannot miss it between its
                // check and its wait.
                const std::lock_guard<std::mutex> held (lock);
                done = true;
            }
            wake.notify_one();
            thread.join();
        }
        bool fired() const { return hasFired; }

    private:
        void watch()
        {
            std::unique_lock<std::mutex> held (lock);
            // wait_for returns false only when 5 seconds pass and done is still false. Each such
            // timeout counts as a firing.
            while (! wake.wait_for (held, std::chrono::seconds (5), [this] { return done; }))
            {
                // This is set before the open, so a timeout is reported even if the open fails.
                hasFired = true;
                // Opening read-write gives the FIFO a writer, which lets a reader blocked in open
                // return. Closing it again gives a blocked read end of file.
                const int fd = ::open (fifo.getFullPathName().toRawUTF8(), O_RDWR | O_NONBLOCK);
                if (fd >= 0)
                    ::close (fd);
            }
        }

        juce::File fifo;
        std::mutex lock;
        std::condition_variable wake;
        bool done = false;
        // It is atomic because fired() reads it from the test thread while watch() writes it.
        std::atomic<bool> hasFired { false };
        std::thread thread;
    };
} // namespace

TEST_F (MediaFileLoaderTest, RelativePathsResolvePerParameter)
{
    EXPECT_EQ (loader.resolve ("sample", "kits/kick.wav"), temp.file ("samples/kits/kick.wav"));
    // "waveTable" shares the samples directory with "sample". Only "mtqScale" resolves under
    // scales.
    EXPECT_EQ (loader.resolve ("waveTable", "kits/kick.wav"), temp.file ("samples/kits/kick.wav"));
    EXPECT_EQ (loader.resolve ("mtqScale", "just.scl"), temp.file ("scales/just.scl"));
    EXPECT_EQ (loader.resolve ("mtqScale", "/abs/just.scl"), juce::File ("/abs/just.scl"));

    // Index 2 selects layer 2. The stored parameter becomes the resolved full path, not the
    // relative text that was passed in.
    loader.loadFile (h.engine, sam, "sample", 2, "kits/kick.wav");
    EXPECT_EQ (sampler.layerLength (sam, 2), 300);
    EXPECT_EQ (text (sam, ModuleType::SAM, "sample", 2), temp.file ("samples/kits/kick.wav").getFullPathName().toStdString());

    loader.loadFile (h.engine, mtq, "mtqScale", 0, "just.scl");
    EXPECT_EQ (text (mtq, ModuleType::MTQ, "mtqScale"), temp.file ("scales/just.scl").getFullPathName().toStdString());
    EXPECT_FALSE (quantizer.frequencyTable (mtq).empty());

    // An absolute path is used as it stands.
    const auto elsewhere = temp.file ("elsewhere/table.wav");
    writeWav (elsewhere, rampAudio (2, 256));
    loader.loadFile (h.engine, wto, "waveTable", 0, elsewhere.getFullPathName().toStdString());
    EXPECT_EQ (static_cast<WavetableOscillator&> (h.engine.processor (ModuleType::WTO)).wavetableLength (wto), 256);
}

TEST_F (MediaFileLoaderTest, MissingOrBrokenFilesKeepTheirPathForTheNextSave)
{
    // Filling layer 0 first means the failing load below must visibly empty it.
    loader.loadFile (h.engine, sam, "sample", 0, "kits/kick.wav");
    ASSERT_EQ (sampler.layerLength (sam, 0), 300);
    // The parser refuses this file because its note count line carries words.
    writeText (temp.file ("scales/broken.scl"), "d\n12 notes\n");

    const struct { int slot, type; const char* parameter; const char* path; } cases[] = {
        { sam, ModuleType::SAM, "sample", "kits/gone.wav" },
        { mtq, ModuleType::MTQ, "mtqScale", "gone.scl" },
        { mtq, ModuleType::MTQ, "mtqScale", "broken.scl" },
    };
    for (const auto& c : cases)
    {
        CapturingLogger log;
        loader.loadFile (h.engine, c.slot, c.parameter, 0, c.path);
        // The path is kept exactly as given, still relative, so a later save writes back what the
        // preset held.
        EXPECT_EQ (text (c.slot, c.type, c.parameter), c.path);
        // Each failure writes exactly one log line, naming the slot, the parameter and the path.
        ASSERT_EQ (log.lines.size(), 1) << c.path;
        EXPECT_TRUE (log.lines[0].contains ("slot " + juce::String (c.slot)) && log.lines[0].contains (c.parameter)
                     && log.lines[0].contains (c.path)) << log.lines[0];
    }
    EXPECT_EQ (sampler.layerLength (sam, 0), 0);
    EXPECT_TRUE (quantizer.frequencyTable (mtq).empty());
}

TEST_F (MediaFileLoaderTest, ParametersOfAnotherTypeAreIgnored)
{
    // The parameter name does not belong to the module in that slot, so nothing is loaded.
    loader.loadFile (h.engine, sam, "waveTable", 0, "kits/kick.wav");
    loader.loadFile (h.engine, mtq, "sample", 0, "kits/kick.wav");
    loader.loadFile (h.engine, 40, "sample", 0, "kits/kick.wav");   // an empty slot
    EXPECT_EQ (text (sam, ModuleType::SAM, "sample", 0), "");
    // This queries the sampler at the quantizer's slot, where no layer may appear.
    EXPECT_EQ (sampler.layerLength (mtq, 0), 0);
    EXPECT_EQ (text (mtq, ModuleType::SAM, "sample", 0), "");
    EXPECT_EQ (text (sam, ModuleType::WTO, "waveTable"), "");
}

TEST (MediaDirectoriesTest, DefaultsAreBesideTheExecutable)
{
    const auto executable = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    // Both defaults are siblings of the running executable, not of the working directory.
    EXPECT_EQ (defaultSamplesDirectory(), executable.getSiblingFile ("samples"));
    EXPECT_EQ (defaultScalesDirectory(), executable.getSiblingFile ("scales"));
}
TEST_F (MediaFileLoaderTest, FifosDevicesAndDirectoriesAreRefusedWithoutBlockingOrEndlessReads)
{
    // "pipe" and "kits" under both media directories.
    for (const auto& fifo : { temp.file ("samples/pipe"), temp.file ("scales/pipe") })
        ASSERT_EQ (0, ::mkfifo (fifo.getFullPathName().toRawUTF8(), 0644));
    // Under samples, "kits" already exists as a directory because SetUp wrote kick.wav inside it.
    ASSERT_TRUE (temp.file ("scales/kits").createDirectory());
    // The watchdogs are created after mkfifo, so each one has an existing FIFO to open.
    FifoWatchdog sampleWatchdog (temp.file ("samples/pipe")), scaleWatchdog (temp.file ("scales/pipe"));

    // Each reason is the word the log line must contain. Reading /dev/zero would never end.
    const struct { const char* path; const char* reason; } paths[] = {
        { "pipe", "FIFO" }, { "/dev/zero", "device" }, { "/dev/null", "device" }, { "kits", "directory" },
    };
    const struct { int slot, type; const char* parameter; } parameters[] = {
        { sam, ModuleType::SAM, "sample" }, { wto, ModuleType::WTO, "waveTable" }, { mtq, ModuleType::MTQ, "mtqScale" },
    };

    for (const auto& p : parameters)
        for (const auto& c : paths)
        {
            SCOPED_TRACE (juce::String (p.parameter) + " = " + c.path);
            CapturingLogger log;
            loader.loadFile (h.engine, p.slot, p.parameter, 0, c.path);
            EXPECT_EQ (text (p.slot, p.type, p.parameter), c.path) << "the reference stays for the next save";
            ASSERT_EQ (log.lines.size(), 1);
            EXPECT_TRUE (log.lines[0].contains (c.reason)) << log.lines[0];
        }
    EXPECT_EQ (sampler.layerLength (sam, 0), 0);
    EXPECT_TRUE (quantizer.frequencyTable (mtq).empty());
    // This is checked while both watchdogs still run, so any timeout during the loops shows here.
    EXPECT_FALSE (sampleWatchdog.fired() || scaleWatchdog.fired()) << "a load blocked on the FIFO";
}
} // namespace sonavor::test
