// The legacy version 4 preset reader.
#include "presets/PresetReaderV4.h"

#include "engine/Sonavor.h"
#include "presets/ChunkApplier.h"
#include "presets/PresetStream.h"

#include <vector>

namespace sonavor
{
namespace
{
    // The three value types a version 4 field can hold; read() uses it to pick readInt, readDouble
    // or readString for each face setting.
    enum class Kind : std::uint8_t { integer, real, text };

    // The face settings of the cube controllers (ids 0..42, one value each). The system has
    // no cube controllers: the values are checked for their tags and dropped.
    constexpr Kind kFaceKinds[] = {
        Kind::integer, Kind::integer, Kind::text,    Kind::integer, Kind::text,    // 0..4
        Kind::integer, Kind::integer, Kind::integer, Kind::integer, Kind::integer, // 5..9
        Kind::integer, Kind::integer, Kind::integer, Kind::integer, Kind::integer, // 10..14
        Kind::real,    Kind::real,    Kind::integer, Kind::integer, Kind::integer, // 15..19
        Kind::integer, Kind::integer, Kind::integer, Kind::integer, Kind::integer, // 20..24
        Kind::integer, Kind::integer, Kind::text,    Kind::real,    Kind::integer, // 25..29
        Kind::integer, Kind::integer, Kind::integer, Kind::integer, Kind::integer, // 30..34
        Kind::real,    Kind::real,    Kind::integer, Kind::integer, Kind::integer, // 35..39
        Kind::integer, Kind::real,    Kind::integer,                               // 40..42
    };
    // Keeps the table in step with the 43 face ids that readFaces walks for every face.
    static_assert (std::size (kFaceKinds) == 43);

    // Each face is its own tagged section, with the face number 0..63 in the tag's index byte.
    constexpr int kFaces = 64;
    constexpr int kTargetsV4 = 44;       // version 4 knows the first 44 targets
    // modTarget is read as 8 rows of 44 targets, and scalingModTarget uses the same shape for each
    // slot.
    constexpr int kOutputRowsV4 = 8;
    constexpr int kLayers = 8;
    constexpr int kSteps = 64;
    // readInputRoutes reads 16 inputs with 8 destination flags each, 128 values all tagged 198.
    constexpr int kInputsV4 = 16;
    constexpr int kDestinationsV4 = 8;

    // Reads tagged values of one section; a missing value or a wrong tag throws.
    class TaggedInput
    {
    public:
        // sectionIndex becomes the index byte of every expected tag: the face number in readFaces,
        // the slot in SlotSection, and 0 in readGlobals.
        TaggedInput (juce::InputStream& stream, int sectionIndex) noexcept : in (stream), index (sectionIndex) {}

        // In slot section 2, readInt (44, 3) expects tag (44, 2, 3, 0) = 0x2C020300 before the
        // int.
        std::int32_t readInt (int id, int sub = 0, int low = 0)
        {
            expect (id, sub, low);
            return in.readInt();
        }
        double readDouble (int id, int sub = 0, int low = 0)
        {
            expect (id, sub, low);
            return in.readDouble();
        }
        std::string readString (int id, int sub = 0)
        {
            expect (id, sub, 0);
            return in.readString();
        }
        // Used only for the face settings: the value is read to check its tag and advance the
        // stream, then discarded.
        void read (Kind kind, int id)
        {
            switch (kind)
            {
                case Kind::integer: readInt (id); break;
                case Kind::real: readDouble (id); break;
                case Kind::text: readString (id); break;
            }
        }

    private:
        void expect (int id, int sub, int low)
        {
            // The tag is read as a signed int and compared as unsigned, because ids from 128 up
            // (for example 199 and 200) set the top bit.
            if ((std::uint32_t) in.readInt() != PresetReaderV4::tag (id, index, sub, low))
                throw ReadPresetException();
        }

        PresetInput in;
        int index;
    };

    // Reads one slot section and stores it through the version 5 rules of each field.
    class SlotSection
    {
    public:
        SlotSection (juce::InputStream& stream, ChunkApplier& applier, int slot) noexcept
            : in (stream, slot), applier (applier), slot (slot)
        {
        }

