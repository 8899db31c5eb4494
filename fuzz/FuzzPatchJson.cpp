// libFuzzer target of the JSON patch reader. Whatever a document holds, the read either
// builds a patch or refuses with the one error type the tools report; and a patch it
// accepts is one the preset writer writes and the version 5 reader reads back.
#include "FuzzSupport.h"

#include "presets/PresetReaderV5.h"
#include "presets/PresetWriter.h"
#include "tools/preset/PresetJson.h"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    sonavor::fuzz::installSilentLogger();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    using namespace sonavor;
    auto& engine = fuzz::freshEngine (0);
    presettool::JsonPatch patch;
    try
    {
        patch = presettool::patchFromJson (engine, juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size));
    }
    catch (const presettool::JsonPatchError&)
    {
        return 0;
    }

    PresetWriterV5 writer;
    juce::MemoryOutputStream stream (4096);
    writer.writeHeader (stream, patch.name);
    writer.writeBody (engine, stream);
    auto& copy = fuzz::freshEngine (1);
    juce::MemoryInputStream again (stream.getData(), stream.getDataSize(), false);
    PresetReaderV5 reader;
    juce::String name;
    if (! reader.readHeader (again, name) || ! reader.readBody (copy, again, again.getPosition()))
        std::abort();
    return 0;
}
