// The plug-in scan: JUCE's directory scanner per format, with the files of formats whose
// examination runs plug-in code handed to a helper process, and the crash record kept.
#include "plugins/PluginScanner.h"

#include "plugins/PluginFormats.h"
#include "plugins/VST.h"
#include "presets/AtomicFileWriter.h"
#include "presets/RegularFile.h"

#include <cstdio>

namespace sonavor
{
namespace
{
    constexpr juce::int64 kMaxRecordBytes = 1 << 20;
    constexpr juce::int64 kMaxHelperOutputBytes = 16 << 20;
    constexpr int kReapTimeoutMs = 2000;
    // The helper's own statuses, and the one a child that could not start the helper ends
    // with; any other end without an answer is a crash.
    constexpr juce::uint32 kHelperUsage = 2, kHelperNoAnswer = 3, kHelperNotStarted = 255;

    void log (const juce::String& text) { juce::Logger::writeToLog (text); }

    juce::StringArray readRecord (const juce::File& file)
    {
        juce::StringArray lines;
        juce::MemoryBlock data;
        juce::String refusal;
        if (file != juce::File() && readRegularFile (file, kMaxRecordBytes, data, refusal))
        {
            lines.addLines (data.toString());
            lines.trim();
            lines.removeEmptyStrings();
            lines.removeDuplicates (false);
        }
        return lines;
    }

    // Examines the files of formats that load plug-in code (VST3) in the helper process,
    // so that a file that crashes or hangs takes only the helper down. Formats that only
    // read data files (LV2) are examined here.
    class HelperProcessScanner final : public juce::KnownPluginList::CustomScanner
    {
    public:
        HelperProcessScanner (const PluginScanSettings& s, juce::StringArray& crashedFiles)
            : settings (s), crashed (crashedFiles)
        {
        }

        bool findPluginTypesFor (juce::AudioPluginFormat& format, juce::OwnedArray<juce::PluginDescription>& result,
                                 const juce::String& fileOrIdentifier) override
        {
            if (format.isTrivialToScan() || ! settings.scanHelper.existsAsFile())
            {
                format.findAllTypesForFile (result, fileOrIdentifier);
                return true;
            }

            juce::TemporaryFile output ("plugin-scan.xml");
            juce::ChildProcess helper;
            const juce::StringArray arguments { settings.scanHelper.getFullPathName(), "scan", format.getName(),
                                                fileOrIdentifier, output.getFile().getFullPathName() };
            if (! helper.start (arguments, 0))
            {
                log ("scanForPlugins: the scan helper could not be started for [" + fileOrIdentifier + "]");
                return true;
            }
            if (! helper.waitForProcessToFinish (settings.timeoutMs))
            {
                helper.kill();
                helper.waitForProcessToFinish (kReapTimeoutMs);
                log ("scanForPlugins: [" + fileOrIdentifier + "] did not finish within "
                     + juce::String (settings.timeoutMs) + " ms");
                crashed.addIfNotAlreadyThere (fileOrIdentifier);
                return false;
            }

            juce::MemoryBlock data;
            juce::String refusal;
            if (! output.getFile().exists())
            {
                // The helper writes its answer last: without one it either could not do
                // its work before any plug-in code ran (its own statuses, or a failed
                // start), or the plug-in took it down.
                const auto status = helper.getExitCode();
                if (status == kHelperUsage || status == kHelperNoAnswer || status == kHelperNotStarted)
                {
                    log ("scanForPlugins: the scan helper ended with status " + juce::String (helper.getExitCode())
                         + " for [" + fileOrIdentifier + "]");
                    return true;
                }
                log ("scanForPlugins: [" + fileOrIdentifier + "] crashed the scan");
                crashed.addIfNotAlreadyThere (fileOrIdentifier);
                return false;
            }
            if (! readRegularFile (output.getFile(), kMaxHelperOutputBytes, data, refusal))
            {
                log ("scanForPlugins: no answer for [" + fileOrIdentifier + "]: " + refusal);
                return true;
            }
            if (auto xml = juce::parseXML (data.toString()))
            {
                for (auto* element : xml->getChildIterator())
                {
                    juce::PluginDescription description;
                    if (description.loadFromXml (*element) && description.pluginFormatName == format.getName())
                        result.add (new juce::PluginDescription (description));
                }
            }
            return true;
        }

