// 32-bit float WAV output through a temporary file renamed into place.
#include "tools/render/WavFileOutput.h"

namespace sonavor::render
{
WavFileOutput::WavFileOutput (const juce::File& target, double sampleRateHz, int numChannels, std::FILE* stream)
    : target (target), stream (stream), sampleRateHz (sampleRateHz), numChannels (numChannels)
{
}

WavFileOutput::~WavFileOutput()
{
    writer.reset();
    if (temporary != nullptr)
        temporary->deleteTemporaryFile();
}

bool WavFileOutput::open (std::string& reason)
{
    if (stream != nullptr)
        return openFile (std::make_unique<juce::TemporaryFile> (".wav"), reason);
    if (target.isDirectory())
    {
        reason = "is a directory";
        return false;
    }
    if (! target.getParentDirectory().isDirectory())
    {
        reason = "its directory does not exist";
        return false;
    }
    return openFile (std::make_unique<juce::TemporaryFile> (target, juce::TemporaryFile::useHiddenFile), reason);
}

bool WavFileOutput::openFile (std::unique_ptr<juce::TemporaryFile> file, std::string& reason)
{
    temporary = std::move (file);
    auto fileStream = std::make_unique<juce::FileOutputStream> (temporary->getFile());
    if (! fileStream->openedOk())
    {
        reason = "cannot be written (" + fileStream->getStatus().getErrorMessage().toStdString() + ")";
        return false;
    }
    juce::WavAudioFormat wav;
    // 32 bits per sample makes the WAV writer store IEEE floats; no metadata keeps the
    // bytes a function of the audio alone.
    writer.reset (wav.createWriterFor (fileStream.get(), sampleRateHz, (unsigned int) numChannels, 32, {}, 0));
    if (writer == nullptr)
    {
        reason = "cannot be written (no WAV writer for this format)";
        return false;
    }
    fileStream.release();  // the writer owns it now
    return true;
}

bool WavFileOutput::write (const float* const* channels, int numSamples)
{
    return writer != nullptr && writer->writeFromFloatArrays (channels, numChannels, numSamples);
}

bool WavFileOutput::commit (std::string& reason)
{
    if (writer == nullptr)
    {
        reason = "was never opened";
        return false;
    }
    // The writer completes the header when it is destroyed; flush the stream first so a
    // full disk shows up here.
    const bool flushed = writer->flush();
    writer.reset();
    if (! flushed)
    {
        reason = "write failed";
        return false;
    }
    if (stream != nullptr)
        return copyToStream (reason);
    if (! temporary->overwriteTargetFileWithTemporary())
    {
        reason = "cannot be replaced";
        return false;
    }
    return true;
}

bool WavFileOutput::copyToStream (std::string& reason)
{
    juce::FileInputStream input (temporary->getFile());
    if (! input.openedOk())
    {
        reason = "cannot be read back from its temporary file";
        return false;
    }
    char buffer[65536];
    for (int n; (n = input.read (buffer, (int) sizeof (buffer))) > 0;)
        if (std::fwrite (buffer, 1, (size_t) n, stream) != (size_t) n)
        {
            reason = "write failed";
            return false;
        }
    if (std::fflush (stream) != 0)
    {
        reason = "write failed";
        return false;
    }
    return true;
}
} // namespace sonavor::render
