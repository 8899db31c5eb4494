// The large-label face is looked up once; fontconfig supplies the fallback.
#include "gui/ScreenFonts.h"

namespace sonavor::ScreenFonts
{
juce::String chaletTypefaceName()
{
    // The typeface list is scanned only on the first call; later calls return the cached name. The
    // match ignores case.
    static const juce::String name = [] {
        const auto installed = juce::Font::findAllTypefaceNames();
        return installed.contains ("Chalet", true) ? juce::String ("Chalet") : juce::Font::getDefaultSansSerifFontName();
    }();
    return name;
}

juce::Font chalet (float height) { return juce::Font (chaletTypefaceName(), height, juce::Font::plain); }
juce::Font monospaced (float height) { return juce::Font (juce::Font::getDefaultMonospacedFontName(), height, juce::Font::plain); }
// The default face at the given height.
juce::Font plain (float height) { return juce::Font (height); }
} // namespace sonavor::ScreenFonts
