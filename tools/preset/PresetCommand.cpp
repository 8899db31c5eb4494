// The sonavor-preset commands on top of the chunk walk, the JSON form and the preset code.
#include "tools/preset/PresetCommand.h"

#include "engine/Sonavor.h"
#include "presets/ChunkIds.h"
#include "presets/PresetException.h"
#include "presets/PresetReaderV4.h"
#include "presets/PresetReaderV5.h"
#include "presets/PresetWriter.h"
#include "tools/preset/ChunkWalker.h"
#include "tools/preset/PresetJson.h"
#include "tools/render/PresetFileReader.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace sonavor::presettool
{
namespace
{
    constexpr const char* kUsage =
        "usage: sonavor-preset dump PRESET | check PRESET | to-json PRESET [OUT.json] | from-json FILE.json OUT.lcp";

    ExitCode error (std::FILE* err, const std::string& file, const std::string& reason)
    {
        std::fprintf (err, "sonavor-preset: %s: %s\n", file.c_str(), reason.c_str());
        return ExitCode::badInput;
    }

    juce::File fileOf (const std::string& path)
    {
        return juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (path.c_str()));
    }

    // The whole file, or a reason it could not be had.
    bool readImage (const std::string& path, std::vector<std::uint8_t>& image, std::string& reason)
    {
        const auto file = fileOf (path);
        if (! file.existsAsFile())
        {
            reason = file.isDirectory() ? "is a directory, not a preset" : "no such file";
            return false;
        }
        juce::MemoryBlock block;
        if (! file.loadFileAsData (block))
        {
            reason = "cannot be read";
            return false;
        }
        const auto* data = static_cast<const std::uint8_t*> (block.getData());
        image.assign (data, data + block.getSize());
        return true;
    }

    std::string fieldsText (const ChunkEntry& chunk)
    {
        std::string text;
        for (const auto f : chunk.fields)
            text += (text.empty() ? "" : ",") + std::to_string (f);
        return text.empty() ? "-" : text;
    }

    // Problems go to err, one line each, after whatever could be walked.
    ExitCode reportProblems (std::FILE* err, const std::string& path, const WalkResult& walk)
    {
        for (const auto& problem : walk.problems)
            error (err, path, problem);
        return walk.problems.empty() ? ExitCode::ok : ExitCode::badInput;
    }

    ExitCode dump (const std::string& path, std::FILE* out, std::FILE* err)
    {
        std::vector<std::uint8_t> image;
        std::string reason;
        if (! readImage (path, image, reason))
            return error (err, path, reason);
        const auto walk = walkPreset (image);
        if (walk.headerRead)
        {
            std::fprintf (out, "name \"%s\" version %u chunk-ids %u chunks %zu\n", walk.header.name.c_str(),
                          walk.header.version & 0x7fffffffu, walk.header.chunkIdCount & 0x7fffffffu, walk.chunks.size());
            std::fprintf (out, "id\tname\tslot\tfields\tvalue\n");
            for (const auto& chunk : walk.chunks)
            {
                const char* name = chunkName (chunk.id);
                std::fprintf (out, "%d\t%s\t%s\t%s\t%s\n", chunk.id, *name != 0 ? name : "?",
                              chunk.global ? "-" : std::to_string (chunk.slot).c_str(), fieldsText (chunk).c_str(),
                              chunk.value.empty() ? "-" : chunk.value.c_str());
            }
        }
        return reportProblems (err, path, walk);
    }

    ExitCode check (const std::string& path, std::FILE* out, std::FILE* err)
    {
        std::vector<std::uint8_t> image;
        std::string reason;
        if (! readImage (path, image, reason))
            return error (err, path, reason);
        const auto walk = walkPreset (image);
        if (walk.problems.empty())
            std::fprintf (out, "%s: ok, %zu chunks\n", path.c_str(), walk.chunks.size());
        return reportProblems (err, path, walk);
    }

    // The name in a version 5 or 4 header; the file name for a preset without one.
    juce::String presetName (const juce::File& file)
    {
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        juce::MemoryInputStream stream (block, false);
        juce::String name;
        PresetReaderV5 v5;
        PresetReaderV4 v4;
        if (v4.readHeader (stream, name) || v5.readHeader (stream, name))
            return name;
        return file.getFileNameWithoutExtension();
    }

    ExitCode toJson (const std::string& path, const std::string* outPath, std::FILE* out, std::FILE* err)
    {
        const auto file = fileOf (path);
        auto engine = std::make_unique<Sonavor>();
        const auto read = render::readPresetFile (*engine, file, pathRecordingLoader());
        if (! read.ok)
            return error (err, path, read.reason);
        const auto json = patchToJson (*engine, presetName (file));
        if (outPath == nullptr)
        {
            const auto utf8 = json.toStdString();
            std::fwrite (utf8.data(), 1, utf8.size(), out);
            return ExitCode::ok;
        }
        if (! fileOf (*outPath).replaceWithText (json, false, false, "\n"))
            return error (err, *outPath, "cannot be written");
        return ExitCode::ok;
    }

    ExitCode fromJson (const std::string& jsonPath, const std::string& outPath, std::FILE* err)
    {
        const auto jsonFile = fileOf (jsonPath);
        if (! jsonFile.existsAsFile())
            return error (err, jsonPath, jsonFile.isDirectory() ? "is a directory, not a JSON file" : "no such file");
        auto engine = std::make_unique<Sonavor>();
        juce::MemoryOutputStream stream (4096);
        try
        {
            const auto name = patchFromJson (*engine, jsonFile.loadFileAsString());
            PresetWriterV5 writer;
            writer.writeHeader (stream, name);
            writer.writeBody (*engine, stream);
        }
        catch (const JsonPatchError& e)
        {
            return error (err, jsonPath, e.what());
        }
        catch (const PresetException&)
        {
            return error (err, outPath, "the preset could not be written");
        }
        if (! fileOf (outPath).replaceWithData (stream.getData(), stream.getDataSize()))
            return error (err, outPath, "cannot be written");
        return ExitCode::ok;
    }

    ExitCode usage (std::FILE* err)
    {
        std::fprintf (err, "%s\n", kUsage);
        return ExitCode::usage;
    }
} // namespace

ExitCode presetCommand (const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err)
{
    if (arguments.empty())
        return usage (err);
    const auto& command = arguments[0];
    const auto n = arguments.size();
    if (command == "dump" && n == 2)
        return dump (arguments[1], out, err);
    if (command == "check" && n == 2)
        return check (arguments[1], out, err);
    if (command == "to-json" && (n == 2 || n == 3))
        return toJson (arguments[1], n == 3 ? &arguments[2] : nullptr, out, err);
    if (command == "from-json" && n == 3)
        return fromJson (arguments[1], arguments[2], err);
    return usage (err);
}
} // namespace sonavor::presettool
