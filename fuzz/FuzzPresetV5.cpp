// libFuzzer target of the version 5 reader. Whatever a file holds, the read must stay in
// the patch and end; and the patch it leaves must survive a write and read unchanged.
#include "FuzzSupport.h"

#include "presets/PresetReaderV5.h"
#include "presets/PresetWriter.h"

#include <cstdlib>
#include <cstring>

namespace
{
juce::MemoryBlock writePatch (sonavor::Sonavor& engine)
{
    sonavor::PresetWriterV5 writer;
    juce::MemoryOutputStream stream (256);
    writer.writeHeader (stream, "fuzz");
    writer.writeBody (engine, stream);
    return stream.getMemoryBlock();
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    sonavor::fuzz::installSilentLogger();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    using namespace sonavor;
    auto& engine = fuzz::freshEngine (0);
    juce::MemoryInputStream stream (data, size, false);
    PresetReaderV5 reader;
    juce::String name;
    if (! reader.readHeader (stream, name))
        return 0;
    reader.readBody (engine, stream, stream.getPosition());

    // Whatever was applied is a patch like any other: written, read back and written
    // again, it gives the same bytes.
    const auto first = writePatch (engine);
    auto& copy = fuzz::freshEngine (1);
    juce::MemoryInputStream again (first, false);
    if (! reader.readHeader (again, name) || ! reader.readBody (copy, again, again.getPosition()))
        std::abort();
    const auto second = writePatch (copy);
    if (first != second)
        std::abort();
    return 0;
}
