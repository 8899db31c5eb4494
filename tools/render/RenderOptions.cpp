// Command-line parsing of the offline renderer.
#include "tools/render/RenderOptions.h"

#include "engine/EngineConstants.h"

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

    std::optional<double> parseNumber (const std::string& text)
    {
        if (text.empty())
            return std::nullopt;
        errno = 0;
        char* end = nullptr;
        const double value = std::strtod (text.c_str(), &end);
        if (errno != 0 || end != text.c_str() + text.size() || ! std::isfinite (value))
            return std::nullopt;
        return value;
    }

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

    ParsedOptions failure (std::string message) { return { std::nullopt, std::move (message) }; }
} // namespace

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
           "                      [--input FILE.wav] [--samples DIR] [--quiet] PRESET OUTPUT.wav\n";
}

ParsedOptions parseRenderOptions (const std::vector<std::string>& arguments)
{
    RenderOptions options;
    std::vector<std::string> positional;
    std::optional<int> explicitBlock;

    for (size_t i = 0; i < arguments.size(); ++i)
    {
        const std::string& arg = arguments[i];
        if (arg == "--quiet")
        {
            options.quiet = true;
            continue;
        }
        if (arg == "--")
        {
            positional.insert (positional.end(), arguments.begin() + (long) i + 1, arguments.end());
            break;
        }
        if (arg.size() < 2 || arg[0] != '-' || arg[1] != '-')
        {
            positional.push_back (arg);
            continue;
        }
        if (i + 1 >= arguments.size())
            return failure ("option " + arg + " needs a value");
        const std::string& value = arguments[++i];

        if (arg == "--seconds")
        {
            const auto seconds = parseNumber (value);
            if (! seconds || *seconds <= 0.0 || *seconds > kMaxSeconds)
                return failure ("--seconds wants a duration above 0 and at most 86400, not '" + value + "'");
            options.seconds = *seconds;
        }
        else if (arg == "--rate")
        {
            const auto rate = parseInteger (value);
            if (! rate || tableBlockSize (*rate) == 0)
                return failure ("--rate wants 48000, 96000 or 192000, not '" + value + "'");
            options.sampleRateHz = *rate;
        }
        else if (arg == "--block")
        {
            const auto block = parseInteger (value);
            if (! block || *block < 1 || *block > kMaxBlockSize)
                return failure ("--block wants a block size from 1 to 8192, not '" + value + "'");
            explicitBlock = *block;
        }
        else if (arg == "--channels")
        {
            const auto channels = parseInteger (value);
            if (! channels || *channels < 1 || *channels > kNumIoChannels)
                return failure ("--channels wants a count from 1 to 24, not '" + value + "'");
            options.channels = *channels;
        }
        else if (arg == "--input")
        {
            if (value.empty())
                return failure ("--input wants a file name");
            options.inputPath = value;
        }
        else if (arg == "--samples")
        {
            if (value.empty())
                return failure ("--samples wants a directory");
            options.samplesDirectory = value;
        }
        else
        {
            return failure ("unknown option " + arg);
        }
    }

    if (positional.size() != 2)
        return failure ("expected a preset and an output file, got " + std::to_string (positional.size()) + " file argument(s)");
    options.presetPath = positional[0];
    options.outputPath = positional[1];
    options.blockSize = explicitBlock.value_or (tableBlockSize (options.sampleRateHz));
    return { options, {} };
}
} // namespace sonavor::render
