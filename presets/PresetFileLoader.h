// The hook through which a preset load hands the files it names (samples, grain sources
// and windows, wavetables, scales, plug-ins) to whoever loads them.
#pragma once

#include <string>
#include <string_view>

namespace sonavor
{
class Sonavor;

class PresetFileLoader
{
public:
    virtual ~PresetFileLoader() = default;

    // Loads the file named by a preset into the slot. parameter is the catalog identifier
    // of the text parameter ("sample", "grSample", "grWin", "waveTable", "mtqScale",
    // "vstFileOrId"), index its layer (0 otherwise); path is never empty. A file that is
    // missing or cannot be decoded leaves that part of the slot empty. Message thread.
    virtual void loadFile (Sonavor& engine, int slot, std::string_view parameter, int index,
                           const std::string& path) = 0;
};

// Stores the path as the slot's text parameter and loads nothing, so the slot's media
// stays empty while the path survives the next save. Message thread.
class PathRecordingLoader final : public PresetFileLoader
{
public:
    void loadFile (Sonavor& engine, int slot, std::string_view parameter, int index,
                   const std::string& path) override;
};

// The loader the readers use when they are given none.
PresetFileLoader& pathRecordingLoader() noexcept;
} // namespace sonavor
