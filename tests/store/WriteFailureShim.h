// Runs the store probe in a child process with the write-failure library preloaded.
#pragma once

#include <juce_core/juce_core.h>

#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace sonavor::test
{
// How writes under the chosen folder fail in the child (see the shim's description).
enum class DiskFailure { nospace, shortThenNoSpace, readOnly };

inline const char* modeName (DiskFailure failure)
{
    switch (failure)
    {
        case DiskFailure::nospace: return "nospace";
        case DiskFailure::shortThenNoSpace: return "short";
        case DiskFailure::readOnly: return "readonly";
    }
    return "";
}

// Runs "store_probe ARGS" with writes failing for paths that start with failingPrefix;
// returns its exit status (-1 when it did not exit normally).
inline int runStoreProbe (const std::vector<std::string>& args, const juce::File& failingPrefix, DiskFailure failure)
{
    std::vector<std::string> environment;
    std::string sanitizerOptions = "verify_asan_link_order=0";
    for (char** e = environ; *e != nullptr; ++e)
    {
        const std::string entry (*e);
        if (entry.rfind ("ASAN_OPTIONS=", 0) == 0)
            sanitizerOptions = entry.substr (13) + ":" + sanitizerOptions;
        else if (entry.rfind ("LD_PRELOAD=", 0) != 0 && entry.rfind ("SONAVOR_FAIL_WRITES_", 0) != 0)
            environment.push_back (entry);
    }
    // The sanitizer runtime wants to come first among the loaded libraries; the shim
    // only forwards to the next definition, so the order does not matter to it.
    environment.push_back ("ASAN_OPTIONS=" + sanitizerOptions);
    environment.push_back (std::string ("LD_PRELOAD=") + SONAVOR_WRITE_FAILURE_SHIM);
    environment.push_back ("SONAVOR_FAIL_WRITES_UNDER=" + failingPrefix.getFullPathName().toStdString());
    environment.push_back (std::string ("SONAVOR_FAIL_WRITES_MODE=") + modeName (failure));

    std::vector<std::string> argv { SONAVOR_STORE_PROBE };
    argv.insert (argv.end(), args.begin(), args.end());
    std::vector<char*> argp, envp;
    for (auto& a : argv)
        argp.push_back (a.data());
    argp.push_back (nullptr);
    for (auto& e : environment)
        envp.push_back (e.data());
    envp.push_back (nullptr);

    pid_t child = 0;
    if (::posix_spawn (&child, argp[0], nullptr, nullptr, argp.data(), envp.data()) != 0)
        return -1;
    int status = 0;
    if (::waitpid (child, &status, 0) != child || ! WIFEXITED (status))
        return -1;
    return WEXITSTATUS (status);
}
} // namespace sonavor::test
