// Failures of preset reading and writing: exceptions that carry no data.
#pragma once

#include <exception>

namespace sonavor
{
// Base of the preset failures; readers and writers catch it and report false.
class PresetException : public std::exception
{
public:
    ~PresetException() override = default;
    // Always the empty string: the exceptions carry no data.
    const char* what() const noexcept override { return ""; }
};

// A write or reposition of the output stream failed.
class WritePresetException : public PresetException
{
};

// The input ended inside a field, or a field cannot be read.
class ReadPresetException : public PresetException
{
};
} // namespace sonavor
