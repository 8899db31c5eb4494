// The preset stream primitives: little-endian ints and doubles, zero-terminated UTF-8 strings.
#pragma once

#include "presets/PresetException.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace sonavor
{
// The longest string a preset holds, without its zero byte: far above any name, media
// path (4096 at most on Linux) or plug-in reference, far below what would make a preset
// large. Readers refuse longer strings and the tools never write them.
inline constexpr size_t kMaxPresetStringBytes = 65536;

// Reads the primitives from a stream; every read checks for the end of the stream first
// and throws ReadPresetException when the field is not there in full. Message thread.
class PresetInput
{
public:
    explicit PresetInput (juce::InputStream& streamToUse) noexcept : stream (streamToUse) {}

    bool exhausted() { return stream.isExhausted(); }

    std::int32_t readInt()
    {
        unsigned char bytes[4];
        readExactly (bytes, sizeof (bytes));
        return (std::int32_t) juce::ByteOrder::littleEndianInt (bytes);
    }

    double readDouble()
    {
        unsigned char bytes[8];
        readExactly (bytes, sizeof (bytes));
        const auto bits = juce::ByteOrder::littleEndianInt64 (bytes);
        double value;
        std::memcpy (&value, &bits, sizeof (value));
        return value;
    }

    // The bytes up to the zero byte; a string that the stream ends before its zero byte,
    // or longer than kMaxPresetStringBytes, is not a string and throws.
    std::string readString()
    {
        if (stream.isExhausted())
            throw ReadPresetException();
        std::string text;
        for (;;)
        {
            char c;
            if (stream.read (&c, 1) != 1)
                throw ReadPresetException();
            if (c == 0)
                return text;
            if (text.size() == kMaxPresetStringBytes)
                throw ReadPresetException();
            text.push_back (c);
        }
    }

private:
    void readExactly (void* destination, int numBytes)
    {
        if (stream.isExhausted() || stream.read (destination, numBytes) != numBytes)
            throw ReadPresetException();
    }

    juce::InputStream& stream;
};

// Writes the primitives; a failed write throws WritePresetException. Message thread.
class PresetOutput
{
public:
    explicit PresetOutput (juce::OutputStream& streamToUse) noexcept : stream (streamToUse) {}

    void writeInt (std::int32_t value) { check (stream.writeInt (value)); }
    void writeDouble (double value) { check (stream.writeDouble (value)); }

    // The text up to its first zero byte (a zero inside would end the string on reading),
    // then the terminating zero.
    void writeString (std::string_view text)
    {
        const auto length = std::min (text.find ('\0'), text.size());
        if (length > 0)
            check (stream.write (text.data(), length));
        check (stream.writeByte (0));
    }

    juce::int64 position() { return stream.getPosition(); }
    void setPosition (juce::int64 position) { check (stream.setPosition (position)); }

private:
    static void check (bool written)
    {
        if (! written)
            throw WritePresetException();
    }

    juce::OutputStream& stream;
};
} // namespace sonavor
