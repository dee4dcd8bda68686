#pragma once

// Replacing a file so that its readers see either the old content or the whole new one, never
// a part: the text goes to a temporary file beside the target (".<name>.XXXXXX", which matches
// no glob on the target's own name or extension), is flushed to disk, and is renamed over it.

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace quendrel::platform {

// Writes `text` to `target` with permission bits `mode` (Windows keeps its own default).
// Throws std::runtime_error naming the file and the system's reason; the target is then
// unchanged and no temporary file is left.
void WriteFileAtomically(const std::filesystem::path& target, const std::string& text, mode_t mode);
// The same for a file that must not exist yet: false, changing nothing, when it does.
bool CreateFileAtomically(const std::filesystem::path& target, const std::string& text,
                          mode_t mode);

}  // namespace quendrel::platform
