// A logger for tests that keeps every line logged while it is installed.
#pragma once

#include <juce_core/juce_core.h>

namespace sonavor::test
{
class CapturingLogger final : public juce::Logger
{
public:
    CapturingLogger() { juce::Logger::setCurrentLogger (this); }
    ~CapturingLogger() override { juce::Logger::setCurrentLogger (nullptr); }

    void logMessage (const juce::String& message) override { lines.add (message); }

    juce::StringArray lines;
};
} // namespace sonavor::test
