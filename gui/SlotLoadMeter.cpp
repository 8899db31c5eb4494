// The per-slot load figure, its meter and the heaviest-slots line.
#include "gui/SlotLoadMeter.h"

#include "engine/Catalog.h"
#include "gui/LumitraxLookAndFeel.h"
#include "gui/ScreenFonts.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace sonavor::SlotLoadMeter
{
namespace
{
    // NaN, infinities, negative values and zero all read as 0.
    float sane (float share) { return std::isfinite (share) && share > 0.0f ? share : 0.0f; }
} // namespace

float shownShare (float share)
{
    // Tenths of a percent below 10 %, whole percent above: the steps percentText shows.
    const float s = sane (share);
    // For example, 0.0734 becomes 0.073 ("7.3%") and 0.1234 becomes 0.12 ("12%"). 0.0996 rounds to
    // 0.100 and shows as "10%".
    return s < 0.1f ? std::round (s * 1000.0f) / 1000.0f : std::round (s * 100.0f) / 100.0f;
}

juce::String percentText (float share)
{
    const float percent = shownShare (share) * 100.0f;
    return percent < 10.0f ? juce::String (percent, 1) + "%" : juce::String (juce::roundToInt (percent)) + "%";
}

void draw (juce::Graphics& g, juce::Rectangle<int> area, float share)
{
    if (area.isEmpty())
        return;
    g.setColour (juce::Colours::black);
    g.fillRect (area);
    const auto inner = area.reduced (1);
    g.setColour (juce::Colours::red);
    // The bar's share is capped at 1. With an inner width of 98 and a share of 0.5, the bar is 49
    // pixels wide.
    g.fillRect (inner.withWidth (juce::roundToInt ((float) inner.getWidth() * std::min (sane (share), 1.0f))));
    g.setColour (LumitraxLookAndFeel::outlineGrey);
    g.drawRect (area, 1);
    g.setColour (juce::Colours::white);
    g.setFont (ScreenFonts::monospaced ((float) area.getHeight() * 0.85f));
    // The text is fitted on one line and may be squeezed to 60 % of its width.
    g.drawFittedText (percentText (share), area, juce::Justification::centred, 1, 0.6f);
}

juce::String heaviestSlotsText (const std::array<float, kNumSlots>& shares, const std::array<int, kNumSlots>& types, int count)
{
    std::vector<int> slots;
    // Only slots holding a module whose share is still above zero after rounding are listed, so a
    // share under 0.05 % is left out.
    for (int slot = 0; slot < kNumSlots; ++slot)
        if (isModuleType (types[(size_t) slot]) && shownShare (shares[(size_t) slot]) > 0.0f)
            slots.push_back (slot);
    // The stable sort keeps slots with equal shares in slot order.
    std::stable_sort (slots.begin(), slots.end(),
                      [&] (int a, int b) { return sane (shares[(size_t) a]) > sane (shares[(size_t) b]); });
    if (slots.empty())
        return "Heaviest slots: none measured yet";
    juce::StringArray entries;
    // At most count entries, each written as the slot number, the module's short name and the
    // percent text.
    for (int i = 0; i < count && i < (int) slots.size(); ++i)
    {
        const int slot = slots[(size_t) i];
        entries.add (juce::String (slot) + " " + catalog::moduleShortName (types[(size_t) slot]) + " "
                     + percentText (shares[(size_t) slot]));
    }
    return "Heaviest slots: " + entries.joinIntoString (", ");
}
} // namespace sonavor::SlotLoadMeter
