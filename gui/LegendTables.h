// What the legend shows for each page and module type: parameter names, ranges, steps,
// text rules, popup flags, soft-button captions and the key-pad captions.
#pragma once

#include "controller/SubEditorType.h"

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

namespace sonavor
{
// One parameter column of the legend. source names the stored parameter of the module
// whose value the column shows (empty: the value comes from elsewhere or is 0).
struct ParamInfo
{
    juce::String name;
    float minimum = 0.0f, maximum = 1.0f, step = 0.01f;
    bool translated = false;
    bool popup = false;
    juce::String source;
    int sourceIndex = 0;
    bool stepOfPattern = false;   // sourceIndex is a step of the module's current pattern
};

// One soft button. A button whose state comes from the module names the stored flag in
// stateSource; with radioValue > 0 it is on when that value equals radioValue.
struct ButtonInfo
{
    juce::String caption;
    bool toggle = false;
    juce::String stateSource;
    int stateIndex = 0;
    int radioValue = 0;
};

// Constant tables, built once on first use; any thread.
namespace LegendTables
{
    inline constexpr int kColumns = 8;
    inline constexpr int kMaxPages = 24;

    // Module page, by module type 0..27 (27, the empty slot, has nothing). Index = page x 8 + column.
    const std::vector<ParamInfo>& moduleParameters (int type);
    const std::vector<ButtonInfo>& moduleButtons (int type);
    int modulePageCount (int type);

    // The other pages: preset and global, depth, rec and network. Any other page has none.
    const std::vector<ParamInfo>& pageParameters (SubEditorType page);
    const std::vector<ButtonInfo>& pageButtons (SubEditorType page);
    // Pages the legend pages through on a page that is not the module page.
    int pageCount (SubEditorType page, int hardwareVariant);

    // Captions of the six keys S1, left, down, up, right, S2 for the page.
    std::array<juce::String, 6> keyPadCaptions (SubEditorType page);
} // namespace LegendTables
} // namespace sonavor
