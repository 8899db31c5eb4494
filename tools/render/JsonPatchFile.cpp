// JSON patch loading for the renderer: compiled into preset bytes, then read as a preset.
#include "tools/render/JsonPatchFile.h"

#include "plugins/PluginModule.h"
#include "presets/PresetException.h"
#include "tools/preset/PatchCompiler.h"

#include <sys/stat.h>


namespace sonavor::render
{
namespace
{
    JsonReadResult refused (std::string reason)
    {
        JsonReadResult result;
        result.reason = std::move (reason);
        return result;
    }

    bool isRegularFile (const juce::File& file)
    {
        struct stat info
        {
        };
        return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
    }
} // namespace

bool isJsonPatchFile (const juce::File& file)
{
    if (file.hasFileExtension ("json"))
        return true;
    if (!isRegularFile (file))
        return false;
    juce::FileInputStream stream (file);
    if (!stream.openedOk())
        return false;
    char buffer[256]{};
    const int n = stream.read (buffer, sizeof (buffer));
    for (int i = 0; i < n; ++i)
        if (!juce::CharacterFunctions::isWhitespace (buffer[i]))
            return buffer[i] == '{';
    return false;
}

JsonReadResult readJsonPatchFile (Sonavor& engine, const juce::File& file, PresetFileLoader& loader)
{
    if (file.isDirectory())
        return refused ("is a directory, not a patch");
    if (!file.exists())
        return refused ("no such file");
    if (!isRegularFile (file))
        return refused ("not a regular file");
    if (file.getSize() > presettool::kMaxJsonPatchBytes)
        return refused ("larger than 16 MiB, not a patch");
    juce::MemoryBlock bytes;
    if (!file.loadFileAsData (bytes))
        return refused ("cannot be read");
    const auto text =
        juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int)bytes.getSize());

    JsonReadResult result;
    presettool::CompiledPatch compiled;
    try
    {
        // Built with the plug-in module, as the renderer's engine is, so a VST slot keeps
        // the plug-in it names.
        compiled = presettool::compileJsonPatch (text, createModuleProcessorsWithPlugins);
    }
    catch (const presettool::JsonPatchError& e)
    {
        return refused (e.what());
    }
    catch (const PresetException&)
    {
        return refused ("cannot be compiled into a preset");
    }
    result.name = compiled.patch.name;
    result.description = compiled.patch.description;
    result.warnings = compiled.patch.warnings;
    // Played from the compiled preset's bytes, so it sounds exactly as the preset that
    // `from-json` writes from the same file.
    const auto read = readPresetImage (engine, compiled.preset, loader);
    result.ok = read.ok;
    result.reason = read.reason;
    return result;
}
} // namespace sonavor::render
