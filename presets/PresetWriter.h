// Preset writing: the writer interface and the version 5 writer.
#pragma once

#include "presets/ChunkIds.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

namespace sonavor
{
class Sonavor;

class PresetWriterInt
{
public:
    virtual ~PresetWriterInt() = default;
    // The file header with the preset's display name. Throws WritePresetException.
    virtual void writeHeader (juce::OutputStream& stream, const juce::String& presetName) = 0;
    // Every chunk of the patch. Throws WritePresetException.
    virtual void writeBody (Sonavor& patch, juce::OutputStream& stream) = 0;
};

// Version 5: a header, then one self-sized chunk per stored value. Message thread.
class PresetWriterV5 final : public PresetWriterInt
{
public:
    static constexpr const char* kMagic = "sonavor";
    static constexpr std::uint32_t kFormatVersion = 0x80000005u;
    static constexpr std::uint32_t kChunkIdCount = 0x80000000u | (std::uint32_t) kNumChunkIds;

    // Magic, format version, chunk-id count and name.
    void writeHeader (juce::OutputStream& stream, const juce::String& presetName) override;
    // The chunks of every non-empty slot in slot order, then the six global chunks. The
    // stream must support repositioning: each chunk's size is written after its payload.
    void writeBody (Sonavor& patch, juce::OutputStream& stream) override;

    // Per chunk id: chunks written and their bytes since the statistics were zeroed.
    void zeroStatistics() noexcept;
    int chunkCount (int id) const noexcept;
    int chunkBytes (int id) const noexcept;
    // One log line per id written: "\t\t<name>: <n> chunks (<bytes> bytes)".
    void logStatistics() const;

private:
    std::array<int, kNumChunkIds> counts {};
    std::array<int, kNumChunkIds> bytes {};
};
} // namespace sonavor
