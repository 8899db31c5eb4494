// Preset reading: the reader interface shared by the version 5 and version 4 readers.
#pragma once

#include <juce_core/juce_core.h>

namespace sonavor
{
class Sonavor;

// Message thread; a body is read into a patch no block renders (the spare engine of
// Sonavor::replacePatch) or with the engine held (Sonavor::editPatch).
class PresetReaderInt
{
public:
    virtual ~PresetReaderInt() = default;
    // Repositions the stream to 0 and reads the header; true when it is this reader's
    // format. name receives the preset name whenever the header holds one. Throws nothing.
    virtual bool readHeader (juce::InputStream& stream, juce::String& name) = 0;
    // Reads the body from startPosition (right after the header) into the patch, which the
    // caller has reset. True when the whole body was read; false when the stream cannot be
    // repositioned or the body is malformed, in which case the patch keeps what was
    // applied before the fault. Throws nothing.
    virtual bool readBody (Sonavor& patch, juce::InputStream& stream, juce::int64 startPosition) = 0;
};
} // namespace sonavor
