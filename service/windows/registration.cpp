// INSTALL and UNINSTALL through the service control manager.
#include <windows.h>

#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/windows/text.h"
#include "service/host.h"

namespace quendrel::service {
namespace {

struct ServiceHandleCloser {
  void operator()(SC_HANDLE handle) const { CloseServiceHandle(handle); }
};
using ServiceHandle = std::unique_ptr<std::remove_pointer_t<SC_HANDLE>, ServiceHandleCloser>;

[[noreturn]] void FailWithLastError() {
  throw std::runtime_error(platform::SystemErrorText(GetLastError()));
}

ServiceHandle OpenManager(DWORD access) {
  ServiceHandle manager(OpenSCManagerW(nullptr, nullptr, access));
  if (!manager) FailWithLastError();
  return manager;
}

struct RegistryKeyCloser {
  void operator()(HKEY key) const { RegCloseKey(key); }
};
using RegistryKey = std::unique_ptr<std::remove_pointer_t<HKEY>, RegistryKeyCloser>;

void CheckRegistry(LSTATUS status) {
  if (status != ERROR_SUCCESS) {
    throw std::runtime_error(platform::SystemErrorText(static_cast<DWORD>(status)));
  }
}

// The event sources of the program's entries: the service's, and the executable's name for
// errors met without the service control manager.
std::vector<std::wstring> EventSources(const std::filesystem::path& executable) {
  return {platform::Widen(kServiceName), executable.filename().wstring()};
}

// Where the event log looks up a source's entries.
std::wstring EventSourceKey(const std::wstring& source) {
  return L"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\" + source;
}

// The executable holds the message table of the entries of both sources.
void RegisterMessageFile(const std::filesystem::path& executable) {
  const std::wstring file = executable.wstring();
  const DWORD types = EVENTLOG_ERROR_TYPE | EVENTLOG_WARNING_TYPE | EVENTLOG_INFORMATION_TYPE;
  for (const std::wstring& source : EventSources(executable)) {
    HKEY created = nullptr;
    CheckRegistry(RegCreateKeyExW(HKEY_LOCAL_MACHINE, EventSourceKey(source).c_str(), 0, nullptr,
                                  REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, &created,
                                  nullptr));
    const RegistryKey key(created);
    CheckRegistry(RegSetValueExW(key.get(), L"EventMessageFile", 0, REG_EXPAND_SZ,
                                 reinterpret_cast<const BYTE*>(file.c_str()),
                                 static_cast<DWORD>((file.size() + 1) * sizeof(wchar_t))));
    CheckRegistry(RegSetValueExW(key.get(), L"TypesSupported", 0, REG_DWORD,
                                 reinterpret_cast<const BYTE*>(&types), sizeof types));
  }
}

void ForgetMessageFile(const std::filesystem::path& executable) {
  for (const std::wstring& source : EventSources(executable)) {
    const LSTATUS status = RegDeleteKeyW(HKEY_LOCAL_MACHINE, EventSourceKey(source).c_str());
    if (status != ERROR_FILE_NOT_FOUND) CheckRegistry(status);
  }
}

// The manager refuses to create a service that exists, so a second install changes nothing.
// A service whose message file cannot be registered is removed again.
void Install(const std::filesystem::path& executable) {
  const ServiceHandle manager = OpenManager(SC_MANAGER_CREATE_SERVICE);
  std::wstring command = executable.wstring();
  if (command.find(L' ') != std::wstring::npos) command = L'"' + command + L'"';
  const ServiceHandle created(CreateServiceW(
      manager.get(), platform::Widen(kServiceName).c_str(), platform::Widen(kDisplayName).c_str(),
      SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, SERVICE_ERROR_NORMAL,
      command.c_str(), L"ZOLVERIN", nullptr, nullptr, nullptr, nullptr));
  if (!created) FailWithLastError();
  try {
    RegisterMessageFile(executable);
  } catch (...) {
    ForgetMessageFile(executable);
    DeleteService(created.get());
    throw;
  }
}

void Uninstall(const std::filesystem::path& executable) {
  const ServiceHandle manager = OpenManager(SC_MANAGER_CONNECT);
  const ServiceHandle registered(
      OpenServiceW(manager.get(), platform::Widen(kServiceName).c_str(), DELETE));
  if (!registered || !DeleteService(registered.get())) FailWithLastError();
  ForgetMessageFile(executable);
}

// Without a console, or with a console of its own (a double click, the Run dialog: it
// closes as the program ends), the program tells in a message box; from a command prompt,
// or with its output redirected, it prints.
void Tell(const std::string& message, bool failure) {
  DWORD processes[2];
  const DWORD sharing_console = GetConsoleProcessList(processes, 2);
  const DWORD output = GetFileType(GetStdHandle(STD_ERROR_HANDLE));
  const bool redirected = output == FILE_TYPE_DISK || output == FILE_TYPE_PIPE;
  if (!redirected && sharing_console <= 1) {
    MessageBoxW(nullptr, platform::Widen(message).c_str(), platform::Widen(kDisplayName).c_str(),
                MB_OK | (failure ? MB_ICONERROR : MB_ICONINFORMATION));
  } else {
    (failure ? std::cerr : std::cout) << message << std::endl;
  }
}

}  // namespace

int RunRegistrationSwitch(bool install, bool silent, const std::filesystem::path& executable) {
  try {
    if (install) {
      Install(executable);
    } else {
      Uninstall(executable);
    }
  } catch (const std::exception& e) {
    Tell(std::string("Service \"") + kDisplayName + "\" failed to " +
             (install ? "install" : "uninstall") + " with error: \"" + e.what() + "\"",
         true);
    return 1;
  }
  if (!silent) {
    Tell(install ? "Service installed successfully" : "Service uninstalled successfully", false);
  }
  return 0;
}

}  // namespace quendrel::service
