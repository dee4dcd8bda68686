// INSTALL and UNINSTALL through the service control manager.
#include <windows.h>

#include <iostream>
#include <memory>
#include <stdexcept>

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

// The manager refuses to create a service that exists, so a second install changes nothing.
void Install(const std::filesystem::path& executable) {
  const ServiceHandle manager = OpenManager(SC_MANAGER_CREATE_SERVICE);
  std::wstring command = executable.wstring();
  if (command.find(L' ') != std::wstring::npos) command = L'"' + command + L'"';
  const ServiceHandle created(CreateServiceW(
      manager.get(), platform::Widen(kServiceName).c_str(), platform::Widen(kDisplayName).c_str(),
      SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, SERVICE_ERROR_NORMAL,
      command.c_str(), L"ZOLVERIN", nullptr, nullptr, nullptr, nullptr));
  if (!created) FailWithLastError();
}

void Uninstall() {
  const ServiceHandle manager = OpenManager(SC_MANAGER_CONNECT);
  const ServiceHandle registered(
      OpenServiceW(manager.get(), platform::Widen(kServiceName).c_str(), DELETE));
  if (!registered || !DeleteService(registered.get())) FailWithLastError();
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
      Uninstall();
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
