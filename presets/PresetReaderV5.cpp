// The version 5 preset reader.
#include "presets/PresetReaderV5.h"

#include "presets/ChunkApplier.h"
#include "presets/ChunkLayout.h"
#include "presets/PresetStream.h"
#include "presets/PresetWriter.h"

namespace sonavor
{
namespace
{
    constexpr int kChunkHeaderBytes = 8;  // size and id
} // namespace

bool PresetReaderV5::readHeader (juce::InputStream& stream, juce::String& name)
{
    if (! stream.setPosition (0))
        return false;
    try
    {
        PresetInput in (stream);
        const auto magic = in.readString();
        const auto version = (std::uint32_t) in.readInt();
        in.readInt();  // the chunk-id count is not checked
        const auto text = in.readString();
        name = juce::String::fromUTF8 (text.data(), (int) text.size());
        return magic == PresetWriterV5::kMagic && version == PresetWriterV5::kFormatVersion;
    }
    catch (const PresetException&)
    {
        return false;
    }
}

bool PresetReaderV5::readBody (Sonavor& patch, juce::InputStream& stream, juce::int64 startPosition)
{
    if (! stream.setPosition (startPosition))
        return false;
    try
    {
        // The writer always writes the global chunks: a file that ends after its header
        // has lost its body.
        if (stream.isExhausted())
            throw ReadPresetException();
        inToggleCounts.fill (0);
        PresetInput in (stream);
        ChunkApplier applier (patch, loader, inToggleCounts);
        while (! stream.isExhausted())
            readChunk (applier, stream, in);
        return true;
    }
    catch (const PresetException&)
    {
        return false;
    }
}

bool PresetReaderV5::readChunk (ChunkApplier& applier, juce::InputStream& stream, PresetInput& in)
{
    const auto chunkStart = stream.getPosition();
    const int size = in.readInt();
    ChunkFields chunk;
    chunk.id = in.readInt();
    const auto& format = chunkFormat (chunk.id);

    if (format.isKnown())
    {
        if (! format.global)
            chunk.slot = in.readInt();
        if (format.indexFields >= 1)
            chunk.index1 = in.readInt();
        if (format.indexFields >= 2)
            chunk.index2 = in.readInt();
        switch (format.value)
        {
            case ChunkValue::integer:
            case ChunkValue::flag: chunk.number = in.readInt(); break;
            case ChunkValue::real: chunk.number = in.readDouble(); break;
            case ChunkValue::realPair:
                chunk.number = in.readDouble();
                chunk.number2 = in.readDouble();
                break;
            case ChunkValue::text: chunk.text = in.readString(); break;
            default: break;
        }
        // The size is read back against the id's layout: a chunk that claims another size
        // is damaged, and so is everything after it, whose start its size would give.
        if (stream.getPosition() - chunkStart != size)
            throw ReadPresetException();
        applier.apply (chunk);
        return true;
    }

    juce::Logger::writeToLog ("\t\t\treadChunk: Unrecognized chunk found, skipping " + juce::String (size) + " bytes");
    // A size that does not even cover its own size and id, or that runs past the end,
    // cannot be skipped: the body is malformed from here on.
    const auto chunkEnd = chunkStart + size;
    const auto totalLength = stream.getTotalLength();
    if (size < kChunkHeaderBytes || (totalLength >= 0 && chunkEnd > totalLength) || ! stream.setPosition (chunkEnd)
        || stream.getPosition() != chunkEnd)
        throw ReadPresetException();
    return true;
}
} // namespace sonavor
