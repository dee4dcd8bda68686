/*
 * Replaces or creates a file on POSIX through a single routine, PutInPlace: it writes into a
 * mkstemp file in the target's directory, sets the mode, syncs, closes, and then renames the file
 * over the target or hard-links it under the target's name. Keeping the temporary file in the same
 * directory keeps the rename and the link on one file system. After mkstemp succeeds, each failure
 * path removes the temporary file and throws through Fail with the system's message.
 */
#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

namespace quendrel::platform {
namespace fs = std::filesystem;
namespace {

[[noreturn]] void Fail(const std::string& what, const fs::path& path, int error) {
  throw std::runtime_error(what + " " + path.string() + ": " +
                           std::generic_category().message(error));
}

void WriteAll(int fd, const std::string& text, const fs::path& path) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      // A write interrupted by a signal is retried; short writes continue from `done`.
      if (errno == EINTR) continue;
      Fail("cannot write", path, errno);
    }
    done += static_cast<std::size_t>(n);
  }
}

// Writes the text to a temporary file beside `target` and gives it `target`'s name: by
// rename, which replaces, or by link, which never does. False when `target` existed and
// `replace` is off.
bool PutInPlace(const fs::path& target, const std::string& text, mode_t mode, bool replace) {
  const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
  std::string temp = (dir / ("." + target.filename().string() + ".XXXXXX")).string();
  // mkstemp replaces the XXXXXX in `temp` itself, so afterwards `temp` names the file it created.
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) Fail("cannot create a file in", dir, errno);
  try {
    WriteAll(fd, text, temp);
    // The mode is set with fchmod, so the umask does not change it.
    if (::fchmod(fd, mode) != 0) Fail("cannot set the mode of", temp, errno);
    // fsync before the rename, so the target's name is never given to data not yet on disk.
    if (::fsync(fd) != 0) Fail("cannot write", temp, errno);
  } catch (...) {
    ::close(fd);
    ::unlink(temp.c_str());
    throw;
  }
  if (::close(fd) != 0) {
    // errno is saved because unlink may overwrite it.
    const int error = errno;
    ::unlink(temp.c_str());
    Fail("cannot write", temp, error);
  }
  const int placed =
      replace ? ::rename(temp.c_str(), target.c_str()) : ::link(temp.c_str(), target.c_str());
  const int error = errno;
  // After link the temporary name is a second name for the target and is always removed; after
  // rename it remains only when the rename failed.
  if (placed != 0 || !replace) ::unlink(temp.c_str());
  // link fails with EEXIST when the target already exists, which is the create-only answer, not an
  // error.
  if (placed != 0 && !replace && error == EEXIST) return false;
  if (placed != 0) Fail("cannot write", target, error);
  return true;
}

}  // namespace

void WriteFileAtomically(const fs::path& target, const std::string& text, mode_t mode) {
  PutInPlace(target, text, mode, true);
}

bool CreateFileAtomically(const fs::path& target, const std::string& text, mode_t mode) {
  return PutInPlace(target, text, mode, false);
}

}  // namespace quendrel::platform
