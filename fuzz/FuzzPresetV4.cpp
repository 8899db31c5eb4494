// libFuzzer target of the version 4 reader. The first byte chooses the input's form: odd,
// the whole file; even, the rest follows a valid header and face section, so the fuzzer
// spends its time in the slot sections instead of rediscovering 2752 face tags.
#include "FuzzSupport.h"

#include "presets/PresetReaderV4.h"
#include "tests/presets/LegacyV4Writer.h"

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    sonavor::fuzz::installSilentLogger();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    using namespace sonavor;
    if (size == 0)
        return 0;
    static const auto validPrefix = test::LegacyV4Writer::writeUpTo (test::LegacyPatch(), 0, "fuzz");
    std::vector<std::uint8_t> file;
    if ((data[0] & 1) == 0)
        file = validPrefix;
    file.insert (file.end(), data + 1, data + size);

    auto& engine = fuzz::freshEngine();
    PresetReaderV4 reader;
    juce::String name;
    juce::MemoryInputStream stream (file.data(), file.size(), false);
    if (reader.readHeader (stream, name))
        reader.readBody (engine, stream, stream.getPosition());
    return 0;
}
