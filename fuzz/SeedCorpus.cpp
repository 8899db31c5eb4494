// Writes the seed corpora of the preset fuzz targets into a directory: version 5 files
// written by the writer, version 4 inputs written by the test writer, and XML documents.
// Usage: preset_seed_corpus <directory>   (creates v5/, v4/ and xml/ inside it)
#include "engine/Sonavor.h"
#include "presets/ChunkIds.h"
#include "presets/PresetWriter.h"
#include "tests/presets/LegacyV4Writer.h"

#include <juce_core/juce_core.h>

#include <iostream>

namespace
{
using namespace sonavor;

bool save (const juce::File& file, const void* data, size_t size)
{
    return file.getParentDirectory().createDirectory() && file.replaceWithData (data, size);
}

bool saveV5 (Sonavor& engine, const juce::File& file, const juce::MemoryBlock& extra = {})
{
    PresetWriterV5 writer;
    juce::MemoryOutputStream stream (256);
    writer.writeHeader (stream, "seed preset     ");
    writer.writeBody (engine, stream);
    stream.write (extra.getData(), extra.getSize());
    return save (file, stream.getData(), stream.getDataSize());
}

// Chunks the writer never emits: an id of an older product, and the read-only ids.
juce::MemoryBlock legacyChunks (int slot)
{
    juce::MemoryOutputStream s;
    const auto chunk = [&] (int size, int id) { s.writeInt (size); s.writeInt (id); };
    chunk (20, 100);                    s.writeInt (slot); s.writeDouble (0.5);
    chunk (16, ChunkId::divFactor);     s.writeInt (slot); s.writeInt (4);
    chunk (16, ChunkId::samplerLoop);   s.writeInt (slot); s.writeInt (1);
    chunk (12, ChunkId::samplerLayer);  s.writeInt (slot);
    chunk (28, ChunkId::pitchCalib);    s.writeInt (slot); s.writeDouble (1.0); s.writeDouble (2.0);
    chunk (20, ChunkId::outCh);         s.writeInt (slot); s.writeInt (3); s.writeInt (1);
    chunk (24, ChunkId::inToggle);      s.writeInt (slot); s.writeInt (2); s.writeInt (5); s.writeInt (1);
    chunk (20, ChunkId::samplerTuneFreq); s.writeInt (slot); s.writeDouble (300.0);
    chunk (20, ChunkId::xfade);         s.writeInt (slot); s.writeDouble (0.25);
    return s.getMemoryBlock();
}

bool writeV5Seeds (const juce::File& dir)
{
    auto engine = std::make_unique<Sonavor>();
    bool ok = saveV5 (*engine, dir.getChildFile ("empty.lcp"));

    // A routed pair on the grid, with the chunks of older builds appended.
    engine->setType (0, ModuleType::DCG);
    engine->setParameter (0, "dcLevel", 0, -0.25);
    engine->setType (1, ModuleType::OUT);
    engine->setParameter (1, "outCh8", 25, 1.0);
    engine->patch().setConnected (0, 1, true);
    engine->patch().setSend (0, 0, 37, true, 0.5f);
    engine->patch().setReceive (1, 37, true, 2.0f);
    engine->patch().place (0, 3, 0);
    engine->patch().place (1, 4, 1);
    ok = saveV5 (*engine, dir.getChildFile ("routed.lcp"), legacyChunks (0)) && ok;

    // One small file per type (the step sequencer's alone is 300 kB; it gets its own).
    for (int type = 0; type < kNumModuleTypes; ++type)
    {
        auto single = std::make_unique<Sonavor>();
        single->setType (5, type);
        single->patch().place (5, 1, 1);
        ok = saveV5 (*single, dir.getChildFile (juce::String ("type-") + catalog::moduleShortName (type) + ".lcp")) && ok;
    }
    return ok;
}

bool writeV4Seeds (const juce::File& dir)
{
    // The fuzz target puts a valid header and face section before inputs whose first byte
    // is even: these seeds start there, in slot 0's section, cut before its scaling blocks.
    test::LegacyPatch patch;
    patch.slots[0].type = ModuleType::DCG;
    patch.slots[0].values[87] = 0.5;
    patch.slots[0].ovrr[1] = 1;
    patch.slots[0].modTarget[0][37] = 1;
    const auto prefix = test::LegacyV4Writer::writeUpTo (patch, 0, "fuzz");
    const auto withSlot = test::LegacyV4Writer::writeUpTo (patch, 1, "fuzz");
    constexpr size_t kScalingBlocks = (44 * 64 + 64 * 8 * 44) * 12;
    std::vector<std::uint8_t> slotSeed { 0 };
    slotSeed.insert (slotSeed.end(), withSlot.begin() + (std::ptrdiff_t) prefix.size(),
                     withSlot.end() - (std::ptrdiff_t) kScalingBlocks);
    bool ok = save (dir.getChildFile ("slot0.v4"), slotSeed.data(), slotSeed.size());

    // A whole-file input (odd first byte): the header and the start of the faces.
    std::vector<std::uint8_t> fileSeed { 1 };
    fileSeed.insert (fileSeed.end(), prefix.begin(), prefix.begin() + 400);
    return save (dir.getChildFile ("header.v4"), fileSeed.data(), fileSeed.size()) && ok;
}

bool writeXmlSeeds (const juce::File& dir)
{
    const char* documents[] = {
        "exported\n<Corvel><Sonavor0 ugType0=\"8\" dcLevel0=\"0.5\" isLeader0=\"1\" follow_0_1=\"0\""
        " modTarget0_0_37=\"1\" modParam0_3=\"true\" depth0_1=\"0.5\"/><Sonavor1 ugType1=\"9\"/>"
        "<SonavorGlobal flashEn=\"0\"/></Corvel>",
        "<corvel><Sonavor5 ugType5=\"12\" seqLen5=\"8\" stepLvls5=\"64\" vel_5_0_1=\"12\" tempo5=\"90\" run5=\"1\"/>"
        "<Sonavor6 ugType6=\"5\" sample6_2=\"/samples/a.wav\" samplerLoop6=\"1\"/>"
        "<Sonavor7 ugType7=\"7\" waveTable7=\"/tables/b.wav\" nrWaves7=\"27\"/>"
        "<CubeSettings0 algo=\"1\"/><Jamlet0 velPatt0=\"1\"/><JamletGlobal tempo=\"100\"/></CORVEL>",
    };
    bool ok = true;
    int n = 0;
    for (const char* text : documents)
        ok = dir.getChildFile ("doc" + juce::String (n++) + ".qdp").replaceWithText (text) && ok;
    return ok;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: preset_seed_corpus <directory>\n";
        return 2;
    }
    const juce::File root (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const bool ok = writeV5Seeds (root.getChildFile ("v5")) && writeV4Seeds (root.getChildFile ("v4"))
                    && root.getChildFile ("xml").createDirectory() && writeXmlSeeds (root.getChildFile ("xml"));
    if (! ok)
        std::cerr << "preset_seed_corpus: could not write into " << root.getFullPathName() << "\n";
    return ok ? 0 : 1;
}
