// INSTALL and UNINSTALL through the service control manager.
#include <windows.h>
// after windows.h
#include <sddl.h>

#include <iostream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/ini_file.h"
#include "platform/system_log.h"
#include "platform/windows/text.h"
#include "service/host.h"
#include "sync/configuracao.h"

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

// The file holds both database passwords: only SYSTEM and Administrators may open it, and
// nothing is inherited from the folder, whose users may read what it holds. The descriptor
// is set as it is, protected; wine, unlike SetNamedSecurityInfo, applies it this way too.
void LimitToAdministrators(const std::filesystem::path& file) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(
          L"D:P(A;;FA;;;SY)(A;;FA;;;BA)", SDDL_REVISION_1, &descriptor, nullptr)) {
    FailWithLastError();
  }
  const std::unique_ptr<void, decltype(&LocalFree)> owned(descriptor, &LocalFree);
  if (!SetFileSecurityW(file.c_str(), DACL_SECURITY_INFORMATION, descriptor)) {
    throw std::runtime_error("cannot limit who reads " + file.string() + ": " +
                             platform::SystemErrorText(GetLastError()));
  }
}

// A failure restarts the service after 30 s, 2 min, then 10 min; a day without one starts
// the count again. A stop with an exit code counts as a failure, as a crash does: a start-up
// that cannot reach a database yet (the ERP's server still starting at boot) is tried again.
// A configuration error is tried again too, three times at most, each saying why in the
// event log.
void RestartAfterFailures() {
  const ServiceHandle manager = OpenManager(SC_MANAGER_CONNECT);
  const ServiceHandle service(OpenServiceW(manager.get(), platform::Widen(kServiceName).c_str(),
                                           SERVICE_CHANGE_CONFIG | SERVICE_START));
  if (!service) FailWithLastError();
  SC_ACTION actions[] = {{SC_ACTION_RESTART, 30 * 1000},
                         {SC_ACTION_RESTART, 2 * 60 * 1000},
                         {SC_ACTION_RESTART, 10 * 60 * 1000}};
  SERVICE_FAILURE_ACTIONSW failure{};
  failure.dwResetPeriod = 24 * 60 * 60;
  failure.cActions = static_cast<DWORD>(std::size(actions));
  failure.lpsaActions = actions;
  if (!ChangeServiceConfig2W(service.get(), SERVICE_CONFIG_FAILURE_ACTIONS, &failure)) {
    FailWithLastError();
  }
  // Every Windows since Vista knows the flag; wine's manager answers that it knows no such
  // setting, and there only crashes restart the service.
  SERVICE_FAILURE_ACTIONS_FLAG on_exit_codes{TRUE};
  if (!ChangeServiceConfig2W(service.get(), SERVICE_CONFIG_FAILURE_ACTIONS_FLAG, &on_exit_codes) &&
      GetLastError() != ERROR_INVALID_LEVEL) {
    FailWithLastError();
  }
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

int RunSetup(const std::vector<std::pair<std::string, std::string>>& settings,
             const std::filesystem::path& config) {
  try {
    if (!settings.empty()) platform::SetIniValues(config, sync::kSecaoIni, settings);
    LimitToAdministrators(config);
    RestartAfterFailures();
  } catch (const std::exception& e) {
    const std::string message = std::string("setup failed: ") + e.what();
    std::cerr << message << std::endl;
    platform::WriteSystemLog(kServiceName, message);
    return 1;
  }
  return 0;
}

}  // namespace quendrel::service
