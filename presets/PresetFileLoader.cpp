// The default file hook of the preset readers: the path is recorded, nothing is loaded.
#include "presets/PresetFileLoader.h"

#include "engine/Sonavor.h"

namespace sonavor
{
void PathRecordingLoader::loadFile (Sonavor& engine, int slot, std::string_view parameter, int index,
                                    const std::string& path)
{
    const int type = engine.getType (slot);
    if (isModuleType (type))
        engine.processor (type).setTextParameter (slot, parameter, index, path);
}

PresetFileLoader& pathRecordingLoader() noexcept
{
    static PathRecordingLoader loader;
    return loader;
}
} // namespace sonavor
