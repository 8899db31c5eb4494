// Notes files beside compiled presets, checked against the preset's bytes.
#include "tools/render/PatchNotes.h"

#include "presets/AtomicFileWriter.h"
#include "tools/preset/PresetJson.h"

#include <cstdint>

namespace sonavor::render
{
namespace
{
    // Name, description and purpose each hold at most a preset string's 64 KiB, and the
    // JSON writer spends at most six bytes on one byte of text (a control character as
    // \u0000): what from-json writes always fits.
    constexpr juce::int64 kMaxNotesBytes = 2 * 1024 * 1024;

    // 64-bit FNV-1a: enough to tell a preset's bytes from those of another save.
    juce::String checksum (const void* data, size_t size)
    {
        std::uint64_t hash = 0xcbf29ce484222325ull;
        const auto* bytes = static_cast<const std::uint8_t*> (data);
        for (size_t i = 0; i < size; ++i)
            hash = (hash ^ bytes[i]) * 0x100000001b3ull;
        return juce::String::toHexString ((juce::int64)hash).paddedLeft ('0', 16);
    }
} // namespace

juce::File notesFileFor (const juce::File& preset)
{
    return preset.getSiblingFile (preset.getFileName() + ".about.json");
}

bool writePatchNotes (const juce::File& preset, const void* presetBytes, size_t numBytes,
                      const PatchNotes& notes)
{
    const auto file = notesFileFor (preset);
    if (notes.description.isEmpty() && notes.purpose.isEmpty())
        return !file.existsAsFile() || file.deleteFile();
    auto* object = new juce::DynamicObject();
    object->setProperty ("preset", preset.getFileName());
    object->setProperty ("checksum", checksum (presetBytes, numBytes));
    object->setProperty ("name", notes.name);
    object->setProperty ("description", notes.description);
    object->setProperty ("purpose", notes.purpose);
    const auto text = juce::JSON::toString (juce::var (object)).toStdString() + "\n";
    AtomicFileWriter writer;
    return writer.write (file, text.data(), text.size());
}

std::optional<PatchNotes> readPatchNotes (const juce::File& preset, const void* presetBytes, size_t numBytes)
{
    const auto file = notesFileFor (preset);
    // Small regular files only: a notes file is never worth a hang or a large read.
    if (!file.existsAsFile() || file.getSize() > kMaxNotesBytes || file.getSize() == 0)
        return std::nullopt;
    const auto text = file.loadFileAsString();
    if (!presettool::jsonNestingWithin (text, presettool::kMaxJsonNesting))
        return std::nullopt;
    juce::var root;
    if (juce::JSON::parse (text, root).failed() || root.getDynamicObject() == nullptr)
        return std::nullopt;
    if (root["checksum"].toString() != checksum (presetBytes, numBytes))
        return std::nullopt;
    return PatchNotes{root["name"].toString(), root["description"].toString(), root["purpose"].toString()};
}
} // namespace sonavor::render
