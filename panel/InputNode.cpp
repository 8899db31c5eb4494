// One evdev input node, read without blocking, one whole input event at a time.
#include "panel/InputNode.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace sonavor
{
InputNode::~InputNode() { close(); }

bool InputNode::open (const juce::File& node, juce::String& errorText)
{
    close();
    // Non-blocking from the open on: a FIFO opened read-only would otherwise wait for its
    // first writer, and start-up must never wait for the panel.
    fd = ::open (node.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
    {
        errorText = juce::String (std::strerror (errno));
        return false;
    }
    pendingBytes = 0;
    return true;
}

void InputNode::close() noexcept
{
    if (fd >= 0)
        ::close (fd);
    fd = -1;
    pendingBytes = 0;
}

bool InputNode::readEvent (input_event& event) noexcept
{
    if (fd < 0)
        return false;
    const auto n = ::read (fd, pending + pendingBytes, sizeof (input_event) - pendingBytes);
    if (n == 0)
    {
        pendingBytes = 0;
        return false;
    }
    if (n < 0)
        return false;
    pendingBytes += (std::size_t) n;
    if (pendingBytes < sizeof (input_event))
        return false;
    std::memcpy (&event, pending, sizeof (input_event));
    pendingBytes = 0;
    return true;
}
} // namespace sonavor
