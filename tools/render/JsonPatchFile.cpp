// JSON patch loading for the renderer: validate on a scratch engine, then build under the lock.
#include "tools/render/JsonPatchFile.h"

#include "engine/Sonavor.h"
#include "presets/PatchReset.h"
#include "tools/preset/PresetJson.h"

#include <sys/stat.h>

#include <memory>

namespace sonavor::render
{
namespace
{
    constexpr juce::int64 kMaxJsonBytes = 16 * 1024 * 1024;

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
    if (file.getSize() > kMaxJsonBytes)
        return refused ("larger than 16 MiB, not a patch");
    juce::MemoryBlock bytes;
    if (!file.loadFileAsData (bytes))
        return refused ("cannot be read");
    const auto text =
        juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int)bytes.getSize());

    JsonReadResult result;
    try
    {
        auto scratch = std::make_unique<Sonavor>();
        const auto checked = presettool::patchFromJson (*scratch, text);
        result.name = checked.name;
        result.description = checked.description;
        result.warnings = checked.warnings;

        engine.editPatch ([&] {
            resetPatchForLoad (engine);
            presettool::patchFromJson (engine, text, loader);
        });
    }
    catch (const presettool::JsonPatchError& e)
    {
        return refused (e.what());
    }
    result.ok = true;
    return result;
}
} // namespace sonavor::render
