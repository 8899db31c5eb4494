// The preset readers' file hook with the plug-in load in front of the media loads.
#include "plugins/PluginFileLoader.h"

#include "engine/Sonavor.h"

namespace sonavor
{
void PluginFileLoader::loadFile (Sonavor& engine, int slot, std::string_view parameter, int index,
                                 const std::string& path)
{
    if (parameter != "vstFileOrId")
    {
        others.loadFile (engine, slot, parameter, index, path);
        return;
    }
    if (engine.getType (slot) == ModuleType::VST)
        host.loadPluginByIdentifier (slot, juce::String::fromUTF8 (path.c_str()));
}
} // namespace sonavor
