// The USB audio function of the board's device port: its configfs tree, the bind to the
// device controller, and the boot script that mounts configfs. Every path lies below a
// system root ("/" on the board) and nothing is written outside it.
#pragma once

#include "devices/SystemRoot.h"

#include <juce_core/juce_core.h>

namespace sonavor
{
class UsbGadget
{
public:
    // Paths of the configuration below the root.
    static constexpr const char* configfsPath = "/sys/kernel/config";
    static constexpr const char* controllerClassPath = "/sys/class/udc";
    static constexpr const char* fallbackHomePath = "/home/linaro";

    explicit UsbGadget (SystemRoot root);
    virtual ~UsbGadget() = default;

    // Unbinds the gadget, writes its identity, strings, the UAC2 function with the channel
    // mask and rate (each decimal text), the configuration and its link, then binds it to
    // the only device controller. Throws the failure as a juce::String. Message thread.
    void load (const juce::String& productId, const juce::String& sampleRate, const juce::String& channelMask);

    // Rewrites "gadget.sh" (home folder, else /home/linaro) as the three lines that load the
    // function module and mount configfs, mode 0755, through a temporary file renamed into
    // place. Throws a juce::String when it is missing or cannot be written. Message thread.
    void writeStartupScript();

    juce::File gadgetFolder() const;
    juce::File functionFolder() const;
    juce::File configurationFolder() const;
    juce::File linkFile() const;

protected:
    // Cuts the file at the stream's position; false when the file cannot be truncated.
    virtual bool truncate (juce::FileOutputStream& stream);

private:
    void writeTo (const juce::String& text, const juce::File& file);
    void makeDir (const juce::File& folder);
    void requireInside (const juce::File& file, const juce::String& failure) const;

    SystemRoot root;
};
} // namespace sonavor
