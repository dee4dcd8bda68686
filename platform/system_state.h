#pragma once

// What the operating system around the process is doing and where the process lives.

#include <filesystem>
#include <string>

namespace quendrel::platform {

// The full path of the running executable.
std::filesystem::path ExecutablePath();

// Whether the machine is shutting down (or rebooting). A stop request that comes with a
// shutdown is not an operator's stop. False when it cannot be told.
bool SystemShuttingDown();

// Empty when only the file's owner and administrators can read `path`, or when that cannot
// be told; otherwise a sentence for the system log saying that more can, and how to
// restrict it.
std::string ReadableByEveryoneWarning(const std::filesystem::path& path);

// Who may read `path`, for people: on Windows the accounts its access list lets read it; on
// Linux its owner, group and mode. Empty when it cannot be told.
std::string FileReaders(const std::filesystem::path& path);

}  // namespace quendrel::platform
