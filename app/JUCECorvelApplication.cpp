// The application object.
#include "app/JUCECorvelApplication.h"

#include "app/DeviceListing.h"
#include "app/DeskMidiInputs.h"

#include <cstdio>

namespace sonavor
{
void JUCECorvelApplication::initialise (const juce::String& commandLine)
{
    // The listing takes neither the logger nor the instance lock; quit is asked and initialise
    // returns before either is made.
    if (commandLine.contains ("showlist"))
    {
        DeskMidiInputs midi (SystemRoot::fromEnvironment());
        printDeviceList (stdout, midi.getBackend());
        quit();
        return;
    }

    logger = std::make_unique<MainLogger>();
    // Installed before the lock and the window so their lines are logged.
    juce::Logger::setCurrentLogger (logger.get());

    // One instrument per system root and home: a second start says why and fails.
    instanceLock = std::make_unique<InstanceLock> (SystemRoot::fromEnvironment().getRoot(),
                                                   juce::File::getSpecialLocation (juce::File::userHomeDirectory));
    if (! instanceLock->isHeld())
    {
        const auto reason = "another instrument is running with " + instanceLock->scope() + "; this one does not start";
        juce::Logger::writeToLog ("JUCECorvelApplication: " + reason);
        std::fprintf (stderr, "sonavor: %s\n", reason.toRawUTF8());
        // Status 1 marks the refused start, unlike the framework's silent status 0.
        setApplicationReturnValue (1);
        quit();
        return;
    }

    const auto title = getApplicationName() + " " + getApplicationVersion();
    window = std::make_unique<CorvelWindow> (title, commandLine);
}

void JUCECorvelApplication::shutdown()
{
    // The window goes before the lock is released, and the logger is detached before deletion so
    // no line reaches a freed one.
    window.reset();
    instanceLock.reset();
    juce::Logger::setCurrentLogger (nullptr);
    logger.reset();
}
} // namespace sonavor
