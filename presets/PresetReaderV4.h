// The legacy version 4 preset reader: a fixed sequence of tagged values in three sections.
#pragma once

#include "presets/PresetFileLoader.h"
#include "presets/PresetReader.h"

#include <cstdint>

namespace sonavor
{
// Version 4 files are read, never written. Message thread; the caller holds the engine
// lock while a body is read.
class PresetReaderV4 final : public PresetReaderInt
{
public:
    static constexpr const char* kMagic = "lumitrax corvel preset";
    static constexpr std::uint32_t kFormatVersion = 0x80000004u;
    static constexpr std::uint32_t kIdCount = 0x800000C9u;  // 201 ids

    // The tag that precedes every value: id (0..200), face or slot index, list element
    // and low byte, from the most significant byte down.
    static constexpr std::uint32_t tag (int id, int index, int sub = 0, int low = 0) noexcept
    {
        return ((std::uint32_t) id << 24) | ((std::uint32_t) (index & 0xff) << 16)
               | ((std::uint32_t) (sub & 0xff) << 8) | (std::uint32_t) (low & 0xff);
    }

    explicit PresetReaderV4 (PresetFileLoader& loader = pathRecordingLoader()) noexcept : loader (loader) {}

    bool readHeader (juce::InputStream& stream, juce::String& name) override;
    // Faces, slots and globals; every value must carry its expected tag. Stops with false
    // at the first missing or mistagged value.
    bool readBody (Sonavor& patch, juce::InputStream& stream, juce::int64 startPosition) override;

private:
    PresetFileLoader& loader;
};
} // namespace sonavor
