// Command-line options of the offline renderer and their parser.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace sonavor::render
{
struct RenderOptions
{
    std::string presetPath;
    std::string outputPath;
    double seconds = 10.0;        // rendered duration, > 0
    int sampleRateHz = 48000;     // one of the rates of the sample-rate table
    int blockSize = 128;          // the table's block size for the rate unless --block is given
    int channels = 2;             // first K of the 24 engine outputs, 1..24
    int threads = 1;              // threads processing slots: the block function's and 0..2 workers
    std::string inputPath;        // empty: silent inputs
    std::string samplesDirectory; // empty: relative media paths stay as the preset names them
    std::string pluginsDirectory; // empty: the "plugins" folder beside the renderer
    bool quiet = false;
};

struct ParsedOptions
{
    std::optional<RenderOptions> options;  // set when the command line was valid
    std::string error;                     // one line naming the fault otherwise
};

// The block size the sample-rate table gives for a rate; 0 for a rate not in the table.
int tableBlockSize (int sampleRateHz) noexcept;

// Parses the arguments after the program name: options as "--name value" or
// "--name=value" in any order, then the patch and the output file. Any thread.
ParsedOptions parseRenderOptions (const std::vector<std::string>& arguments);

// The usage text printed with a usage error.
const char* renderUsage() noexcept;
// What --help prints after the usage.
const char* renderHelp() noexcept;
} // namespace sonavor::render
