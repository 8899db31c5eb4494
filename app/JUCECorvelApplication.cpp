// The application object.
#include "app/JUCECorvelApplication.h"

#include "app/DeviceListing.h"
#include "app/DeskMidiInputs.h"

namespace sonavor
{
void JUCECorvelApplication::initialise (const juce::String& commandLine)
{
    if (commandLine.contains ("showlist"))
    {
        DeskMidiInputs midi (SystemRoot::fromEnvironment());
        printDeviceList (stdout, midi.getBackend());
        quit();
        return;
    }

    logger = std::make_unique<MainLogger>();
    juce::Logger::setCurrentLogger (logger.get());

    const auto title = getApplicationName() + " " + getApplicationVersion();
    window = std::make_unique<CorvelWindow> (title, commandLine);
}

void JUCECorvelApplication::shutdown()
{
    window.reset();
    juce::Logger::setCurrentLogger (nullptr);
    logger.reset();
}
} // namespace sonavor
