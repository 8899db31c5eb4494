// Command-line parsing of the offline renderer.
#include "tools/render/RenderOptions.h"

#include "engine/EngineConstants.h"
#include "tools/render/CommandLine.h"

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace sonavor::render
{
namespace
{
    // {rate, block size} rows of the sample-rate table.
    constexpr std::array<std::pair<int, int>, 3> kRateTable { { { 48000, 128 }, { 96000, 256 }, { 192000, 128 } } };

    // Longest render accepted: a day of audio keeps the sample count far inside int64.
    constexpr double kMaxSeconds = 86400.0;
    constexpr int kMaxBlockSize = 8192;

    // Accepts a value only when strtod consumes the whole text and the result is finite, so "10s",
    // "inf" and "nan" are refused while "1e3" gives 1000.
    std::optional<double> parseNumber (const std::string& text)
    {
        if (text.empty())
            return std::nullopt;
        // strtod sets errno only on a range error, so a stale value from an earlier call must be
        // cleared first.
        errno = 0;
        char* end = nullptr;
        const double value = std::strtod (text.c_str(), &end);
        if (errno != 0 || end != text.c_str() + text.size() || ! std::isfinite (value))
            return std::nullopt;
        return value;
    }

    // Base-10 only, so "08" reads as 8. The bound of plus or minus 1000000000 keeps the cast to
    // int in range even where long is wider than int.
    std::optional<int> parseInteger (const std::string& text)
    {
        if (text.empty())
            return std::nullopt;
        errno = 0;
        char* end = nullptr;
        const long value = std::strtol (text.c_str(), &end, 10);
        if (errno != 0 || end != text.c_str() + text.size() || value < -1000000000L || value > 1000000000L)
            return std::nullopt;
        return (int) value;
    }

    // Builds the failed result: no options and the one-line message.
    ParsedOptions failure (std::string message) { return { std::nullopt, std::move (message) }; }
} // namespace

// A linear search of the three table rows: 96000 gives 256, while 44100 gives 0, which
// parseRenderOptions takes to mean an unsupported rate.
int tableBlockSize (int sampleRateHz) noexcept
{
    for (const auto& [rate, block] : kRateTable)
        if (rate == sampleRateHz)
            return block;
    return 0;
}

const char* renderUsage() noexcept
{
    return "usage: sonavor-render [--seconds S] [--rate 48000|96000|192000] [--block N] [--channels K]\n"
           "                      [--threads 1|2|3] [--input FILE.wav] [--samples DIR] [--plugins DIR]\n"
           "                      [--quiet] PATCH OUTPUT.wav\n"
           "       sonavor-render --help | --version\n";
}

const char* renderHelp() noexcept
{
    return "Renders a patch offline into a 32-bit float WAV file.\n"
           "\n"
           "PATCH is a JSON patch (as written by hand or by sonavor-preset to-json) or a preset file\n"
           "(version 5, version 4 or XML); - reads it from standard input. OUTPUT.wav - writes the WAV\n"
           "to standard output (every message then goes to standard error), as sox does. Options take\n"
           "their value as --name value or --name=value.\n"
           "\n"
           "  --seconds S        duration to render, above 0 and at most 86400 (default 10)\n"
           "  --rate R           sample rate: 48000, 96000 or 192000 (default 48000)\n"
           "  --block N          block size 1..8192 (default: 128 at 48 and 192 kHz, 256 at 96 kHz)\n"
           "  --channels K       write the first K of the 24 outputs, 1..24 (default 2)\n"
           "  --threads T        threads that process the modules: 1 (default) renders on one core;\n"
           "                     3 runs the two workers of the instrument beside it; the output is the same\n"
           "  --input FILE.wav   feed the file's channels to inputs 1, 2, ... (default: silence)\n"
           "  --samples DIR      find the patch's relative sample, wavetable and scale names here\n"
           "  --plugins DIR      plug-ins for the patch's VST slots (LV2 bundles, VST3 modules),\n"
           "                     searched recursively (default: the \"plugins\" folder beside\n"
           "                     sonavor-render; none there: VST slots stay silent, with a warning)\n"
           "  --quiet            leave out the description, summary and progress; errors and the\n"
           "                     warnings that say the result is not as written (clipping, silence,\n"
           "                     clamped values, missing media) are still printed\n"
           "\n"
           "Prints the patch's description, then a summary with each channel's peak; warns when\n"
           "samples reached full scale and when the output is silent. Ctrl-C stops the render and\n"
           "leaves OUTPUT.wav as it was.\n";
}

// Parses with the value-taking options and the single flag, then checks each option in turn,
// returning on the first bad one. Block size is settled last because its default depends on the
// rate.
ParsedOptions parseRenderOptions (const std::vector<std::string>& arguments)
{
    RenderOptions options;
    tools::CommandLine line;
    std::string error;
    if (! line.parse (tools::argumentList ("sonavor-render", arguments), 0,
                      { "--seconds", "--rate", "--block", "--channels", "--threads", "--input", "--samples", "--plugins" },
                      { "--quiet" }, error))
        return failure (error);
    options.quiet = line.has ("--quiet");

    if (const auto value = line.value ("--seconds"))
    {
        const auto seconds = parseNumber (*value);
        // The accepted range is above 0 up to and including kMaxSeconds, so 0 and 86400.5 are
        // refused.
        if (! seconds || *seconds <= 0.0 || *seconds > kMaxSeconds)
            return failure ("--seconds wants a duration above 0 and at most 86400, not '" + *value + "'");
        options.seconds = *seconds;
    }
    if (const auto value = line.value ("--rate"))
    {
        const auto rate = parseInteger (*value);
        // tableBlockSize doubles as the membership test for the allowed rates.
        if (! rate || tableBlockSize (*rate) == 0)
            return failure ("--rate wants 48000, 96000 or 192000, not '" + *value + "'");
        options.sampleRateHz = *rate;
    }
    // Held apart from options.blockSize until the end, so an absent --block can fall back to the
    // rate's table value.
    std::optional<int> explicitBlock;
    if (const auto value = line.value ("--block"))
    {
        const auto block = parseInteger (*value);
        if (! block || *block < 1 || *block > kMaxBlockSize)
            return failure ("--block wants a block size from 1 to 8192, not '" + *value + "'");
        explicitBlock = *block;
    }
    if (const auto value = line.value ("--channels"))
    {
        const auto channels = parseInteger (*value);
        // kNumIoChannels is the upper bound on the channel count.
        if (! channels || *channels < 1 || *channels > kNumIoChannels)
            return failure ("--channels wants a count from 1 to 24, not '" + *value + "'");
        options.channels = *channels;
    }
    if (const auto value = line.value ("--threads"))
    {
        const auto threads = parseInteger (*value);
        if (! threads || *threads < 1 || *threads > 3)
            return failure ("--threads wants 1, 2 or 3, not '" + *value + "'");
        options.threads = *threads;
    }
    if (const auto value = line.value ("--input"))
    {
        // Refuses an explicitly empty value such as "--input=", which would otherwise read as "no
        // input" and render silence.
        if (value->empty())
            return failure ("--input wants a file name");
        options.inputPath = *value;
    }
    if (const auto value = line.value ("--samples"))
    {
        if (value->empty())
            return failure ("--samples wants a directory");
        options.samplesDirectory = *value;
    }
    if (const auto value = line.value ("--plugins"))
    {
        if (value->empty())
            return failure ("--plugins wants a directory");
        options.pluginsDirectory = *value;
    }

    const auto& files = line.files();
    // Exactly two file arguments are needed, the patch first and the output second; any other
    // count is a usage error.
    if (files.size() != 2)
        return failure ("expected a patch and an output file, got " + std::to_string (files.size()) + " file argument(s)");
    options.presetPath = files[0].toStdString();
    options.outputPath = files[1].toStdString();
    // Example: "--rate 96000" alone gives 256, while "--rate 96000 --block 64" gives 64.
    options.blockSize = explicitBlock.value_or (tableBlockSize (options.sampleRateHz));
    return { options, {} };
}
} // namespace sonavor::render
