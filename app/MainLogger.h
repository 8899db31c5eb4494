// The application's logger: it discards every line, as the instrument does; for diagnosis
// the environment variable SONAVOR_LOG sends the same lines to standard error or a file.
#pragma once

#include <juce_core/juce_core.h>

namespace sonavor
{
class MainLogger final : public juce::Logger
{
public:
    // "stderr" (or "-") for standard error, or the path of a file the lines are appended
    // to. Unset or empty: every line is discarded.
    static constexpr const char* environmentVariable = "SONAVOR_LOG";

    // Takes its destination from SONAVOR_LOG. A destination that cannot be used (a folder,
    // a FIFO or device where the file belongs, no permission) is named once on standard
    // error and the lines are discarded. Any thread.
    MainLogger();
    // Discards every line (destination empty), or writes them to the destination.
    explicit MainLogger (const juce::String& destination);
    ~MainLogger() override;

    MainLogger (const MainLogger&) = delete;
    MainLogger& operator= (const MainLogger&) = delete;

    // Whether lines go anywhere.
    bool isWriting() const noexcept { return fd >= 0; }

    // One line, written whole with a single write so that lines of different threads do
    // not interleave. Any thread; never blocks on a lock.
    void logMessage (const juce::String& message) override;

private:
    int fd = -1;
    bool ownsFd = false;
};
} // namespace sonavor
