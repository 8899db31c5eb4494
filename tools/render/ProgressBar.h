// A one-line progress bar redrawn in place on a terminal.
#pragma once

#include <cstdio>

namespace sonavor::render
{
// Draws "[#####.....]  50%" with a carriage return; silent when disabled. Message thread.
class ProgressBar
{
public:
    ProgressBar (std::FILE* stream, bool enabled) noexcept : stream (stream), enabled (enabled) {}

    // fraction 0..1; redraws only when the shown percentage changes.
    void update (double fraction) noexcept;
    // Clears the line so the next output starts at column 0.
    void finish() noexcept;

private:
    std::FILE* stream;
    bool enabled;
    int shownPercent = -1;
};
} // namespace sonavor::render
