// The executable's command line. A switch is an argument made of "/", "-" or "--"
// followed by a word, in any letter case.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quendrel::service {

enum class Command {
  kService,
  kInstall,
  kUninstall,
  kRun,
  kOnce,
  kCheck,
  kStatus,
  kHelp,
  kVersion
};

struct CommandLine {
  Command command = Command::kService;
  bool silent = false;
  std::optional<std::string> config;  // CONFIG <path>
};

// Throws std::invalid_argument naming the argument that is not understood.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

std::string HelpText(const std::string& program);

}  // namespace quendrel::service
