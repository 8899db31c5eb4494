// The offline renderer's command: engine start, preset load, render loop and summary.
#include "tools/render/RenderCommand.h"

#include "engine/Sonavor.h"
#include "tools/render/BlockRenderer.h"
#include "tools/render/InputFeed.h"
#include "tools/render/PresetFileReader.h"
#include "tools/render/ProgressBar.h"
#include "tools/render/SampleDirectoryLoader.h"
#include "tools/render/WavFileOutput.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <thread>
#include <utility>

namespace sonavor::render
{
namespace
{
    // The engine and preset code log to the framework's logger; a command-line tool keeps
    // its output to its own messages, except the lines logged while the preset loads
    // (a sample or scale that could not be read), which it prints as warnings.
    class RenderLogger final : public juce::Logger
    {
    public:
        RenderLogger() : previous (juce::Logger::getCurrentLogger()) { juce::Logger::setCurrentLogger (this); }
        ~RenderLogger() override { juce::Logger::setCurrentLogger (previous); }

        void startCollecting()
        {
            const juce::ScopedLock lock (collectedLock);
            collecting = true;
        }
        // The lines collected since startCollecting, which stops collecting.
        juce::StringArray takeCollected()
        {
            const juce::ScopedLock lock (collectedLock);
            collecting = false;
            return std::exchange (collected, {});
        }

    private:
        void logMessage (const juce::String& message) override
        {
            // Worker threads log too (start and stop), so the list is locked.
            const juce::ScopedLock lock (collectedLock);
            if (collecting)
                collected.add (message);
        }

        juce::Logger* previous;
        juce::CriticalSection collectedLock;
        bool collecting = false;
        juce::StringArray collected;
    };

    // The board pins its workers to cores 1..3; a desktop render runs them on whatever
    // cores this process may use, so pinning never fails on a smaller machine.
    std::uint64_t allowedCores()
    {
        cpu_set_t cores;
        CPU_ZERO (&cores);
        std::uint64_t mask = 0;
        if (sched_getaffinity (0, sizeof (cores), &cores) == 0)
            for (int c = 0; c < 64; ++c)
                if (CPU_ISSET (c, &cores))
                    mask |= std::uint64_t { 1 } << c;
        return mask != 0 ? mask : 0x1;
    }

    RenderExit fail (std::FILE* err, const std::string& file, const std::string& reason)
    {
        std::fprintf (err, "sonavor-render: %s: %s\n", file.c_str(), reason.c_str());
        return RenderExit::failure;
    }

    juce::File fileFromArgument (const std::string& path)
    {
        return juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (path.c_str()));
    }

    void printSummary (std::FILE* out, const RenderOptions& options, juce::int64 numSamples, double cpuSeconds,
                       const BlockRenderer& renderer)
    {
        const double renderedSeconds = (double) numSamples / options.sampleRateHz;
        const double realTimeFactor = renderedSeconds / std::max (cpuSeconds, 1.0e-6);
        std::fprintf (out, "rendered %.3f s (%lld samples at %d Hz, block %d), %.1fx real time, peaks",
                      renderedSeconds, (long long) numSamples, options.sampleRateHz, options.blockSize, realTimeFactor);
        for (int c = 0; c < options.channels; ++c)
            std::fprintf (out, " %d:%.6f", c + 1, (double) renderer.peak (c));
        std::fprintf (out, "\n");
    }
} // namespace

RenderExit runRender (const RenderOptions& options, std::FILE* out, std::FILE* err)
{
    RenderLogger logger;

    InputFeed input (options.blockSize);
    if (! options.inputPath.empty())
    {
        std::string reason;
        if (! input.open (fileFromArgument (options.inputPath), reason))
            return fail (err, options.inputPath, reason);
        if (! options.quiet && std::lround (input.fileSampleRate()) != options.sampleRateHz)
            std::fprintf (err, "sonavor-render: %s: recorded at %.0f Hz, fed unchanged at %d Hz\n",
                          options.inputPath.c_str(), input.fileSampleRate(), options.sampleRateHz);
    }

    juce::File samplesDirectory;
    if (! options.samplesDirectory.empty())
    {
        samplesDirectory = fileFromArgument (options.samplesDirectory);
        if (! samplesDirectory.isDirectory())
            return fail (err, options.samplesDirectory, "not a directory");
    }
    SampleDirectoryLoader loader (samplesDirectory);

    Sonavor engine;
    engine.setWorkerAffinity (allowedCores());
    engine.setBufferSize (options.blockSize, (double) options.sampleRateHz);
    while (! engine.workersReady())
        std::this_thread::yield();

    logger.startCollecting();
    const auto loaded = readPresetFile (engine, fileFromArgument (options.presetPath), loader);
    const auto loadMessages = logger.takeCollected();
    if (! loaded.ok)
        return fail (err, options.presetPath, loaded.reason);
    if (! options.quiet)
        for (const auto& message : loadMessages)
            std::fprintf (err, "sonavor-render: warning: %s\n", message.toRawUTF8());

    WavFileOutput output (fileFromArgument (options.outputPath), options.sampleRateHz, options.channels);
    std::string reason;
    if (! output.open (reason))
        return fail (err, options.outputPath, reason);

    const auto totalSamples = std::max<juce::int64> (1, std::llround (options.seconds * options.sampleRateHz));
    BlockRenderer renderer (engine, options.blockSize, options.channels);
    ProgressBar progress (stderr, ! options.quiet && err == stderr && isatty (fileno (stderr)) != 0);

    const std::clock_t cpuStart = std::clock();
    for (juce::int64 done = 0; done < totalSamples;)
    {
        const int count = (int) std::min<juce::int64> (options.blockSize, totalSamples - done);
        input.readNextBlock();
        renderer.renderBlock (input.channels());
        renderer.measure (count);
        if (! output.write (renderer.outputs(), count))
        {
            progress.finish();
            return fail (err, options.outputPath, "write failed");
        }
        done += count;
        progress.update ((double) done / (double) totalSamples);
    }
    const double cpuSeconds = (double) (std::clock() - cpuStart) / CLOCKS_PER_SEC;
    progress.finish();

    if (! output.commit (reason))
        return fail (err, options.outputPath, reason);
    if (! options.quiet)
        printSummary (out, options, totalSamples, cpuSeconds, renderer);
    return RenderExit::success;
}

RenderExit renderCommand (const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err)
{
    const auto parsed = parseRenderOptions (arguments);
    if (! parsed.options)
    {
        std::fprintf (err, "sonavor-render: %s\n%s", parsed.error.c_str(), renderUsage());
        return RenderExit::badUsage;
    }
    return runRender (*parsed.options, out, err);
}
} // namespace sonavor::render
