// What each chunk id holds in a version 5 preset, and which chunks each module type writes.
#pragma once

#include "presets/ChunkIds.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace sonavor
{
// The value that follows a chunk's index fields.
enum class ChunkValue : std::uint8_t
{
    unknown,     // an id this system neither writes nor reads
    none,        // nothing after the index fields
    integer,     // int
    flag,        // int, 0 or 1 when written, any non-zero value true when read
    real,        // double
    realPair,    // two doubles
    text         // UTF-8 bytes and a zero byte
};

struct ChunkFormat
{
    bool global = false;          // no slot field (the six global switches)
    std::uint8_t indexFields = 0; // ints between the slot and the value
    ChunkValue value = ChunkValue::unknown;
    // For chunks of a module's stored parameter: the catalog identifier (the chunk name
    // without its two underscores) and the extent of each index field; empty otherwise.
    std::string_view parameter;
    int count1 = 1;
    int count2 = 1;
    bool keepsDouble = false;     // the parameter is held in 64 bits (not narrowed to float)

    bool isKnown() const noexcept { return value != ChunkValue::unknown; }
    bool isModuleParameter() const noexcept { return ! parameter.empty(); }
    // True when both index fields lie inside the parameter's shape.
    bool indicesValid (int i1, int i2) const noexcept
    {
        return i1 >= 0 && i1 < count1 && i2 >= 0 && i2 < count2;
    }
};

// The format of a chunk id (0..213); an unknown format for any other id. Any thread.
const ChunkFormat& chunkFormat (int id) noexcept;

// A run of chunks written together: for i1 in 0..count1-1 and i2 in 0..count2-1, every
// id of the run in order (so per-layer and per-channel chunks interleave).
struct ChunkGroup
{
    int count1;
    int count2;
    std::span<const int> ids;
};

// The type-specific chunks of a module type, in writing order; empty for SWI, MAC, NO.
std::span<const ChunkGroup> moduleChunkGroups (int type) noexcept;

// Types that store "freq__" and "freqFine__" (SVF, NOI, LFO, GRA, WTO).
bool storesFrequency (int type) noexcept;
} // namespace sonavor
