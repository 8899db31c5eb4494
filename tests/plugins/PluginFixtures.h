// Test plug-in folders: real LV2 bundles from Debian's packages linked into a temporary
// "plugins" folder, optionally with fake VST3 modules that crash, hang or are no library.
#pragma once

#include "plugins/PluginHost.h"
#include "plugins/PluginScanner.h"
#include "plugins/VST.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <sys/utsname.h>
#include <unistd.h>

namespace sonavor::test
{
// The plug-ins the tests use: a mono DC-blocking filter with audio in and out (swh-lv2),
// and from mda-lv2 a stereo effect with presets (its programs) and a synthesizer with 24
// parameters.
inline const juce::String kFilterUri = "http://plugin.org.uk/swh-plugins/dcRemove";
inline const juce::String kDetuneUri = "http://drobilla.net/plugins/mda/Detune";
inline const juce::String kSynthUri = "http://drobilla.net/plugins/mda/JX10";

class PluginFolder
{
public:
    enum Contents { lv2Only, withBrokenVst3 };

    explicit PluginFolder (Contents contents = lv2Only)
    {
        base.createDirectory();
        const juce::File lv2 (SONAVOR_LV2_DIR);
        // A bundle one folder down shows that the search descends.
        link (lv2.getChildFile ("dc_remove-swh.lv2"), plugins().getChildFile ("effects/dc_remove-swh.lv2"));
        link (lv2.getChildFile ("mda.lv2"), plugins().getChildFile ("mda.lv2"));
        if (contents == withBrokenVst3)
        {
            addModule ("crash", juce::File (SONAVOR_FAKE_VST3_CRASH));
            addModule ("hang", juce::File (SONAVOR_FAKE_VST3_HANG));
            auto bad = bundleLibrary ("bad");
            bad.getParentDirectory().createDirectory();
            bad.replaceWithText ("not a shared library\n");
        }
    }

    ~PluginFolder() { base.deleteRecursively(); }

    const juce::File& directory() const noexcept { return base; }
    juce::File plugins() const { return base.getChildFile ("plugins"); }
    juce::File ignoreFile() const { return base.getChildFile ("plugins.ignore"); }
    juce::String vst3 (const juce::String& name) const
    {
        return plugins().getChildFile ("broken").getChildFile (name + ".vst3").getFullPathName();
    }

    PluginScanSettings settings (int timeoutMs = 30000) const
    {
        auto s = PluginScanSettings::inDirectory (base, juce::File (SONAVOR_PLUGIN_SCAN_HELPER));
        s.timeoutMs = timeoutMs;
        return s;
    }

    PluginScanResult scan (int timeoutMs = 30000) const { return scanForPlugins (settings (timeoutMs)); }

    // The row of a plug-in in the known list, -1 when it is not there.
    static int rowOf (const juce::String& fileOrIdentifier)
    {
        const auto types = VST::listToAddTo.getTypes();
        for (int i = 0; i < types.size(); ++i)
            if (types.getReference (i).fileOrIdentifier == fileOrIdentifier)
                return i;
        return -1;
    }

private:
    static void link (const juce::File& target, const juce::File& link)
    {
        ASSERT_TRUE (target.isDirectory()) << target.getFullPathName()
                                           << " is missing: scripts/install-deps.sh installs swh-lv2 and mda-lv2";
        link.getParentDirectory().createDirectory();
        ASSERT_TRUE (target.createSymbolicLink (link, true));
    }

    juce::File bundleLibrary (const juce::String& name) const
    {
        // Where a VST3 host looks for the library of a bundle on this machine.
        return juce::File (vst3 (name)).getChildFile ("Contents").getChildFile (machine() + "-linux").getChildFile (name + ".so");
    }

    static juce::String machine()
    {
        struct utsname u {};
        return ::uname (&u) == 0 ? juce::String (u.machine) : juce::String ("x86_64");
    }

    void addModule (const juce::String& name, const juce::File& module) const
    {
        auto library = bundleLibrary (name);
        library.getParentDirectory().createDirectory();
        ASSERT_TRUE (module.copyFileTo (library));
    }

    // Named by the process: the suites run as parallel processes.
    juce::File base = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getNonexistentChildFile ("sonavor-plugins-" + juce::String ((int) ::getpid()), "", false);
};
// Scans one shared folder of the LV2 plug-ins into VST::listToAddTo (again, since other
// tests scan folders of their own).
inline void scanTestPlugins()
{
    static PluginFolder folder;
    folder.scan();
}

// What the host told the screen.
struct RecordingHostListener final : public PluginHostListener
{
    void showPluginMessage (const juce::String& text, int durationMs) override
    {
        messages.add (text);
        lastDurationMs = durationMs;
    }
    void pluginChanged (int) override { ++changes; }

    juce::StringArray messages;
    int lastDurationMs = 0;
    int changes = 0;
};
} // namespace sonavor::test
