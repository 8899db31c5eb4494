// Turns a raw MIDI byte stream into complete messages.
#include "devices/MidiByteParser.h"

namespace sonavor
{
int MidiByteParser::dataBytesFor (std::uint8_t status) noexcept
{
    switch (status & 0xF0)
    {
        case 0xC0:
        case 0xD0:
            return 1;
        case 0xF0:
            break;
        default:
            return 2;
    }
    switch (status)
    {
        case 0xF1:
        case 0xF3:
            return 1;
        case 0xF2:
            return 2;
        default:
            return 0;  // tune request and the undefined system common bytes
    }
}

bool MidiByteParser::push (std::uint8_t byte) noexcept
{
    realTimeByte = 0;
    sysExReady = false;

    // Real-time bytes may fall anywhere, even inside another message, and leave it intact.
    if (byte >= 0xF8)
    {
        realTimeByte = byte;
        return true;
    }

    if (byte & 0x80)
    {
        if (inSysEx)
        {
            inSysEx = false;
            if (byte == 0xF7)
            {
                if (sysExOverflow || sysExLength + 1 > kMaxSysExBytes)
                    return false;
                sysEx[(size_t) sysExLength++] = byte;
                sysExReady = true;
                return true;
            }
            // Any other status byte ends an unfinished system-exclusive message; it is dropped.
        }
        messageLength = 0;
        if (byte == 0xF0)
        {
            runningStatus = 0;
            inSysEx = true;
            sysExOverflow = false;
            sysEx[0] = byte;
            sysExLength = 1;
            return false;
        }
        if (byte == 0xF7)
            return false;  // an end with no start

        message[0] = byte;
        messageLength = 1;
        expectedLength = 1 + dataBytesFor (byte);
        // System common messages cancel running status; channel messages set it.
        runningStatus = byte < 0xF0 ? byte : 0;
        if (messageLength == expectedLength)
        {
            messageLength = 0;
            return true;
        }
        return false;
    }

    // A data byte.
    if (inSysEx)
    {
        if (sysExLength < kMaxSysExBytes - 1)
            sysEx[(size_t) sysExLength++] = byte;
        else
            sysExOverflow = true;
        return false;
    }
    if (messageLength == 0)
    {
        if (runningStatus == 0)
            return false;
        message[0] = runningStatus;
        messageLength = 1;
        expectedLength = 1 + dataBytesFor (runningStatus);
    }
    message[(size_t) messageLength++] = byte;
    if (messageLength < expectedLength)
        return false;
    messageLength = 0;
    return true;
}

juce::MidiMessage MidiByteParser::nextMessage (double timeStampSec) const
{
    if (realTimeByte != 0)
        return juce::MidiMessage (realTimeByte, timeStampSec);
    if (sysExReady)
        return juce::MidiMessage (sysEx.data(), sysExLength, timeStampSec);
    return juce::MidiMessage (message.data(), expectedLength, timeStampSec);
}
} // namespace sonavor
