// The application's logger: silent by default, the same lines to a file or standard error
// when SONAVOR_LOG asks, and a destination that is not a file refused without hanging.
#include "app/MainLogger.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace sonavor::test
{
// An empty destination leaves the logger silent, while a file path gets each message as one line
// ending in "\n", and a second logger on the same path adds to the file instead of truncating it.
TEST (MainLogger, DiscardsUnlessToldWhereAndWritesWholeLinesToAFile)
{
    // TemporaryFile only supplies an unused name; the test turns it into a folder and removes that
    // folder itself at the end.
    juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory());
    const auto file = folder.getFile().getChildFile ("app.log");

    EXPECT_FALSE (MainLogger ("").isWriting());
    {
        MainLogger logger (file.getFullPathName());
        ASSERT_TRUE (logger.isWriting());
        logger.logMessage ("Corvel: creating object");
        logger.logMessage ("\tMaster Device: [ak4458,ak5558,hardware]");
    }
    {
        MainLogger again (file.getFullPathName());   // appends
        again.logMessage ("done setting CorvelWindow visible");
    }
    EXPECT_EQ (file.loadFileAsString(),
               "Corvel: creating object\n\tMaster Device: [ak4458,ak5558,hardware]\ndone setting CorvelWindow visible\n");
    // The name "stderr" is taken as standard error, not as a file path.
    EXPECT_TRUE (MainLogger ("stderr").isWriting());
    folder.getFile().deleteRecursively();
}

TEST (MainLogger, ADestinationThatIsNotAFileIsRefusedWithoutBlocking)
{
    juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory());
    const auto fifo = folder.getFile().getChildFile ("fifo");
    // Opening a named pipe for writing can block until a reader appears, which is the hang being
    // guarded against.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    // There are three refused cases: a pipe, the folder itself, and a path whose parent folder
    // does not exist.
    for (auto destination : { fifo, folder.getFile(), folder.getFile().getChildFile ("missing/app.log") })
    {
        SCOPED_TRACE (destination.getFullPathName());
        MainLogger logger (destination.getFullPathName());
        EXPECT_FALSE (logger.isWriting());
        // Logging on a refused logger must still return without writing anything.
        logger.logMessage ("nothing happens");
    }
    folder.getFile().deleteRecursively();
}
} // namespace sonavor::test