        // Fields are read in the exact order of the file, not in id order. A value that is dropped
        // is still read, so its tag is checked and the stream stays aligned.
        void read()
        {
            using namespace ChunkId;
            store (isLeader, in.readInt (43));
            for (int p = 0; p < kNumSlots; ++p)
                store (follow, in.readInt (44, p), p);
            store (ugType, in.readInt (45));
            for (int row = 0; row < kOutputRowsV4; ++row)
                for (int t = 0; t < kTargetsV4; ++t)
                    store (modTarget, in.readInt (46, t), row, t);  // the same tags for every row
            for (int t = 0; t < kTargetsV4; ++t)
                store (modParam, in.readInt (47, t), t);
            for (int p = 0; p < kNumSlots; ++p)
                store (ovrr, in.readInt (48, p), p);
            // The two position values share id 49 and differ only in the list-element byte. They
            // are stored as one chunk whose index fields hold column and row, with value 0.
            const int column = in.readInt (49, 0);
            const int row = in.readInt (49, 1);
            store (networkPos, 0, column, row);
            store (modBrightness, in.readInt (50));
            for (int p = 0; p < kNumSlots; ++p)
                store (depth, in.readDouble (51, p), p);

            store (velPatt, in.readInt (52));
            store (seqLen, in.readInt (53));
            store (divFactor, in.readInt (54));
            store (stepLvls, in.readInt (55));
            store (duration, in.readDouble (56));
            store (run, in.readInt (57));
            store (tempo, in.readDouble (58));
            store (midiSync, in.readInt (59));
            store (clockSync, in.readInt (60));
            store (freq, in.readDouble (61));
            store (freqFine, in.readDouble (62));
            store (grfreq, in.readDouble (195));
            store (grfreqFine, in.readDouble (196));
            store (tune, in.readDouble (197));
            store (wavetableX, in.readDouble (63));
            store (wavetableY, in.readDouble (64));
            store (wavetableZ, in.readDouble (65));
            store (wavetableSpread, in.readDouble (67));
            for (int layer = 0; layer < kLayers; ++layer)
                storeText (sample, in.readString (68, layer), layer);
            store (length, in.readDouble (69));
            store (start, in.readDouble (70));
            storeText (grSample, in.readString (188));
            store (grLevel, in.readDouble (189));
            store (grGrainDur, in.readDouble (190));
            store (grNrGrains, in.readDouble (191));
            store (grSpread, in.readDouble (192));
            store (grSpeed, in.readDouble (193));
            store (grRandom, in.readDouble (194));
            store (samplerLoop, in.readInt (71));
            // Read only to check its tag and move past it. The same holds for 85, 86, 88, 131..140
            // and 172..187.
            in.readInt (72);
            store (samplerAutoFreq, in.readInt (73));
            for (int id = 74; id <= 83; ++id)  // "damp__" .. "lfoWaveform__", the same ids
                store (id, in.readDouble (id));
            store (soloMode, in.readInt (84));
            in.readDouble (85);
            in.readDouble (86);
            store (dcLevel, in.readDouble (87));
            in.readDouble (88);
            for (int id = 89; id <= 95; ++id)  // "attack__" .. "targetDR__", one id lower now
                store (id - 1, in.readDouble (id));
            store (loop, in.readInt (96));
            store (invert, in.readInt (97));
            store (sustainHold, in.readInt (98));
            // Id 99 gives inGain of input 0, id 100 gives inBias of input 0, and so on up to id
            // 130, which gives inBias of input 15.
            for (int id = 99; id <= 130; ++id)  // gain and bias of inputs 0..15, alternating
                store ((id - 99) % 2 == 0 ? inGain : inBias, in.readDouble (id), (id - 99) / 2);
            for (int id = 131; id <= 134; ++id)
                in.readDouble (id);
            in.readInt (135);
            in.readInt (136);
            in.readDouble (137);
            in.readInt (138);
            in.readInt (139);
            in.readDouble (140);
            // A 64 by 64 grid whose row and step go into the list-element and low bytes of each
            // tag 141.
            for (int row = 0; row < 64; ++row)
                for (int step = 0; step < kSteps; ++step)
                    store (vel, in.readInt (141, row, step), row, step);
            // These three fields appear in the file in this order, after the velocities, rather
            // than next to their neighbouring ids.
            store (nrWaves, in.readInt (143));
            store (wavetableNrOscs, in.readInt (66));
            storeText (waveTable, in.readString (142));
            for (int id = 144; id <= 151; ++id)  // output-channel switches 0..7
                store (outCh, in.readInt (id), id - 144);
            store (wantMidiNote, in.readInt (152));
            for (int id = 172; id <= 187; ++id)
                in.readInt (id);
            readInputRoutes();
            // Each slot section carries the scalings of the whole patch; the last one stays.
            for (int t = 0; t < kTargetsV4; ++t)
                for (int s = 0; s < kNumSlots; ++s)
                    storeFor (s, scalingModParam, in.readDouble (199), t);
            // A further 8 by 44 scalings for every slot, each tagged 200 with this section's
            // index.
            for (int s = 0; s < kNumSlots; ++s)
                for (int m = 0; m < kOutputRowsV4; ++m)
                    for (int t = 0; t < kTargetsV4; ++t)
                        storeFor (s, scalingModTarget, in.readDouble (200), m, t);
        }

