// The preset readers' file hook with the plug-in load in front of the media loads.
#pragma once

#include "plugins/PluginHost.h"
#include "presets/PresetFileLoader.h"

namespace sonavor
{
// "vstFileOrId" of a VST slot loads that plug-in through the host (its program chunk
// follows and is applied by the module); every other file goes to the given loader.
// Message thread.
class PluginFileLoader final : public PresetFileLoader
{
public:
    PluginFileLoader (PluginHost& host, PresetFileLoader& others) noexcept : host (host), others (others) {}

    void loadFile (Sonavor& engine, int slot, std::string_view parameter, int index,
                   const std::string& path) override;

private:
    PluginHost& host;
    PresetFileLoader& others;
};
} // namespace sonavor
