// The process-wide plug-in list and format manager, and the description text.
#include "plugins/VST.h"

namespace sonavor
{
// Static members live for the whole process: they are constructed before main and destroyed after
// it returns.
juce::KnownPluginList VST::listToAddTo;
juce::AudioPluginFormatManager VST::pluginFormatMgr;

// Numbers go through juce::String's integer constructor and isInstrument is written as 1 or 0, so
// a stereo effect shows "\tinstrument: 0" and "\t# input ch: 2".
juce::String describePlugin (const juce::PluginDescription& d)
{
    juce::String text;
    text << "\tname: " << d.name << "\n"
         << "\tdescription: " << d.descriptiveName << "\n"
         << "\tformat: " << d.pluginFormatName << "\n"
         << "\tmanufacturer: " << d.manufacturerName << "\n"
         << "\tversion: " << d.version << "\n"
         << "\tfile or id: " << d.fileOrIdentifier << "\n"
         << "\tuid: " << juce::String (d.uniqueId) << "\n"
         << "\tinstrument: " << juce::String (d.isInstrument ? 1 : 0) << "\n"
         << "\t# input ch: " << juce::String (d.numInputChannels) << "\n"
         << "\t# output ch: " << juce::String (d.numOutputChannels) << "\n";
    return text;
}
} // namespace sonavor
