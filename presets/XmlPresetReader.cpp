// The XML preset import: extraction of the "Corvel" element and the module attributes.
#include "presets/XmlPresetReader.h"

#include "engine/Sonavor.h"
#include "presets/ChunkApplier.h"
#include "presets/RegularFile.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace sonavor
{
namespace
{
    // A real document has some 200 elements. The parser descends recursively, so a text
    // with far more tags (and so possibly that deep a nesting) is refused unread rather
    // than risking the stack.
    constexpr int kMaxTags = 1024;

    constexpr int kLayers = 8;
    constexpr int kPatterns = 64;
    constexpr int kSteps = 64;

    bool sameLetter (char a, char b) noexcept
    {
        return std::tolower ((unsigned char) a) == std::tolower ((unsigned char) b);
    }

    // The part from the first "<Corvel>" to the last "</Corvel>", any case, or empty.
    std::string_view extractDocument (std::string_view text)
    {
        constexpr std::string_view open ("<Corvel>"), close ("</Corvel>");
        const auto begin = std::search (text.begin(), text.end(), open.begin(), open.end(), sameLetter);
        const auto end = std::find_end (text.begin(), text.end(), close.begin(), close.end(), sameLetter);
        if (begin == text.end() || end == text.end() || end < begin + (std::ptrdiff_t) open.size())
            return {};
        return text.substr ((size_t) (begin - text.begin()), (size_t) (end - begin) + close.size());
    }

    // Length of the well-formed UTF-8 sequence at text[i], or 0 when there is none there.
    size_t utf8SequenceLength (std::string_view text, size_t i) noexcept
    {
        const auto byte = [&] (size_t k) { return i + k < text.size() ? (unsigned char) text[i + k] : 0u; };
        const auto inRange = [] (unsigned b, unsigned lo, unsigned hi) { return b >= lo && b <= hi; };
        const unsigned lead = byte (0);
        if (lead >= 0x01 && lead <= 0x7f)
            return 1;
        if (inRange (lead, 0xc2, 0xdf))
            return inRange (byte (1), 0x80, 0xbf) ? 2 : 0;
        if (inRange (lead, 0xe0, 0xef))
        {
            const unsigned lo = lead == 0xe0 ? 0xa0 : 0x80, hi = lead == 0xed ? 0x9f : 0xbf;
            return inRange (byte (1), lo, hi) && inRange (byte (2), 0x80, 0xbf) ? 3 : 0;
        }
        if (inRange (lead, 0xf0, 0xf4))
        {
            const unsigned lo = lead == 0xf0 ? 0x90 : 0x80, hi = lead == 0xf4 ? 0x8f : 0xbf;
            return inRange (byte (1), lo, hi) && inRange (byte (2), 0x80, 0xbf) && inRange (byte (3), 0x80, 0xbf) ? 4 : 0;
        }
        return 0;
    }

    // The document as text the framework's parser handles safely:
    // - its character iteration trusts lead bytes (one near the end steps past it) and reads
    //   stray or overlong bytes as a terminating zero, so every byte outside a well-formed
    //   sequence becomes '?';
    // - a processing instruction inside an element followed by text makes it loop forever
    //   (it skips the instruction, finds text and rolls back before the instruction), so
    //   each "<?" ... "?>" becomes blanks. The document begins with its element, so there is
    //   no XML declaration to keep.
    juce::String toSafeString (std::string_view bytes)
    {
        std::string text (bytes);
        for (size_t i = 0; i < text.size();)
        {
            if (const auto n = utf8SequenceLength (text, i); n > 0)
            {
                i += n;
                continue;
            }
            text[i++] = '?';
        }
        for (auto open = text.find ("<?"); open != std::string::npos; open = text.find ("<?", open))
        {
            const auto close = text.find ("?>", open + 2);
            if (close == std::string::npos)
                break;
            std::fill (text.begin() + (std::ptrdiff_t) open, text.begin() + (std::ptrdiff_t) close + 2, ' ');
        }
        return juce::String::fromUTF8 (text.data(), (int) text.size());
    }

    bool hasFewTags (const juce::String& document)
    {
        int tags = 0;
        for (auto p = document.getCharPointer(); ! p.isEmpty(); ++p)
            if (*p == '<' && p[1] != '/' && ++tags > kMaxTags)
                return false;
        return true;
    }

    // The attributes of one element by name, looked up once each.
    class Attributes
    {
    public:
        explicit Attributes (const juce::XmlElement& element)
        {
            const int n = element.getNumAttributes();
            values.reserve ((size_t) n);
            for (int i = 0; i < n; ++i)
                values.emplace (element.getAttributeName (i).toStdString(), element.getAttributeValue (i).toStdString());
        }

        const std::string* find (const std::string& name) const
        {
            const auto it = values.find (name);
            return it == values.end() ? nullptr : &it->second;
        }

        // Decimal integer, limited to the int range (text after the digits is ignored).
        std::optional<int> integer (const std::string& name) const
        {
            const auto* text = find (name);
            if (text == nullptr)
                return {};
            const long long v = std::strtoll (text->c_str(), nullptr, 10);
            return (int) std::clamp<long long> (v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
        }

        std::optional<double> real (const std::string& name) const
        {
            const auto* text = find (name);
            if (text == nullptr)
                return {};
            return juce::String::fromUTF8 (text->data(), (int) text->size()).getDoubleValue();
        }

        // True for values starting with 1, t, T, y or Y (after blanks), as the old program read them.
        std::optional<bool> boolean (const std::string& name) const
        {
            const auto* text = find (name);
            if (text == nullptr)
                return {};
            const auto first = text->find_first_not_of (" \t\r\n");
            if (first == std::string::npos)
                return false;
            const char c = (*text)[first];
            return c == '1' || c == 't' || c == 'T' || c == 'y' || c == 'Y';
        }

    private:
        std::unordered_map<std::string, std::string> values;
    };

    std::string attributeName (const char* pattern, int a, int b = 0, int c = 0)
    {
        char buffer[64];
        std::snprintf (buffer, sizeof (buffer), pattern, a, b, c);
        return buffer;
    }

    // Reads one "Sonavor" + n element into slot n.
    class SlotElement
    {
    public:
        SlotElement (Sonavor& e, ChunkApplier& a, const juce::XmlElement& element, int s)
            : engine (e), applier (a), attributes (element), slot (s)
        {
        }

        void read()
        {
            using namespace ChunkId;
            integer (isLeader, "isLeader%d", 0);
            for (int p = 0; p < kNumSlots; ++p)
                integer (follow, "follow_%d_%d", 1, p);

            const int type = attributes.integer (attributeName ("ugType%d", slot)).value_or (kNoModule);
            if (type != engine.getType (slot))
                applier.assignType (slot, type);

            for (int m = 0; m < kMaxOutputs; ++m)
                for (int t = 0; t < kNumTargets; ++t)
                    boolean (modTarget, "modTarget%d_%d_%d", false, m, t);
            for (int t = 0; t < kNumTargets; ++t)
                boolean (modParam, "modParam%d_%d", false, t);
            boolean (modBrightness, "modBrightness%d");
            for (int p = 0; p < kNumSlots; ++p)
                real (depth, "depth%d_%d", 1.0, p);
            integer (velPatt, "velPatt%d");
            integer (seqLen, "seqLen%d", 64);
            integer (divFactor, "divFactor%d", 1);
            integer (stepLvls, "stepLvls%d", 128);
            real (duration, "duration%d");
            boolean (run, "run%d");
            real (tempo, "tempo%d", 120.0);
            boolean (midiSync, "midiSync%d");
            boolean (clockSync, "clockSync%d");
            real (freq, "freq%d", 440.0);
            real (freqFine, "freqFine%d", 0.0);
            real (wavetableX, "wavetableX%d");
            real (wavetableY, "wavetableY%d");
            real (wavetableZ, "wavetableZ%d");
            real (wavetableSpread, "wavetableSpread%d");
            for (int layer = 0; layer < kLayers; ++layer)
                text (sample, "sample%d_%d", layer);
            real (length, "length%d", 0.5);
            real (start, "start%d", 0.0);
            boolean (samplerLoop, "samplerLoop%d");
            boolean (samplerAutoFreq, "samplerAutoFreq%d");
            real (damp, "damp%d");
            real (feedback, "feedback%d");
            real (delay, "delay%d");
            real (reso, "reso%d");
            real (svfMode, "svfMode%d");
            real (drive, "drive%d");
            real (wet, "wet%d");
            real (wsMode, "wsMode%d");
            real (noiseWaveform, "noiseWaveform%d");
            real (lfoWaveform, "lfoWaveform%d");
            boolean (soloMode, "soloMode%d");
            real (dcLevel, "dcLevel%d");
            real (attack, "attack%d", 1.0);
            real (decay, "decay%d", 2.0);
            real (sustain, "sustain%d", 3.0);
            real (sustainLvl, "sustainLvl%d", 0.5);
            real (release, "release%d", 4.0);
            real (targetA, "targetA%d", 10.0);
            real (targetDR, "targetDR%d", 10.0);
            boolean (loop, "loop%d", true);
            boolean (invert, "invert%d", false);
            for (int p = 0; p < kPatterns; ++p)
                for (int step = 0; step < kSteps; ++step)
                    integer (vel, "vel_%d_%d_%d", std::nullopt, p, step);
            text (waveTable, "waveTable%d");
            integer (nrWaves, "nrWaves%d", 64);
            integer (wavetableNrOscs, "wavetableNrOscs%d", 1);
        }

    private:
        // Each reader stores the attribute, or its default when it is absent; without a
        // default an absent attribute leaves the field as the slot's initialisation set it.
        void integer (int id, const char* pattern, std::optional<int> fallback = {}, int i1 = 0, int i2 = 0)
        {
            if (const auto v = attributes.integer (attributeName (pattern, slot, i1, i2)); v.has_value())
                store (id, *v, i1, i2);
            else if (fallback.has_value())
                store (id, *fallback, i1, i2);
        }

        void real (int id, const char* pattern, std::optional<double> fallback = {}, int i1 = 0, int i2 = 0)
        {
            if (const auto v = attributes.real (attributeName (pattern, slot, i1, i2)); v.has_value())
                store (id, *v, i1, i2);
            else if (fallback.has_value())
                store (id, *fallback, i1, i2);
        }

        void boolean (int id, const char* pattern, std::optional<bool> fallback = {}, int i1 = 0, int i2 = 0)
        {
            if (const auto v = attributes.boolean (attributeName (pattern, slot, i1, i2)); v.has_value())
                store (id, *v ? 1.0 : 0.0, i1, i2);
            else if (fallback.has_value())
                store (id, *fallback ? 1.0 : 0.0, i1, i2);
        }

        void text (int id, const char* pattern, int i1 = 0)
        {
            if (const auto* v = attributes.find (attributeName (pattern, slot, i1)); v != nullptr)
            {
                chunk.text = *v;
                store (id, 0.0, i1, 0);
                chunk.text.clear();
            }
        }

        void store (int id, double value, int i1, int i2)
        {
            chunk.id = id;
            chunk.slot = slot;
            chunk.index1 = i1;
            chunk.index2 = i2;
            chunk.number = value;
            applier.apply (chunk);
        }

        Sonavor& engine;
        ChunkApplier& applier;
        Attributes attributes;
        const int slot;
        ChunkFields chunk;
    };
} // namespace

bool readXmlPresetText (Sonavor& engine, std::string_view text, PresetFileLoader& loader)
{
    const auto document = toSafeString (extractDocument (text));
    if (document.isEmpty() || ! hasFewTags (document))
        return false;
    const auto root = juce::XmlDocument::parse (document);
    if (root == nullptr)
        return false;

    std::array<int, 16> unusedInToggleCounts {};
    ChunkApplier applier (engine, loader, unusedInToggleCounts);
    // The cube-controller faces ("CubeSettings" + n) and the voices of the old sequencing
    // feature ("Jamlet" + k, "JamletGlobal") have no counterpart in this system.
    for (int n = 0; n < kNumSlots; ++n)
        if (const auto* element = root->getChildByName ("Sonavor" + juce::String (n)))
            SlotElement (engine, applier, *element, n).read();

    if (const auto* global = root->getChildByName ("SonavorGlobal"))
    {
        ChunkFields chunk;
        chunk.id = ChunkId::flashEn;
        chunk.number = Attributes (*global).integer ("flashEn").value_or (1);
        applier.apply (chunk);
    }
    return true;
}

void readXmlPreset (Sonavor& engine, const juce::File& file, PresetFileLoader& loader)
{
    juce::MemoryBlock data;
    juce::String refusal;
    if (readRegularFile (file, kMaxPresetFileBytes, data, refusal))
        readXmlPresetText (engine, std::string_view (static_cast<const char*> (data.getData()), data.getSize()), loader);
}
} // namespace sonavor
