// Helpers of the preset tests: engines, whole-file write and read, hand-built chunk files
// and a logger that keeps what it is told.
#pragma once

#include "tests/CapturingLogger.h"

#include "engine/Sonavor.h"
#include "presets/ChunkIds.h"
#include "presets/PresetException.h"
#include "presets/PresetReaderV5.h"
#include "presets/PresetWriter.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sonavor::test
{
using Bytes = std::vector<std::uint8_t>;

// A fresh engine (never started: the preset code only touches the patch).
inline std::unique_ptr<Sonavor> makeEngine() { return std::make_unique<Sonavor>(); }

inline Bytes toBytes (const juce::MemoryOutputStream& stream)
{
    const auto* data = static_cast<const std::uint8_t*> (stream.getData());
    return Bytes (data, data + stream.getDataSize());
}

// Header and body as the preset store writes them, into a growable memory stream.
inline Bytes writePreset (Sonavor& engine, const juce::String& name = "test preset     ",
                          PresetWriterV5* writerToUse = nullptr)
{
    PresetWriterV5 ownWriter;
    auto& writer = writerToUse != nullptr ? *writerToUse : ownWriter;
    juce::MemoryOutputStream stream (256);
    writer.zeroStatistics();
    writer.writeHeader (stream, name);
    writer.writeBody (engine, stream);
    return toBytes (stream);
}

struct ReadResult
{
    bool header = false;
    bool body = false;
    juce::String name;
};

// Header check, then the body from the position the header read left.
inline ReadResult readPreset (Sonavor& engine, const Bytes& file)
{
    juce::MemoryInputStream stream (file.data(), file.size(), false);
    PresetReaderV5 reader;
    ReadResult result;
    result.header = reader.readHeader (stream, result.name);
    if (result.header)
        result.body = reader.readBody (engine, stream, stream.getPosition());
    return result;
}

// Little-endian building blocks of hand-made preset files.
class ByteWriter
{
public:
    ByteWriter& i32 (std::int32_t v)
    {
        for (int b = 0; b < 4; ++b)
            bytes.push_back ((std::uint8_t) ((std::uint32_t) v >> (8 * b)));
        return *this;
    }
    ByteWriter& f64 (double v)
    {
        std::uint64_t bits;
        std::memcpy (&bits, &v, sizeof (bits));
        for (int b = 0; b < 8; ++b)
            bytes.push_back ((std::uint8_t) (bits >> (8 * b)));
        return *this;
    }
    ByteWriter& str (const std::string& s)
    {
        bytes.insert (bytes.end(), s.begin(), s.end());
        bytes.push_back (0);
        return *this;
    }
    ByteWriter& raw (const Bytes& b)
    {
        bytes.insert (bytes.end(), b.begin(), b.end());
        return *this;
    }

    Bytes bytes;
};

// A version 5 file made chunk by chunk. Each chunk gets its true size unless one is given.
class ChunkFile
{
public:
    explicit ChunkFile (std::uint32_t version = 0x80000005u, const std::string& name = "hand made       ")
    {
        out.str ("sonavor").i32 ((std::int32_t) version).i32 ((std::int32_t) 0x800000D6u).str (name);
    }

    // A module chunk: slot, then the ints, then an optional double or string.
    ChunkFile& ints (int id, int slot, std::initializer_list<std::int32_t> fields)
    {
        ByteWriter payload;
        payload.i32 (slot);
        for (auto f : fields)
            payload.i32 (f);
        return chunk (id, payload.bytes);
    }
    ChunkFile& real (int id, int slot, std::initializer_list<std::int32_t> indices, double value)
    {
        ByteWriter payload;
        payload.i32 (slot);
        for (auto f : indices)
            payload.i32 (f);
        payload.f64 (value);
        return chunk (id, payload.bytes);
    }
    ChunkFile& text (int id, int slot, std::initializer_list<std::int32_t> indices, const std::string& value)
    {
        ByteWriter payload;
        payload.i32 (slot);
        for (auto f : indices)
            payload.i32 (f);
        payload.str (value);
        return chunk (id, payload.bytes);
    }
    ChunkFile& global (int id, std::int32_t value)
    {
        ByteWriter payload;
        payload.i32 (value);
        return chunk (id, payload.bytes);
    }
    // Any payload after size and id, with the size field given or computed.
    ChunkFile& chunk (int id, const Bytes& payload, std::optional<std::int32_t> size = {})
    {
        out.i32 (size.value_or ((std::int32_t) (8 + payload.size()))).i32 (id).raw (payload);
        return *this;
    }
    ChunkFile& rawBytes (const Bytes& b)
    {
        out.raw (b);
        return *this;
    }

    const Bytes& bytes() const { return out.bytes; }

private:
    ByteWriter out;
};

// The chunk ids of a version 5 body in file order, read by their size fields.
inline std::vector<int> chunkSequence (const Bytes& file, std::size_t bodyStart)
{
    std::vector<int> ids;
    for (std::size_t p = bodyStart; p + 8 <= file.size();)
    {
        std::int32_t size, id;
        std::memcpy (&size, file.data() + p, 4);
        std::memcpy (&id, file.data() + p + 4, 4);
        ids.push_back (id);
        if (size < 8)
            break;
        p += (std::size_t) size;
    }
    return ids;
}

// Where the body of a version 5 file starts (after magic, version, count and name).
inline std::size_t bodyStart (const Bytes& file)
{
    std::size_t p = 8 + 4 + 4;
    while (p < file.size() && file[p] != 0)
        ++p;
    return p + 1;
}
} // namespace sonavor::test
