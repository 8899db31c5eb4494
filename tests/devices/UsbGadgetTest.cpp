// The USB gadget's configfs set-up and boot script against a temporary system root.
#include "CapturingLogger.h"
#include "devices/SampleRateTable.h"
#include "devices/UsbGadget.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace sonavor::test
{
namespace
{
    // A system root with configfs's gadget folder and one device controller, as the board has.
    struct GadgetRoot
    {
        // Builds the smallest tree the gadget needs: configfs's gadget folder and a single
        // controller entry, plus a separate folder outside the root whose contents show whether
        // anything escaped.
        GadgetRoot()
        {
            folder.createDirectory();
            root.map ("/sys/kernel/config/usb_gadget").createDirectory();
            root.map ("/sys/class/udc/musb-hdrc.0").createDirectory();
            outside.createDirectory();
        }
        ~GadgetRoot()
        {
            folder.deleteRecursively();
            outside.deleteRecursively();
        }
        // Paths are taken below the gadget's own folder inside the temporary root.
        juce::File file (const juce::String& pathBelowGadget) const { return gadget.gadgetFolder().getChildFile (pathBelowGadget); }
        juce::String text (const juce::String& pathBelowGadget) const { return file (pathBelowGadget).loadFileAsString(); }
        // Feeds the gadget one row of the sample rate table, passing its product id, rate and
        // channel mask as text.
        void load (int row = 0)
        {
            const auto& r = sampleRateTable[(size_t) row];
            gadget.load (juce::String (r.usbProductId), juce::String (r.sampleRate), juce::String (r.usbChannelMask));
        }
        // The text a failed load throws, or "" when it succeeded.
        juce::String loadFailure (int row = 0)
        {
            // A failed load is reported by throwing a juce::String, which is returned here instead
            // of escaping the test.
            try
            {
                load (row);
            }
            catch (const juce::String& text)
            {
                return text;
            }
            return {};
        }

        // Members are built in declaration order: the logger exists before the gadget, folder
        // before root, and root before the gadget that is made from it.
        CapturingLogger logger;
        // createTempFile only picks an unused name; the constructor makes the folder.
        juce::File folder = juce::File::createTempFile ("root");
        juce::File outside = juce::File::createTempFile ("outside");
        SystemRoot root { folder };
        UsbGadget gadget { root };
    };
} // namespace

TEST (UsbGadget, WritesTheConfigurationOfEachRateAndBindsLast)
{
    // Each of the first three table rows gets a fresh tree, so no file from one rate is left for
    // the next.
    for (int row = 0; row < 3; ++row)
    {
        GadgetRoot g;
        g.load (row);
        const auto& r = sampleRateTable[(size_t) row];
        // Vendor, strings, sample size and class codes are fixed, while product id, rate and
        // channel mask come from the row and are the same for capture (c_) and playback (p_).
        const std::pair<const char*, juce::String> expected[] = {
            { "idVendor", "0x16C0" },
            { "idProduct", juce::String (r.usbProductId) },
            { "bcdDevice", "0x110" },
            { "strings/0x409/manufacturer", "Lumitrax" },
            { "strings/0x409/product", "Lumitrax Audio" },
            { "strings/0x409/serialnumber", "0001" },
            { "functions/uac2.aud0/c_chmask", juce::String (r.usbChannelMask) },
            { "functions/uac2.aud0/c_srate", juce::String (r.sampleRate) },
            { "functions/uac2.aud0/c_ssize", "4" },
            { "functions/uac2.aud0/p_chmask", juce::String (r.usbChannelMask) },
            { "functions/uac2.aud0/p_srate", juce::String (r.sampleRate) },
            { "functions/uac2.aud0/p_ssize", "4" },
            { "functions/uac2.aud0/req_number", "8" },
            { "configs/c.1/strings/0x409/configuration", "uac2" },
            { "bDeviceClass", "0xEF" },
            { "bDeviceSubClass", "0x02" },
            { "bDeviceProtocol", "0x01" },
            { "UDC", "musb-hdrc.0" },
        };
        for (auto& [path, value] : expected)
            EXPECT_EQ (g.text (path), value) << r.sampleRate << " " << path;
        // The configuration link must point at the uac2 function folder.
        EXPECT_EQ (g.gadget.linkFile().getLinkedTarget(), g.gadget.functionFolder());

        // The gadget is unbound before anything is written and bound after everything.
        const auto& lines = g.logger.lines;
        const auto udc = g.file ("UDC").getFullPathName();
        // The order is read from the log: the empty write to UDC unbinds, it must precede the
        // first value written (idVendor), and writing the controller name must be the last logged
        // line.
        const int unbind = lines.indexOf ("AudioSlave::writeTo: wrote [] to " + udc);
        const int bind = lines.indexOf ("AudioSlave::writeTo: wrote [musb-hdrc.0] to " + udc);
        const int firstValue = lines.indexOf ("AudioSlave::writeTo: wrote [0x16C0] to " + g.file ("idVendor").getFullPathName());
        ASSERT_GE (unbind, 0);
        EXPECT_LT (unbind, firstValue);
        EXPECT_EQ (bind, lines.size() - 1);
        // A fresh tree has no link yet, which the first load logs.
        EXPECT_TRUE (lines.contains ("AudioSlave::loadDevice: file does not exist as link " + g.gadget.linkFile().getFullPathName()));
    }
}

TEST (UsbGadget, ReloadReusesFoldersAndReplacesTheLeftoverLink)
{
    GadgetRoot g;
    g.load (0);
    // Clears the log so the checks below see only the second load.
    g.logger.lines.clear();
    g.load (2);   // 48 kHz to 192 kHz: an 8-channel device
    EXPECT_EQ (g.text ("idProduct"), "1983");
    EXPECT_EQ (g.text ("functions/uac2.aud0/p_chmask"), "255");
    // The second load removes the link left by the first and finds its folders already there,
    // reusing them instead of failing.
    EXPECT_TRUE (g.logger.lines.contains ("AudioSlave::loadDevice: unlinked " + g.gadget.linkFile().getFullPathName()));
    EXPECT_TRUE (g.logger.lines.contains ("AudioSlave::makeDir: directory already exists " + g.gadget.functionFolder().getFullPathName()));
    EXPECT_TRUE (g.gadget.linkFile().isSymbolicLink());
}

TEST (UsbGadget, BadTreesFailWithTheirTextAndNeverBind)
{
    // spoil damages a fresh tree in one way, and expected builds the exact text load must throw
    // from that tree's paths.
    struct Case
    {
        const char* name;
        std::function<void (GadgetRoot&)> spoil;
        std::function<juce::String (GadgetRoot&)> expected;
    };
    const Case cases[] = {
        { "plain file where a folder must be", [] (GadgetRoot& g) { g.root.map ("/sys/kernel/config/usb_gadget/g1").replaceWithText ("x"); },
          [] (GadgetRoot& g) { return g.gadget.gadgetFolder().getFullPathName() + "is not a directory"; } },
        { "functions folder is a file", [] (GadgetRoot& g) { g.gadget.gadgetFolder().createDirectory(); g.file ("functions").replaceWithText ("x"); },
          [] (GadgetRoot& g) { return g.file ("functions").getFullPathName() + "is not a directory"; } },
        { "no controller", [] (GadgetRoot& g) { g.root.map ("/sys/class/udc/musb-hdrc.0").deleteRecursively(); },
          [] (GadgetRoot&) { return juce::String ("UDC class dir contains more than one file"); } },
        { "two controllers", [] (GadgetRoot& g) { g.root.map ("/sys/class/udc/second").createDirectory(); },
          [] (GadgetRoot&) { return juce::String ("UDC class dir contains more than one file"); } },
        { "class folder missing", [] (GadgetRoot& g) { g.root.map ("/sys/class/udc").deleteRecursively(); },
          [] (GadgetRoot&) { return juce::String ("UDC class dir does not exist"); } },
        { "class folder is a file", [] (GadgetRoot& g) { g.root.map ("/sys/class/udc").deleteRecursively(); g.root.map ("/sys/class/udc").replaceWithText ("x"); },
          [] (GadgetRoot&) { return juce::String ("UDC class dir is not a directory"); } },
        { "configfs not mounted", [] (GadgetRoot& g) { g.root.map ("/sys/kernel/config/usb_gadget").deleteRecursively(); },
          [] (GadgetRoot& g) { return "Failed to create " + g.gadget.gadgetFolder().getFullPathName() + ": No such file or directory"; } },
    };
    // A fresh root for every case, so no damage carries over to the next.
    for (const auto& c : cases)
    {
        GadgetRoot g;
        c.spoil (g);
        EXPECT_EQ (g.loadFailure(), c.expected (g)) << c.name;
        // A failed load never writes the controller name into UDC; a missing file reads as empty
        // text.
        EXPECT_NE (g.text ("UDC"), "musb-hdrc.0") << c.name;
    }
}

TEST (UsbGadget, NothingIsWrittenOutsideTheRoot)
{
    struct Case
    {
        const char* name;
        std::function<void (GadgetRoot&)> spoil;
    };
    // Each case plants a link where load will pass: three point to the outside folder, and one
    // points to a path that does not exist, which must count as leading outside too.
    const Case cases[] = {
        { "gadget folder links outside", [] (GadgetRoot& g) { g.outside.createSymbolicLink (g.gadget.gadgetFolder(), true); } },
        { "strings folder links outside", [] (GadgetRoot& g) { g.gadget.gadgetFolder().createDirectory(); g.outside.createSymbolicLink (g.file ("strings"), true); } },
        { "controller entry links outside", [] (GadgetRoot& g) {
             g.root.map ("/sys/class/udc/musb-hdrc.0").deleteRecursively();
             g.outside.createSymbolicLink (g.root.map ("/sys/class/udc/musb-hdrc.0"), true); } },
        { "dangling controller link", [] (GadgetRoot& g) {
             g.root.map ("/sys/class/udc/musb-hdrc.0").deleteRecursively();
             g.folder.getChildFile ("gone").createSymbolicLink (g.root.map ("/sys/class/udc/musb-hdrc.0"), true); } },
    };
    for (const auto& c : cases)
    {
        GadgetRoot g;
        c.spoil (g);
        const auto failure = g.loadFailure();
        EXPECT_TRUE (failure.contains ("leads outside")) << c.name << ": " << failure;
        // The outside folder stays empty, so nothing was created or written through the link.
        EXPECT_EQ (g.outside.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0) << c.name;
        EXPECT_NE (g.text ("UDC"), "musb-hdrc.0") << c.name;
    }
}

TEST (UsbGadget, AValueWhoseFileCannotBeTruncatedFails)
{
    // configfs attributes cannot be truncated; stand in for one that refuses.
    struct UntruncatableProduct : UsbGadget
    {
        using UsbGadget::UsbGadget;
        bool truncate (juce::FileOutputStream& stream) override
        {
            // Only idProduct refuses truncation; every other file goes through the base behaviour.
            return stream.getFile().getFileName() != "idProduct" && UsbGadget::truncate (stream);
        }
    };
    GadgetRoot g;
    UntruncatableProduct gadget (g.root);
    juce::String failure;
    try
    {
        gadget.load ("1985", "48000", "16777215");
    }
    catch (const juce::String& text)
    {
        failure = text;
    }
    // The value reaches the file, yet the refused truncate makes the whole load fail with this
    // text.
    EXPECT_EQ (failure, "Failed to write [1985] to " + g.file ("idProduct").getFullPathName());
    EXPECT_EQ (g.text ("idProduct"), "1985") << "the text was written";
    EXPECT_TRUE (g.logger.lines.contains ("AudioSlave::writeTo: failed to truncate " + g.file ("idProduct").getFullPathName()));
}

TEST (UsbGadget, MissingRootWritesNothing)
{
    GadgetRoot g;
    const auto missing = g.folder.getChildFile ("missing");
    // A root whose folder does not exist: load throws and must not create it.
    UsbGadget gadget { SystemRoot (missing) };
    EXPECT_THROW (gadget.load ("1985", "48000", "16777215"), juce::String);
    EXPECT_FALSE (missing.exists());
}

TEST (UsbGadgetScript, WritesThreeLinesExecutableInTheHomeFolderOrTheFallback)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName();
    // The script is checked both in the home folder and in the fallback folder, each mapped into
    // the temporary root.
    for (const juce::String place : { home, juce::String (UsbGadget::fallbackHomePath) })
    {
        GadgetRoot g;
        const auto script = g.root.map (place).getChildFile ("gadget.sh");
        ASSERT_TRUE (script.getParentDirectory().createDirectory());
        // The old content is longer than the new script, so a leftover tail would show if the file
        // were overwritten in place without being cut.
        ASSERT_TRUE (script.replaceWithText ("old\ncontent that is longer than the new one\n"));
        g.gadget.writeStartupScript();
        EXPECT_EQ (script.loadFileAsString(), "#!/bin/sh\nmodprobe usb_f_uac2\nmount none /sys/kernel/config -t configfs\n");
        struct stat info {};
        ASSERT_EQ (::stat (script.getFullPathName().toRawUTF8(), &info), 0);
        // Only the permission bits are compared: owner may write, everyone may read and run.
        EXPECT_EQ (info.st_mode & 07777, 0755u);
        // Exactly one entry with and without hidden files, so no hidden temporary file remains.
        EXPECT_EQ (script.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1)
            << "no temporary file left beside it";
        EXPECT_EQ (script.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
    }
}

TEST (UsbGadgetScript, MissingScriptOrAFolderInItsPlaceFails)
{
    GadgetRoot g;
    // With no script in either place, the error names the fallback path.
    const auto fallback = g.root.map (UsbGadget::fallbackHomePath).getChildFile ("gadget.sh");
    try
    {
        g.gadget.writeStartupScript();
        FAIL() << "a missing script must fail";
    }
    catch (const juce::String& text)
    {
        EXPECT_EQ (text, "Gadget script not found: " + fallback.getFullPathName());
    }

    // A folder where the script should be makes the write fail; the folder is left as it was and
    // no partial file is made beside it.
    ASSERT_TRUE (fallback.createDirectory());
    try
    {
        g.gadget.writeStartupScript();
        FAIL() << "a folder in the script's place must fail";
    }
    catch (const juce::String& text)
    {
        EXPECT_EQ (text, "Failed to write to " + fallback.getFullPathName());
    }
    EXPECT_TRUE (fallback.isDirectory());
    EXPECT_EQ (fallback.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1)
        << "no partial script beside it";
}
} // namespace sonavor::test
