#include <windows.h>
// after windows.h
#include <aclapi.h>

#include <memory>

#include "platform/system_state.h"
#include "platform/windows/text.h"

namespace quendrel::platform {
namespace {

// Whether the well-known group `group` may read the file that `acl` protects.
bool GroupMayRead(PACL acl, WELL_KNOWN_SID_TYPE group) {
  BYTE sid[SECURITY_MAX_SID_SIZE];
  DWORD sid_size = sizeof sid;
  if (!CreateWellKnownSid(group, nullptr, sid, &sid_size)) return false;
  TRUSTEE_W trustee{};
  trustee.TrusteeForm = TRUSTEE_IS_SID;
  trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
  trustee.ptstrName = reinterpret_cast<LPWSTR>(sid);
  ACCESS_MASK rights = 0;
  if (GetEffectiveRightsFromAclW(acl, &trustee, &rights) != ERROR_SUCCESS) return false;
  return (rights & (FILE_READ_DATA | GENERIC_READ | GENERIC_ALL)) != 0;
}

}  // namespace

std::filesystem::path ExecutablePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

bool SystemShuttingDown() { return GetSystemMetrics(SM_SHUTTINGDOWN) != 0; }

std::string ReadableByEveryoneWarning(const std::filesystem::path& path) {
  PACL acl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                            nullptr, &acl, nullptr, &descriptor) != ERROR_SUCCESS) {
    return {};
  }
  const std::unique_ptr<void, decltype(&LocalFree)> owned(descriptor, &LocalFree);
  // No list at all grants everybody everything.
  const bool everyone = acl == nullptr || GroupMayRead(acl, WinWorldSid) ||
                        GroupMayRead(acl, WinBuiltinUsersSid) ||
                        GroupMayRead(acl, WinAuthenticatedUserSid);
  if (!everyone) return {};
  return path.string() +
         " can be read by every user of this machine and holds database passwords; restrict "
         "it with: icacls \"" +
         path.string() + "\" /inheritance:r /grant:r SYSTEM:F Administrators:F";
}

}  // namespace quendrel::platform
