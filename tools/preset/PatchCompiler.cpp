// JSON patch to version 5 preset bytes, shared by `from-json` and the renderer.
#include "tools/preset/PatchCompiler.h"

#include "presets/PresetWriter.h"

#include <memory>

namespace sonavor::presettool
{
CompiledPatch compileJsonPatch (const juce::String& jsonText, Sonavor::ProcessorFactory factory)
{
    auto engine = std::make_unique<Sonavor> (factory);
    CompiledPatch compiled;
    compiled.patch = patchFromJson (*engine, jsonText);
    juce::MemoryOutputStream stream (4096);
    PresetWriterV5 writer;
    writer.writeHeader (stream, compiled.patch.name);
    writer.writeBody (*engine, stream);
    compiled.preset = stream.getMemoryBlock();
    return compiled;
}
} // namespace sonavor::presettool
