// Writes that report every failure, short writes included, and the syncs that make them durable.
#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace sonavor
{
// Creates (or truncates) file, writes all numBytes at data, retrying short writes and
// interrupted calls, syncs the file to disk and closes it, then checks that the file on
// disk is exactly numBytes long. False on any failure, with the reason in error; the
// caller removes what was written. Message thread (blocking file I/O).
bool writeFileAndSync (const juce::File& file, const void* data, std::size_t numBytes, juce::String& error);

// Syncs a directory, so that the entries created or renamed in it are on disk. False
// when the directory cannot be opened or synced. Message thread (blocking file I/O).
bool syncDirectory (const juce::File& directory);
} // namespace sonavor
