// The system root keeps every path it maps, and every name it is asked about, inside itself.
#include "devices/SystemRoot.h"

#include <gtest/gtest.h>

namespace sonavor
{
namespace
{
struct TempRoot
{
    juce::File folder = juce::File::createTempFile ("root");
    TempRoot() { folder.createDirectory(); }
    ~TempRoot() { folder.deleteRecursively(); }
};

TEST (SystemRoot, MapsSystemPathsBelowTheRootAndRefusesWhatLeadsOutside)
{
    TempRoot temp;
    SystemRoot root (temp.folder);
    EXPECT_EQ (root.map ("/sys/kernel/config").getFullPathName(),
               temp.folder.getFullPathName() + "/sys/kernel/config");
    EXPECT_EQ (SystemRoot().map ("/proc/stat").getFullPathName(), "/proc/stat");

    auto udc = root.map ("/sys/class/udc");
    ASSERT_TRUE (udc.createDirectory());
    EXPECT_TRUE (root.contains (udc));
    EXPECT_TRUE (root.contains (udc.getChildFile ("not-yet/made")));
    EXPECT_FALSE (root.contains (udc.getChildFile ("../../../../etc")));

    // A link in the tree that points outside the root.
    ASSERT_TRUE (juce::File ("/tmp").createSymbolicLink (udc.getChildFile ("escape"), true));
    EXPECT_FALSE (root.contains (udc.getChildFile ("escape")));
    EXPECT_FALSE (root.contains (udc.getChildFile ("escape/passwd")));
    // A link inside the root stays inside.
    ASSERT_TRUE (udc.createSymbolicLink (root.map ("/inner"), true));
    EXPECT_TRUE (root.contains (root.map ("/inner")));
}
} // namespace
} // namespace sonavor
