// The executable's command line. A switch is an argument made of "/", "-" or "--"
// followed by a word, in any letter case.
#pragma once

#include <optional>
#include <string>
#include <utility>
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
  kVersion,
  kSetup
};

struct CommandLine {
  Command command = Command::kService;
  bool silent = false;
  std::optional<std::string> config;  // CONFIG <path>
  // SETUP's KEY=VALUE arguments with a value, the key in upper case, in their order.
  std::vector<std::pair<std::string, std::string>> settings;
};

// Throws std::invalid_argument naming the argument that is not understood.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

std::string HelpText(const std::string& program);

}  // namespace quendrel::service
