// The scan of the plugins folder: real LV2 bundles found below it and nothing else, files
// that crash or hang the examination recorded and skipped, hostile folders and records.
#include "PluginFixtures.h"

#include "CapturingLogger.h"

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace sonavor::test
{
namespace
{
    // Reads a crash record as a set. Each non-empty line becomes one entry, sorted
    // case-sensitively (sort(false)), so tests can compare it with an expected list whatever order
    // the scan wrote it in. A missing file loads as an empty string and gives an empty array.
    juce::StringArray recordLines (const juce::File& file)
    {
        juce::StringArray lines;
        lines.addLines (file.loadFileAsString());
        lines.removeEmptyStrings();
        lines.sort (false);
        return lines;
    }

    // Takes its argument by value and returns it sorted, so the crashed and failed lists can be
    // compared without depending on the order in which plugins were examined.
    juce::StringArray sorted (juce::StringArray a)
    {
        a.sort (false);
        return a;
    }
} // namespace

TEST (PluginScan, FindsThePluginsBelowTheFolderAndLogsEachStep)
{
    PluginFolder folder;
    CapturingLogger log;
    // The logger is declared before scan() so the scan's progress lines end up in log.lines.
    const auto result = folder.scan();

    // A non-negative row means the URI is in the known list. -1 means it is not, as the check on
    // the system-installed amp below requires.
    EXPECT_GE (PluginFolder::rowOf (kFilterUri), 0);   // one folder down
    EXPECT_GE (PluginFolder::rowOf (kDetuneUri), 0);
    EXPECT_GE (PluginFolder::rowOf (kSynthUri), 0);
    // Installed on the system, but not in the folder.
    EXPECT_EQ (PluginFolder::rowOf ("http://plugin.org.uk/swh-plugins/amp"), -1);
    // The VST3 format is scanned too, as the log lines below show, but every listed type must come
    // from LV2. The streamed fileOrIdentifier names any type that breaks this.
    for (const auto& type : VST::listToAddTo.getTypes())
        EXPECT_EQ (type.pluginFormatName, "LV2") << type.fileOrIdentifier;
    // The failed list is joined into the message so a failure shows which files did not load.
    EXPECT_TRUE (result.failed.isEmpty()) << result.failed.joinIntoString (", ");
    EXPECT_TRUE (result.crashed.isEmpty());

    const auto& lines = log.lines;
    EXPECT_TRUE (lines.contains ("scanForPlugins: scanning for plugins ..."));
    EXPECT_TRUE (lines.contains ("scanForPlugins: scanning for plugin format LV2"));
    EXPECT_TRUE (lines.contains ("scanForPlugins: scanning for plugin format VST3"));
    EXPECT_TRUE (lines.contains ("scanForPlugins: path is " + folder.plugins().getFullPathName()));
    EXPECT_TRUE (lines.contains ("scanForPlugins: scanning plugin [" + kFilterUri + "]"));
    EXPECT_TRUE (lines.contains ("scanForPlugins: name [" + kFilterUri + "]"));
    EXPECT_TRUE (lines.contains ("scanForPlugins: no plugins failed to load."));
    // A clean scan leaves the crash record empty or absent, and recordLines gives an empty array
    // in both cases.
    EXPECT_TRUE (recordLines (folder.ignoreFile()).isEmpty());

    // For LV2 the identifier looked up is the plugin URI, not a file path.
    const auto filter = VST::listToAddTo.getTypeForFile (kFilterUri);
    ASSERT_NE (filter, nullptr);
    // The expected text is built from the found type's own fields. Only the name, format, URI,
    // instrument flag and channel counts (1 in, 1 out) are fixed by the test; the other fields are
    // checked for layout only.
    EXPECT_EQ (describePlugin (*filter),
               "\tname: DC Offset Remover\n\tdescription: " + filter->descriptiveName
                   + "\n\tformat: LV2\n\tmanufacturer: " + filter->manufacturerName + "\n\tversion: " + filter->version
                   + "\n\tfile or id: " + kFilterUri + "\n\tuid: " + juce::String (filter->uniqueId)
                   + "\n\tinstrument: 0\n\t# input ch: 1\n\t# output ch: 1\n");
}

TEST (PluginScan, FilesThatCrashOrHangTheScanAreRecordedAndSkippedAtTheNextStart)
{
    // openCount counts the lines in openings.log, the file named by SONAVOR_FAKE_VST3_LOG. The
    // test uses that count as the number of times the broken VST3 files were opened.
    PluginFolder folder (PluginFolder::withBrokenVst3);
    const auto openings = folder.directory().getChildFile ("openings.log");
    ::setenv ("SONAVOR_FAKE_VST3_LOG", openings.getFullPathName().toRawUTF8(), 1);
    // Trimming first drops the trailing newline, so it does not count as an extra line.
    auto openCount = [&] { return juce::StringArray::fromLines (openings.loadFileAsString().trim()).size(); };

    CapturingLogger log;
    const auto first = folder.scan (3000);
    const juce::StringArray brokenOnes { folder.vst3 ("crash"), folder.vst3 ("hang") };
    // The hanging file is listed under crashed together with the crashing one. Both stopped the
    // examination, whereas bad only failed to load.
    EXPECT_EQ (sorted (first.crashed), sorted (brokenOnes));
    EXPECT_EQ (sorted (first.failed), sorted ({ folder.vst3 ("bad"), folder.vst3 ("crash"), folder.vst3 ("hang") }));
    // Only crashed files enter the record. bad appears in failed but not here, so it is examined
    // again at every start.
    EXPECT_EQ (recordLines (folder.ignoreFile()), sorted (brokenOnes));   // a file that is no library only fails
    // Two openings after the first scan; the second scan must leave this count unchanged.
    EXPECT_EQ (openCount(), 2);
    // The instrument starts with what could be found.
    EXPECT_GE (PluginFolder::rowOf (kFilterUri), 0);
    EXPECT_TRUE (log.lines.joinIntoString ("\n").contains ("scanForPlugins: failed to load plugins ["));

    // Second start: the record written by the first scan is read back, and the files it lists are
    // skipped before being opened.
    const auto second = folder.scan (3000);
    EXPECT_TRUE (second.crashed.isEmpty());
    EXPECT_EQ (openCount(), 2);   // neither was opened again
    EXPECT_EQ (recordLines (folder.ignoreFile()), sorted (brokenOnes));
    // bad is still tried and still fails, because a plain load failure is never recorded.
    EXPECT_EQ (second.failed, juce::StringArray { folder.vst3 ("bad") });
    EXPECT_GE (PluginFolder::rowOf (kDetuneUri), 0);
    ::unsetenv ("SONAVOR_FAKE_VST3_LOG");
}

TEST (PluginScan, MissingOrHostileFoldersAndRecordsGiveAListAndNoHang)
{
    struct Case
    {
        const char* what;
        // Sets up the temporary base folder before the scan runs.
        std::function<void (const juce::File& base)> prepare;
        // Whether the known list must be non-empty after the scan.
        bool expectPlugins;
        // A substring that must occur in the joined log, or nullptr for no log check.
        const char* logged;
    };
    const juce::File lv2 (SONAVOR_LV2_DIR);
    // Links the DC offset bundle into base/plugins, replacing any existing link. The cases with a
    // broken record then still have one plugin to find, which shows the scan carried on.
    auto withFilter = [lv2] (const juce::File& base) {
        base.getChildFile ("plugins").createDirectory();
        lv2.getChildFile ("dc_remove-swh.lv2").createSymbolicLink (base.getChildFile ("plugins/dc_remove-swh.lv2"), true);
    };
    const Case cases[] = {
        { "no plugins folder: created, empty list", [] (const juce::File&) {}, false, nullptr },
        { "a file where the folder belongs", [] (const juce::File& b) { b.getChildFile ("plugins").replaceWithText ("x"); },
          false, "scanForPlugins: cannot create the folder [" },
        { "a folder where the record belongs",
          [&] (const juce::File& b) { withFilter (b); b.getChildFile ("plugins.ignore").createDirectory(); }, true,
          "is not a file; no crash record is kept" },
        { "a FIFO where the record belongs",
          [&] (const juce::File& b) {
              // A FIFO with no writer would block a plain read. The case requires the scan to log
              // it as unreadable and still return a list.
              withFilter (b);
              ::mkfifo (b.getChildFile ("plugins.ignore").getFullPathName().toRawUTF8(), 0600);
          },
          true, "cannot be read" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The process id and getNonexistentChildFile give each case a fresh base folder, so
        // nothing from an earlier case or run leaks in.
        const auto base = juce::File::getSpecialLocation (juce::File::tempDirectory)
                              .getNonexistentChildFile ("sonavor-scan-" + juce::String ((int) ::getpid()), "", false);
        base.createDirectory();
        c.prepare (base);
        CapturingLogger log;
        // Scans base directly, with the helper binary named by SONAVOR_PLUGIN_SCAN_HELPER, instead
        // of going through PluginFolder.
        scanForPlugins (PluginScanSettings::inDirectory (base, juce::File (SONAVOR_PLUGIN_SCAN_HELPER)));
        EXPECT_EQ (VST::listToAddTo.getNumTypes() > 0, c.expectPlugins);
        // With no plugins and no expected message (the missing-folder case), the scan must have
        // created the plugins folder.
        if (! c.expectPlugins && c.logged == nullptr)
            EXPECT_TRUE (base.getChildFile ("plugins").isDirectory());
        if (c.logged != nullptr)
            EXPECT_TRUE (log.lines.joinIntoString ("\n").contains (c.logged));
        // Reached even after a failed EXPECT, because EXPECT does not leave the loop.
        base.deleteRecursively();
    }
}
} // namespace sonavor::test
