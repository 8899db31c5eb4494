// The version 5 preset reader: header check and the chunk loop.
#pragma once

#include "presets/PresetFileLoader.h"
#include "presets/PresetReader.h"

#include <array>

namespace sonavor
{
class ChunkApplier;
class PresetInput;

// Message thread; a body is read into a patch no block renders (the spare engine of
// Sonavor::replacePatch) or with the engine held (Sonavor::editPatch).
class PresetReaderV5 final : public PresetReaderInt
{
public:
    // loader: where the files named by the preset go (by default their paths are recorded).
    explicit PresetReaderV5 (PresetFileLoader& loader = pathRecordingLoader()) noexcept : loader (loader) {}

    bool readHeader (juce::InputStream& stream, juce::String& name) override;
    bool readBody (Sonavor& patch, juce::InputStream& stream, juce::int64 startPosition) override;

private:
    // One chunk: true when it was consumed or skipped; throws ReadPresetException when the
    // stream ends inside it or an unknown chunk cannot be skipped by its size.
    bool readChunk (ChunkApplier& applier, juce::InputStream& stream, PresetInput& in);

    PresetFileLoader& loader;
    // Per load: "inToggle__" entries recorded per input channel.
    std::array<int, 16> inToggleCounts {};
};
} // namespace sonavor
