// The instrument's executable.
#include "app/JUCECorvelApplication.h"
#include "app/ThreadCensus.h"

namespace
{
juce::JUCEApplicationBase* createApplication() { return new sonavor::JUCECorvelApplication(); }
} // namespace

int main (int argc, char* argv[])
{
    juce::JUCEApplicationBase::createInstance = &createApplication;
    const int status = juce::JUCEApplicationBase::main (argc, (const char**) argv);

    // With the framework gone every thread of the instrument has ended; a diagnostic log
    // names any that has not.
    sonavor::MainLogger diagnostics;
    if (diagnostics.isWriting())
    {
        const auto left = sonavor::otherThreadsOfThisProcess();
        diagnostics.logMessage ("exit status " + juce::String (status) + ", threads left: "
                                + (left.isEmpty() ? juce::String ("none") : left.joinIntoString (", ")));
    }
    return status;
}
