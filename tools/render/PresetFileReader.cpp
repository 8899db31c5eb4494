// Preset format detection and loading for the offline renderer.
#include "tools/render/PresetFileReader.h"

#include "engine/Sonavor.h"
#include "presets/PatchReset.h"
#include "presets/PresetReaderV4.h"
#include "presets/PresetReaderV5.h"
#include "presets/PresetWriter.h"
#include "presets/RegularFile.h"
#include "presets/XmlPresetReader.h"

#include <cstring>
#include <string_view>

namespace sonavor::render
{
namespace
{
    PresetReadResult refused (std::string reason) { return { false, std::move (reason) }; }

    // A file cut inside the version 5 header still starts with (part of) the magic. The
    // magic ends with its zero byte, so a text preset that merely begins with the same
    // letters is not taken for a damaged binary one.
    bool startsLikeVersion5 (const juce::MemoryBlock& image)
    {
        const std::string_view magic (PresetWriterV5::kMagic, std::strlen (PresetWriterV5::kMagic) + 1);
        const size_t n = std::min (image.getSize(), magic.size());
        return n > 0 && std::memcmp (image.getData(), magic.data(), n) == 0;
    }

    // The body replaces the running patch as one patch edit.
    bool readBodyAsEdit (Sonavor& engine, PresetReaderInt& reader, juce::InputStream& stream, juce::int64 bodyStart)
    {
        return engine.editPatch ([&] {
            resetPatchForLoad (engine);
            return reader.readBody (engine, stream, bodyStart);
        });
    }

    bool readXmlAsEdit (Sonavor& engine, const juce::MemoryBlock& image, PresetFileLoader& loader)
    {
        return engine.editPatch ([&] {
            resetPatchForLoad (engine);
            return readXmlPresetText (engine, std::string_view (static_cast<const char*> (image.getData()), image.getSize()), loader);
        });
    }
} // namespace

PresetReadResult readPresetFile (Sonavor& engine, const juce::File& file, PresetFileLoader& loader)
{
    if (file.isDirectory())
        return refused ("is a directory, not a preset");
    // A FIFO or device given as the preset is refused at once instead of blocking the
    // open or reading without end.
    juce::MemoryBlock image;
    juce::String refusal;
    if (! readRegularFile (file, kMaxPresetFileBytes, image, refusal))
        return refused (refusal.toStdString());
    return readPresetImage (engine, image, loader);
}

PresetReadResult readPresetImage (Sonavor& engine, const juce::MemoryBlock& image, PresetFileLoader& loader)
{
    if (image.getSize() == 0)
        return refused ("empty file, not a preset");

    juce::MemoryInputStream stream (image, false);
    PresetReaderV4 readerV4 (loader);
    PresetReaderV5 readerV5 (loader);
    juce::String name;
    PresetReaderInt* reader = nullptr;
    if (readerV4.readHeader (stream, name))
        reader = &readerV4;
    else if (readerV5.readHeader (stream, name))
        reader = &readerV5;

    if (reader != nullptr)
    {
        const auto bodyStart = stream.getPosition();
        if (! readBodyAsEdit (engine, *reader, stream, bodyStart))
            return refused ("truncated or malformed preset body");
        return { true, {} };
    }
    if (startsLikeVersion5 (image))
        return refused ("truncated or malformed preset header");
    if (readXmlAsEdit (engine, image, loader))
        return { true, {} };
    return refused ("not a preset (no version 5, version 4 or XML preset header)");
}
} // namespace sonavor::render
