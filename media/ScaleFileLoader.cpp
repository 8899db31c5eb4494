// Loads a Scala scale file into a quantizer slot.
#include "media/ScaleFileLoader.h"

#include "engine/modules/MicrotonalQuantizer.h"
#include "media/ScaleFileParser.h"
#include "presets/RegularFile.h"

namespace sonavor
{
namespace
{
    // The file's lines, or a reason it cannot be read.
    juce::String readLines (const juce::File& file, std::vector<std::string>& lines)
    {
        // A regular file of bounded size only: "/dev/zero" or a FIFO would never end.
        juce::MemoryBlock data;
        juce::String refusal;
        if (! readRegularFile (file, kMaxScaleFileBytes, data, refusal))
            return refusal;

        juce::StringArray text;
        text.addLines (juce::MemoryInputStream (data, false).readEntireStreamAsString());
        lines.reserve ((size_t) text.size());
        for (const auto& line : text)
            lines.push_back (line.toStdString());
        return {};
    }
} // namespace

bool loadScale (MicrotonalQuantizer& quantizer, int slot, const juce::File& file)
{
    std::vector<std::string> lines;
    juce::String refusal = readLines (file, lines);
    scala::ParsedScale parsed;
    if (refusal.isEmpty())
    {
        parsed = scala::parseScaleLines (lines);
        refusal = juce::String::fromUTF8 (parsed.error.c_str());
    }
    if (refusal.isNotEmpty())
    {
        quantizer.clearScale (slot);
        juce::Logger::writeToLog ("Sonavor: slot " + juce::String (slot) + " \"mtqScale\": " + file.getFullPathName()
                                  + " not loaded: " + refusal);
        return false;
    }
    quantizer.setScale (slot, std::move (parsed.ratios), file.getFullPathName().toStdString());
    return true;
}
} // namespace sonavor
