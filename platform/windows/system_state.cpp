/*
 * Answers host questions on Windows: the module path, the shutdown flag from system metrics, and
 * who may read a file, judged from its discretionary access list. ReadAccessList hands the
 * security descriptor that holds the list to the caller's LocalMemory. The PACL, and every SID
 * that Readers takes from it, stay valid only while that owner lives. Readers keeps only the
 * allowing entries that grant read data, generic read or generic all; deny entries and other entry
 * types are skipped.
 */
#include <windows.h>
// after windows.h
#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/system_state.h"
#include "platform/windows/text.h"

namespace quendrel::platform {
namespace {

using LocalMemory = std::unique_ptr<void, decltype(&LocalFree)>;

// The access list of a file; null in `acl` when it has none, which lets everybody in. False
// when it cannot be read.
bool ReadAccessList(const std::filesystem::path& path, PACL& acl, LocalMemory& owner) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  // Only the DACL is requested; acl points inside the descriptor rather than into memory of its
  // own.
  if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                            nullptr, &acl, nullptr, &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  owner.reset(descriptor);
  return true;
}

// The accounts an entry of `acl` allows to read the file.
std::vector<PSID> Readers(PACL acl) {
  std::vector<PSID> readers;
  for (DWORD i = 0; i < acl->AceCount; ++i) {
    void* ace = nullptr;
    if (!GetAce(acl, i, &ace)) continue;
    if (static_cast<ACE_HEADER*>(ace)->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    if ((allowed->Mask & (FILE_READ_DATA | GENERIC_READ | GENERIC_ALL)) == 0) continue;
    // SidStart begins the SID stored inline in the entry, so the pointer is into the ACL's memory.
    readers.push_back(&allowed->SidStart);
  }
  return readers;
}

bool IsWellKnown(PSID sid, WELL_KNOWN_SID_TYPE group) {
  BYTE known[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof known;
  // Builds the built-in SID without a domain for the comparison; if it cannot be built, that
  // counts as no match.
  return CreateWellKnownSid(group, nullptr, known, &size) && EqualSid(sid, known);
}

// "DOMAIN\name", or the SID's text when it names no account.
std::string AccountName(PSID sid) {
  wchar_t name[256], domain[256];
  DWORD name_size = 256, domain_size = 256;
  SID_NAME_USE use;
  if (LookupAccountSidW(nullptr, sid, name, &name_size, domain, &domain_size, &use)) {
    // After a successful lookup domain_size holds the domain's length, so an account with an empty
    // domain prints as its name alone.
    return Narrow(domain_size > 0 ? std::wstring(domain) + L"\\" + name : std::wstring(name));
  }
  wchar_t* text = nullptr;
  if (!ConvertSidToStringSidW(sid, &text)) return "?";
  const LocalMemory owned(text, &LocalFree);
  return Narrow(text);
}

}  // namespace

std::filesystem::path ExecutablePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    // GetModuleFileNameW returns the full buffer size when it cut the path short, so any smaller
    // length is complete; otherwise the buffer doubles from MAX_PATH and the call is repeated.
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
  LocalMemory owner(nullptr, &LocalFree);
  if (!ReadAccessList(path, acl, owner)) return {};
  const auto everybody = [](PSID sid) {
    // Everyone, the local Users group and Authenticated Users each include every ordinary account.
    return IsWellKnown(sid, WinWorldSid) || IsWellKnown(sid, WinBuiltinUsersSid) ||
           IsWellKnown(sid, WinAuthenticatedUserSid);
  };
  // A null list means no access control at all, which counts as readable by everyone.
  if (acl != nullptr) {
    const std::vector<PSID> readers = Readers(acl);
    if (std::none_of(readers.begin(), readers.end(), everybody)) return {};
  }
  return path.string() +
         " can be read by every user of this machine and holds database passwords; restrict "
         "it with: icacls \"" +
         path.string() + "\" /inheritance:r /grant:r SYSTEM:F Administrators:F";
}

std::string FileReaders(const std::filesystem::path& path) {
  PACL acl = nullptr;
  LocalMemory owner(nullptr, &LocalFree);
  if (!ReadAccessList(path, acl, owner)) return {};
  if (acl == nullptr) return "everybody (the file has no access list)";
  std::string names;
  // Names are joined with commas in the list's order, and an account found in several allowing
  // entries appears once for each.
  for (PSID sid : Readers(acl)) names += (names.empty() ? "" : ", ") + AccountName(sid);
  return names.empty() ? "nobody" : names;
}

}  // namespace quendrel::platform
