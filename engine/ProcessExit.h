// Ending the process on a contract violation between the engine and its callers.
#pragma once

namespace sonavor
{
// Exit statuses of contract violations and unrecoverable errors.
namespace ExitStatus
{
    inline constexpr int blockLengthMismatch = 100;
    inline constexpr int tooFewOutputs = 101;
    inline constexpr int tooFewInputs = 102;
    inline constexpr int missingOutputChannel = 103;
    inline constexpr int workerBlockLengthMismatch = 200;
    inline constexpr int cannotPinThread = 201;
} // namespace ExitStatus

// Flushes the standard streams and ends the process at once, from any thread: no
// static destructors run while other threads may still use the objects they destroy.
[[noreturn]] void terminateProcess (int status) noexcept;
} // namespace sonavor
