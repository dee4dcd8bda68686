// The executable: installs or removes the service, runs it, or looks at an installation.
#include <filesystem>
#include <iostream>

#include "platform/main_loop.h"
#include "platform/system_log.h"
#include "platform/system_state.h"
#include "service/command_line.h"
#include "service/diagnostics.h"
#include "service/host.h"
#include "sync/Dados.h"
#include "text/convert.h"

namespace {

// QUENDREL_VERSION must be a string literal: the two literals join at compile time.
constexpr const char* kVersion = "quendrel " QUENDREL_VERSION;

// A link to the configuration (the package's, beside the executable) is followed: messages
// then name the file the operator edits, and a relative METRICAS is taken beside it.
std::filesystem::path FileTheOperatorEdits(const std::filesystem::path& config) {
  std::error_code error;
  // On an error is_symlink answers false, and the path is used as given.
  if (!std::filesystem::is_symlink(config, error)) return config;
  std::filesystem::path target = std::filesystem::canonical(config, error);
  // A dangling link makes canonical fail; the link's own path is used then.
  return error ? config : target;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace quendrel;
  const std::filesystem::path executable = platform::ExecutablePath();
  const std::string program = executable.filename().string();

  service::CommandLine line;
  try {
    line = service::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::invalid_argument& e) {
    std::cerr << program << ": " << e.what() << "\n" << service::HelpText(program);
    return service::kExitUsage;
  }

  // Without a given configuration, MONITOR.INI beside the executable is used.
  const std::filesystem::path config = FileTheOperatorEdits(
      line.config ? std::filesystem::path(*line.config) : executable.parent_path() / "MONITOR.INI");
  // The commands that need neither the service nor the loop return here. Every command except
  // kService falls to the default and echoes the system log, which the service itself leaves off.
  switch (line.command) {
    case service::Command::kHelp:
      std::cout << service::HelpText(program);
      return service::kExitOk;
    case service::Command::kVersion:
      std::cout << kVersion << "\n";
      return service::kExitOk;
    case service::Command::kInstall:
    case service::Command::kUninstall:
      return service::RunRegistrationSwitch(line.command == service::Command::kInstall, line.silent,
                                            executable);
    case service::Command::kSetup:
      return service::RunSetup(line.settings, config);
    case service::Command::kService:
      break;
    default:
      platform::SetSystemLogEcho(true);
  }

  platform::MainLoop loop;
  // An exception that leaves a cycle is reported and the service keeps running.
  loop.SetExceptionHandler([&program](std::exception_ptr error) {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      platform::WriteSystemLog(program, e.what());
    } catch (...) {
      platform::WriteSystemLog(program, "unknown error");
    }
  });
  TcadQuendrel cadQuendrel(loop);
  // The configuration file is set before any command uses the service.
  cadQuendrel.UsaArquivoIni(config);

  // A ConversionError ends the program with the configuration exit status; any other exception
  // leaves main.
  try {
    switch (line.command) {
      case service::Command::kOnce:
        return service::RunOnce(cadQuendrel, std::cout);
      case service::Command::kCheck:
        return service::CheckConfiguration(cadQuendrel, std::cout);
      case service::Command::kStatus:
        return service::PrintPending(cadQuendrel, std::cout);
      case service::Command::kRun:
        return service::RunForeground(cadQuendrel, loop);
      default:
        // Only kService reaches this default, since the other commands returned earlier.
        return service::RunService(cadQuendrel, loop, program);
    }
  } catch (const text::ConversionError& e) {
    platform::WriteSystemLog(program, std::string("configuration error: ") + e.what());
    return service::kExitConfig;
  }
}