    private:
        // Per input, eight destination flags; the first two set become routes A and B.
        void readInputRoutes()
        {
            // If input 3's flags are 0,1,0,1,1,0,0,0, route A gets 2 and route B gets 4, and the
            // fifth flag is read but ignored. Stored values run from 1 to 8.
            for (int input = 0; input < kInputsV4; ++input)
            {
                int routes = 0;
                for (int d = 0; d < kDestinationsV4; ++d)
                    if (in.readInt (198) != 0 && routes < 2)
                        store (ChunkId::inRouteTo, d + 1, input, routes++);
            }
        }

        void store (int id, double value, int index1 = 0, int index2 = 0) { storeFor (slot, id, value, index1, index2); }

        // One ChunkFields is reused for every store, and only id, slot, indices and number are set
        // here.
        void storeFor (int s, int id, double value, int index1 = 0, int index2 = 0)
        {
            chunk.id = id;
            chunk.slot = s;
            chunk.index1 = index1;
            chunk.index2 = index2;
            chunk.number = value;
            applier.apply (chunk);
        }

        // The text is cleared after the apply, so numeric chunks stored later carry no stale text
        // through the reused ChunkFields.
        void storeText (int id, std::string text, int index1 = 0)
        {
            chunk.text = std::move (text);
            store (id, 0.0, index1);
            chunk.text.clear();
        }

        TaggedInput in;
        ChunkApplier& applier;
        const int slot;
        ChunkFields chunk;
    };

    void readFaces (juce::InputStream& stream)
    {
        // 64 faces of 43 values each; none of them reaches the patch.
        for (int face = 0; face < kFaces; ++face)
        {
            TaggedInput in (stream, face);
            for (int id = 0; id < (int) std::size (kFaceKinds); ++id)
                in.read (kFaceKinds[id], id);
        }
    }

    // Only three of the eight global values are applied: the flashing, delay and reverb switches.
    // The reused chunk keeps its default slot and indices.
    void readGlobals (juce::InputStream& stream, ChunkApplier& applier)
    {
        TaggedInput in (stream, 0);
        ChunkFields chunk;
        for (int id = 153; id <= 156; ++id)
            in.readDouble (id);
        chunk.id = ChunkId::flashEn;
        chunk.number = in.readInt (157);
        applier.apply (chunk);
        in.readInt (158);
        chunk.id = ChunkId::globalDelayEn;
        chunk.number = in.readInt (159);
        applier.apply (chunk);
        chunk.id = ChunkId::globalReverbEn;
        chunk.number = in.readInt (160);
        applier.apply (chunk);
    }
} // namespace

bool PresetReaderV4::readHeader (juce::InputStream& stream, juce::String& name)
{
    // An empty stream is rejected before any read is attempted.
    if (! stream.setPosition (0) || stream.isExhausted())
        return false;
    try
    {
        PresetInput in (stream);
        const auto magic = in.readString();
        // The cast matters because kFormatVersion and kIdCount have their top bit set.
        const auto version = (std::uint32_t) in.readInt();
        const auto idCount = (std::uint32_t) in.readInt();
        const auto text = in.readString();
        // The name is assigned before the format checks, so it is filled in even when the header
        // turns out to belong to another format.
        name = juce::String::fromUTF8 (text.data(), (int) text.size());
        return magic == kMagic && version == kFormatVersion && idCount == kIdCount;
    }
    catch (const PresetException&)
    {
        return false;
    }
}

bool PresetReaderV4::readBody (Sonavor& patch, juce::InputStream& stream, juce::int64 startPosition)
{
    if (! stream.setPosition (startPosition))
        return false;
    try
    {
        // ChunkApplier needs a counts array; this one is local to the call and is discarded
        // afterwards.
        std::array<int, 16> unusedInToggleCounts {};
        ChunkApplier applier (patch, loader, unusedInToggleCounts);
        // The order must be faces, then all slot sections, then the globals. Bytes after the
        // globals are not read.
        readFaces (stream);
        for (int slot = 0; slot < kNumSlots; ++slot)
            SlotSection (stream, applier, slot).read();
        readGlobals (stream, applier);
        return true;
    }
    catch (const PresetException&)
    {
        // The first bad tag or short read ends here. Chunks applied before it stay in the patch.
        return false;
    }
}
} // namespace sonavor
