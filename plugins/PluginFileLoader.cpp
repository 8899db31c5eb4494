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
    if (engine.getType (slot) != ModuleType::VST)
        return;
    auto* module = pluginModuleOf (engine);
    if (module == nullptr)
        return;
    // A preset load builds its patch in a spare engine: the instance goes into that
    // engine's plug-in module, with this host's listener and window setting.
    const auto identifier = juce::String::fromUTF8 (path.c_str());
    if (module == &host.getModule())
        host.loadPluginByIdentifier (slot, identifier);
    else
        host.withModule (*module).loadPluginByIdentifier (slot, identifier);
}
} // namespace sonavor
