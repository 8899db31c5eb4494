// Walks the chunks of a version 5 preset image without an engine: for dump and check.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace sonavor::presettool
{
struct PresetHeader
{
    std::uint32_t version = 0;
    std::uint32_t chunkIdCount = 0;
    std::string name;
};

// One chunk as found in the file.
struct ChunkEntry
{
    std::int64_t offset = 0;    // bytes from the start of the file
    std::int32_t size = 0;      // as written in the chunk
    std::int32_t id = 0;
    bool global = false;        // no slot field
    std::int32_t slot = -1;
    std::vector<std::int32_t> fields;  // index fields after the slot
    std::string value;          // the value as text; empty for chunks without one
};

// What a walk found: the header, the chunks read and the problems, one line each.
struct WalkResult
{
    bool headerRead = false;
    PresetHeader header;
    std::vector<ChunkEntry> chunks;
    std::vector<std::string> problems;   // what makes the readers refuse the file
    std::vector<std::string> warnings;   // what the readers skip or ignore, reading the rest
};

// Reads the header and every chunk of the image. A chunk of an unknown id is skipped by
// its size; the walk stops at the first chunk whose size or fields cannot be followed.
// Problems, which the version 5 reader refuses as well: sizes below 8 or past the end,
// sizes that disagree with the id's layout, strings longer than a preset holds, files cut
// inside the header or a chunk or right after the header. Warnings, for what the readers
// skip or ignore: ids outside the name table (ids inside it that nothing reads are
// skipped quietly), slots outside 0..63, index fields outside the parameter's shape.
// Any thread.
WalkResult walkPreset (const std::vector<std::uint8_t>& image);
} // namespace sonavor::presettool
