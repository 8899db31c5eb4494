// A compiled preset's name, description and purpose, kept in a small file beside it.
#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace sonavor::render
{
struct PatchNotes
{
    juce::String name, description, purpose;
};

// The notes file of a preset: "008.lcp" has "008.lcp.about.json". Any thread.
juce::File notesFileFor (const juce::File& preset);

// Writes the notes beside the preset, tied to its exact bytes by a checksum, so notes
// left beside a preset that was later saved over are never shown for it. Writes
// nothing (and removes an old notes file) when description and purpose are empty.
// False when the file cannot be written. Message thread (file I/O).
bool writePatchNotes (const juce::File& preset, const void* presetBytes, size_t numBytes,
                      const PatchNotes& notes);

// The notes of the preset whose bytes are given; nullopt when there is no notes file or
// it belongs to other bytes. Message thread (file I/O).
std::optional<PatchNotes> readPatchNotes (const juce::File& preset, const void* presetBytes, size_t numBytes);
} // namespace sonavor::render
