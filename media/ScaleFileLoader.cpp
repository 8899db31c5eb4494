// Loads a Scala scale file into a quantizer slot.
#include "media/ScaleFileLoader.h"

#include "engine/modules/MicrotonalQuantizer.h"
#include "media/ScaleFileParser.h"

namespace sonavor
{
namespace
{
    // The file's lines, or a reason it cannot be read.
    juce::String readLines (const juce::File& file, std::vector<std::string>& lines)
    {
        if (! file.existsAsFile())
            return "no such file";
        if (file.getSize() > kMaxScaleFileBytes)
            return "larger than " + juce::String (kMaxScaleFileBytes) + " bytes";
        juce::FileInputStream stream (file);
        if (! stream.openedOk())
            return "cannot open: " + stream.getStatus().getErrorMessage();

        juce::StringArray text;
        text.addLines (stream.readEntireStreamAsString());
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
