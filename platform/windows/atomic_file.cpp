#include "platform/atomic_file.h"

#include <windows.h>

#include <fstream>
#include <stdexcept>

#include "platform/windows/text.h"

namespace quendrel::platform {
namespace fs = std::filesystem;
namespace {

// Writes the text to a temporary file beside `target` and moves it there, replacing an
// existing file only when `replace` is on. False when `target` existed and `replace` is off.
bool PutInPlace(const fs::path& target, const std::string& text, bool replace) {
  const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
  const fs::path temp = dir / ("." + target.filename().string() + ".tmp");
  {
    std::ofstream file(temp, std::ios::binary | std::ios::trunc);
    file << text;
    file.flush();
    if (!file) {
      file.close();
      fs::remove(temp);
      throw std::runtime_error("cannot write " + temp.string());
    }
  }
  const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
  if (MoveFileExW(temp.wstring().c_str(), target.wstring().c_str(), flags)) return true;
  const DWORD error = GetLastError();
  std::error_code ignored;
  fs::remove(temp, ignored);
  if (!replace && (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)) return false;
  throw std::runtime_error("cannot write " + target.string() + ": " + SystemErrorText(error));
}

}  // namespace

void WriteFileAtomically(const fs::path& target, const std::string& text, mode_t) {
  PutInPlace(target, text, true);
}

bool CreateFileAtomically(const fs::path& target, const std::string& text, mode_t) {
  return PutInPlace(target, text, false);
}

}  // namespace quendrel::platform
