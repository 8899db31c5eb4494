// Progress bar drawing.
#include "tools/render/ProgressBar.h"

#include <algorithm>

namespace sonavor::render
{
namespace
{
    // Drawn width of the bar in cells, not counting the brackets or the percentage.
    constexpr int kBarWidth = 40;
}

void ProgressBar::update (double fraction) noexcept
{
    if (! enabled)
        return;
    // Truncates rather than rounds, so a fraction of 0.999 shows 99 and 100 appears only when the
    // fraction reaches 1.
    const int percent = (int) (std::clamp (fraction, 0.0, 1.0) * 100.0);
    if (percent == shownPercent)
        return;
    shownPercent = percent;
    char bar[kBarWidth + 1];
    // Integer division: at 37 percent, 37 * 40 / 100 gives 14 filled cells.
    const int filled = percent * kBarWidth / 100;
    for (int i = 0; i < kBarWidth; ++i)
        bar[i] = i < filled ? '#' : '.';
    bar[kBarWidth] = '\0';
    std::fprintf (stream, "\r[%s] %3d%%", bar, percent);
    std::fflush (stream);
}

void ProgressBar::finish() noexcept
{
    if (! enabled || shownPercent < 0)
        return;
    // The 48 spaces cover the 47 characters a redraw prints, and the second return leaves the
    // cursor at column 0.
    std::fprintf (stream, "\r%*s\r", kBarWidth + 8, "");
    std::fflush (stream);
}
} // namespace sonavor::render
