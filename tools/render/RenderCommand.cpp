// The offline renderer's command: engine start, preset load, render loop and summary.
#include "tools/render/RenderCommand.h"

#include "engine/Sonavor.h"
#include "plugins/PluginFileLoader.h"
#include "plugins/PluginHost.h"
#include "plugins/PluginModule.h"
#include "plugins/PluginScanner.h"
#include "presets/RegularFile.h"
#include "tools/render/BlockRenderer.h"
#include "tools/render/CommandLine.h"
#include "tools/render/InputFeed.h"
#include "tools/render/JsonPatchFile.h"
#include "tools/render/PatchNotes.h"
#include "tools/render/PresetFileReader.h"
#include "tools/render/ProgressBar.h"
#include "tools/render/SampleDirectoryLoader.h"
#include "tools/render/WavFileOutput.h"

#include <juce_events/juce_events.h>

#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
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

    // The board pins its workers to cores 1..3; a desktop render runs any it uses on whatever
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

    // Set by SIGINT or SIGTERM; the render loop stops at the next block and the output's
    // temporary file is removed on the way out.
    volatile std::sig_atomic_t interruptRequested = 0;

    void requestInterrupt (int) { interruptRequested = 1; }

    // Catches Ctrl-C and termination for the length of a render, then restores what was there.
    class InterruptCatcher
    {
    public:
        InterruptCatcher()
        {
            interruptRequested = 0;
            struct sigaction action {};
            action.sa_handler = requestInterrupt;
            sigemptyset (&action.sa_mask);
            sigaction (SIGINT, &action, &previousInt);
            sigaction (SIGTERM, &action, &previousTerm);
        }
        ~InterruptCatcher()
        {
            sigaction (SIGINT, &previousInt, nullptr);
            sigaction (SIGTERM, &previousTerm, nullptr);
        }
        bool interrupted() const noexcept { return interruptRequested != 0; }

    private:
        struct sigaction previousInt {}, previousTerm {};
    };

    // The same file under two names (equal paths, a link or a hard link)?
    bool sameFile (const juce::File& a, const juce::File& b)
    {
        if (a == b)
            return true;
        struct stat sa {}, sb {};
        return ::stat (a.getFullPathName().toRawUTF8(), &sa) == 0 && ::stat (b.getFullPathName().toRawUTF8(), &sb) == 0
               && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    }

    RenderExit interruptedExit (std::FILE* err, const RenderOptions& options)
    {
        std::fprintf (err, "sonavor-render: interrupted; %s was not written\n", options.outputPath.c_str());
        return RenderExit::interrupted;
    }

    // Loads the patch, JSON or preset file; prints its description and the load's warnings.
    bool loadPatch (Sonavor& engine, const juce::File& file, const RenderOptions& options, PresetFileLoader& loader,
                    RenderLogger& logger, std::FILE* out, std::FILE* err)
    {
        juce::String name, description;
        std::vector<std::string> warnings;
        logger.startCollecting();
        if (isJsonPatchFile (file))
        {
            auto read = readJsonPatchFile (engine, file, loader);
            const auto loadMessages = logger.takeCollected();
            if (! read.ok)
            {
                fail (err, options.presetPath, read.reason);
                return false;
            }
            name = read.name;
            description = read.description;
            for (const auto& warning : read.warnings)
                warnings.push_back (options.presetPath + ": " + warning);
            for (const auto& message : loadMessages)
                warnings.push_back (message.toStdString());
        }
        else
        {
            const auto read = readPresetFile (engine, file, loader);
            const auto loadMessages = logger.takeCollected();
            if (! read.ok)
            {
                fail (err, options.presetPath, read.reason);
                return false;
            }
            for (const auto& message : loadMessages)
                warnings.push_back (message.toStdString());
            juce::MemoryBlock bytes;
            if (file.loadFileAsData (bytes))
                if (const auto notes = readPatchNotes (file, bytes.getData(), bytes.getSize()))
                {
                    name = notes->name;
                    description = notes->description;
                }
        }
        // --quiet leaves out the description, but never a warning: each says the patch sounds
        // otherwise than written.
        if (description.isNotEmpty() && ! options.quiet)
            std::fprintf (out, "%s: %s\n", name.isNotEmpty() ? name.toRawUTF8() : options.presetPath.c_str(), description.toRawUTF8());
        for (const auto& warning : warnings)
            std::fprintf (err, "sonavor-render: warning: %s\n", warning.c_str());
        return true;
    }

    // Below -90 dBFS on every written channel counts as silence.
    constexpr float kSilenceLevel = 3.1622777e-5f;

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
    InterruptCatcher catcher;

    // "-" as the output writes the WAV stream to standard output, so every other line goes
    // to standard error; "-" as the patch reads it from standard input.
    const bool toStandardOutput = options.outputPath == "-";
    if (toStandardOutput)
        out = err;
    const auto outputFile = fileFromArgument (options.outputPath);
    if (! toStandardOutput && options.presetPath != "-" && sameFile (outputFile, fileFromArgument (options.presetPath)))
        return fail (err, options.outputPath, "is the patch itself; give another output file");
    if (! toStandardOutput && ! options.inputPath.empty() && sameFile (outputFile, fileFromArgument (options.inputPath)))
        return fail (err, options.outputPath, "is the input file itself; give another output file");
    juce::TemporaryFile standardInput;
    if (std::string reason; options.presetPath == "-" && ! tools::copyStandardInput (standardInput, kMaxPresetFileBytes, reason))
        return fail (err, "standard input", reason);
    const auto patchFile = options.presetPath == "-" ? standardInput.getFile() : fileFromArgument (options.presetPath);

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
    SampleDirectoryLoader mediaLoader (samplesDirectory);

    // Plug-ins for VST slots: the folder named, or the "plugins" folder beside the renderer
    // when there is one (a render creates no folder and keeps no crash record).
    const auto pluginsDirectory = options.pluginsDirectory.empty()
                                      ? juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("plugins")
                                      : fileFromArgument (options.pluginsDirectory);
    if (! options.pluginsDirectory.empty() && ! pluginsDirectory.isDirectory())
        return fail (err, options.pluginsDirectory, "not a directory");
    // Plug-in instances are created and given programs on the message thread: this one.
    const juce::ScopedJuceInitialiser_GUI framework;
    if (pluginsDirectory.isDirectory())
    {
        auto scan = PluginScanSettings::besideExecutable();
        scan.pluginsDirectory = pluginsDirectory;
        scan.ignoreFile = juce::File();
        scanForPlugins (scan);
    }

    Sonavor engine { createModuleProcessorsWithPlugins };
    PluginHost plugins (*pluginModuleOf (engine));
    plugins.setCreatesWindows (false);
    PluginFileLoader loader (plugins, mediaLoader);
    engine.setWorkerAffinity (allowedCores());
    engine.setWorkerCount (options.threads - 1);
    engine.setBufferSize (options.blockSize, (double) options.sampleRateHz);
    while (! engine.workersReady())
        std::this_thread::yield();

    if (catcher.interrupted() || ! loadPatch (engine, patchFile, options, loader, logger, out, err))
        return catcher.interrupted() ? interruptedExit (err, options) : RenderExit::failure;

    WavFileOutput output (outputFile, options.sampleRateHz, options.channels, toStandardOutput ? stdout : nullptr);
    std::string reason;
    if (! output.open (reason))
        return fail (err, options.outputPath, reason);

    const auto totalSamples = std::max<juce::int64> (1, std::llround (options.seconds * options.sampleRateHz));
    BlockRenderer renderer (engine, options.blockSize, options.channels);
    ProgressBar progress (stderr, ! options.quiet && err == stderr && isatty (fileno (stderr)) != 0);

    const std::clock_t cpuStart = std::clock();
    for (juce::int64 done = 0; done < totalSamples;)
    {
        if (catcher.interrupted())
        {
            progress.finish();
            return interruptedExit (err, options);
        }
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

    if (catcher.interrupted())
        return interruptedExit (err, options);
    if (! output.commit (reason))
        return fail (err, options.outputPath, reason);
    if (! options.quiet)
        printSummary (out, options, totalSamples, cpuSeconds, renderer);
    // Clipping and silence say the file is not what was meant: said even with --quiet.
    if (renderer.clippedSamples() > 0)
        std::fprintf (err, "sonavor-render: %s: %lld samples clipped\n", options.outputPath.c_str(), renderer.clippedSamples());
    bool silent = true;
    for (int c = 0; c < options.channels; ++c)
        silent = silent && renderer.peak (c) < kSilenceLevel;
    if (silent)
        std::fprintf (err, "sonavor-render: %s: output silent (every channel below -90 dBFS)\n", options.outputPath.c_str());
    return RenderExit::success;
}

RenderExit renderCommand (const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err)
{
    if (tools::CommandLine::asksForHelp (tools::argumentList ("sonavor-render", arguments), 0))
    {
        std::fprintf (out, "%s\n%s", renderUsage(), renderHelp());
        return RenderExit::success;
    }
    if (arguments.size() == 1 && arguments[0] == "--version")
    {
        std::fprintf (out, "sonavor-render %s\n", SONAVOR_VERSION);
        return RenderExit::success;
    }
    const auto parsed = parseRenderOptions (arguments);
    if (! parsed.options)
    {
        std::fprintf (err, "sonavor-render: %s\n%s", parsed.error.c_str(), renderUsage());
        return RenderExit::badUsage;
    }
    return runRender (*parsed.options, out, err);
}
} // namespace sonavor::render
