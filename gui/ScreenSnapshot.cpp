// Snapshot to PNG.
#include "gui/ScreenSnapshot.h"

namespace sonavor::ScreenSnapshot
{
juce::Image render (juce::Component& component)
{
    // Renders the whole component with its children at scale 1.
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
}

bool writePng (juce::Component& component, const juce::File& file)
{
    const auto image = render (component);
    // An existing file is deleted first, because a JUCE FileOutputStream writes after an existing
    // file's contents.
    if (file.exists() && ! file.deleteFile())
    {
        juce::Logger::writeToLog ("Screenshot: cannot replace " + file.getFullPathName());
        return false;
    }
    juce::FileOutputStream stream (file, 16384);
    juce::PNGImageFormat png;
    if (stream.failedToOpen() || ! png.writeImageToStream (image, stream))
    {
        juce::Logger::writeToLog ("Screenshot: cannot write " + file.getFullPathName());
        return false;
    }
    // Buffered bytes reach the file only on flush, so a write error may show up only in the status
    // checked next.
    stream.flush();
    if (stream.getStatus().failed())
    {
        juce::Logger::writeToLog ("Screenshot: cannot write " + file.getFullPathName());
        return false;
    }
    return true;
}
} // namespace sonavor::ScreenSnapshot