    private:
        const PluginScanSettings& settings;
        juce::StringArray& crashed;
    };
} // namespace

PluginScanSettings PluginScanSettings::besideExecutable()
{
    const auto executable = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    return inDirectory (executable.getParentDirectory(), executable.getSiblingFile (kPluginScanHelperName));
}

PluginScanSettings PluginScanSettings::inDirectory (const juce::File& directory, const juce::File& scanHelper)
{
    PluginScanSettings settings;
    settings.pluginsDirectory = directory.getChildFile ("plugins");
    settings.ignoreFile = directory.getChildFile ("plugins.ignore");
    settings.scanHelper = scanHelper;
    return settings;
}

PluginScanResult scanForPlugins() { return scanForPlugins (PluginScanSettings::besideExecutable()); }

PluginScanResult scanForPlugins (const PluginScanSettings& settings)
{
    PluginScanResult scanResult;
    auto& list = VST::listToAddTo;
    auto& formats = VST::pluginFormatMgr;
    list.clear();
    list.clearBlacklistedFiles();

    const auto& directory = settings.pluginsDirectory;
    if (! directory.isDirectory() && ! directory.createDirectory())
        log ("scanForPlugins: cannot create the folder [" + directory.getFullPathName() + "]");
    const juce::FileSearchPath searchPath (directory.getFullPathName());

    if (formats.getNumFormats() == 0)
    {
        addPluginFormats (formats);
        log ("scanForPlugins: added default formats for plugins.");
    }
    if (formats.getNumFormats() == 0)
    {
        log ("scanForPlugins: no formats found after adding default formats.");
        return scanResult;
    }

    // JUCE's scanner reads the record with a plain read, which would wait for ever on a
    // FIFO: anything but a regular file (or no file yet) is left alone and not used.
    auto record = settings.ignoreFile;
    if (record.exists() && ! record.existsAsFile())
    {
        log ("scanForPlugins: [" + record.getFullPathName() + "] is not a file; no crash record is kept");
        record = juce::File();
    }
    else if (record.existsAsFile())
    {
        juce::MemoryBlock probe;
        juce::String refusal;
        if (! readRegularFile (record, kMaxRecordBytes, probe, refusal))
        {
            log ("scanForPlugins: [" + record.getFullPathName() + "] cannot be read (" + refusal + "); no crash record is kept");
            record = juce::File();
        }
    }
    const auto recorded = readRecord (record);

    list.setCustomScanner (std::make_unique<HelperProcessScanner> (settings, scanResult.crashed));
    log ("scanForPlugins: scanning for plugins ...");
    for (int f = 0; f < formats.getNumFormats(); ++f)
    {
        auto& format = *formats.getFormat (f);
        log ("scanForPlugins: scanning for plugin format " + format.getName());
        log ("scanForPlugins: path is " + searchPath.toString());
        const int crashedBefore = scanResult.crashed.size();
        juce::StringArray failed;
        {
            juce::PluginDirectoryScanner scanner (list, format, searchPath, true, record, false);
            for (juce::String name;;)
            {
                const auto next = scanner.getNextPluginFileThatWillBeScanned();
                if (next.isEmpty())
                    break;
                log ("scanForPlugins: scanning plugin [" + next + "]");
                log ("scanForPlugins: name [" + next + "]");
                if (! scanner.scanNextFile (true, name))
                    break;
            }
            failed = scanner.getFailedFiles();
        }
        for (int i = crashedBefore; i < scanResult.crashed.size(); ++i)
            failed.addIfNotAlreadyThere (scanResult.crashed[i]);
        if (failed.isEmpty())
            log ("scanForPlugins: no plugins failed to load.");
        else
            log ("scanForPlugins: failed to load plugins [" + failed.joinIntoString (", ") + "]");
        scanResult.failed.addArray (failed);
    }
    list.setCustomScanner (nullptr);

    // JUCE's scanner takes each file out of the record again once it has been examined,
    // even one it skipped for being there: the record gets back what it held, and the
    // files that crashed the helper this time.
    if (record != juce::File())
    {
        auto kept = recorded;
        kept.addArray (scanResult.crashed);
        kept.removeDuplicates (false);
        if (kept != readRecord (record))
        {
            const auto text = kept.joinIntoString ("\n") + "\n";
            AtomicFileWriter writer;
            if (! writer.write (record, text.toRawUTF8(), text.getNumBytesAsUTF8()))
                log ("scanForPlugins: the crash record [" + record.getFullPathName() + "] could not be written");
        }
    }
    return scanResult;
}

int runPluginScanHelper (const juce::String& formatName, const juce::String& fileOrIdentifier, const juce::File& output)
{
    auto format = createPluginFormat (formatName);
    if (format == nullptr)
    {
        std::fprintf (stderr, "%s: unknown plug-in format %s\n", kPluginScanHelperName, formatName.toRawUTF8());
        return (int) kHelperUsage;
    }
    juce::OwnedArray<juce::PluginDescription> found;
    format->findAllTypesForFile (found, fileOrIdentifier);
    juce::XmlElement answer ("PLUGINS");
    for (auto* description : found)
        answer.addChildElement (description->createXml().release());
    // The answer appears whole or not at all: its absence is what tells a crash.
    if (! output.replaceWithText (answer.toString()))
        return (int) kHelperNoAnswer;
    return 0;
}
} // namespace sonavor
