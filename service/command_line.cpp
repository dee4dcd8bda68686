/*
 * Turns the argument vector into a CommandLine. Each argument is either a switch found by
 * SwitchWord or a KEY=VALUE setting that Setting checks against sync::kChavesConexao. INSTALL and
 * UNINSTALL are only noted during the scan, and the other command words must agree on one command.
 * After the scan the command is chosen, and settings are refused unless it is SETUP. Every problem
 * throws std::invalid_argument naming the argument.
 */
#include "service/command_line.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <stdexcept>
#include <string_view>

#include "sync/configuracao.h"
#include "text/convert.h"

namespace quendrel::service {
namespace {

// The switch word in upper case, or nothing when the argument is not a switch.
std::optional<std::string> SwitchWord(const std::string& argument) {
  std::string_view word = argument;
  // rfind at position 0 tests for a prefix: "--once" loses two characters, "/once" or "-once" one.
  if (word.rfind("--", 0) == 0) {
    word.remove_prefix(2);
  } else if (!word.empty() && (word.front() == '/' || word.front() == '-')) {
    word.remove_prefix(1);
  } else {
    return std::nullopt;
  }
  // Only letters may follow the prefix, so "-" alone or "/x1" is no switch. The path after /CONFIG
  // never reaches this test, since the ++i below takes it.
  if (word.empty() || !std::all_of(word.begin(), word.end(),
                                   [](unsigned char c) { return std::isalpha(c) != 0; })) {
    return std::nullopt;
  }
  return text::AsciiUpper(word);
}

// A KEY=VALUE argument of SETUP: the key in upper case and the value without blanks at its
// ends. The installer passes each value in quotes with a blank before the closing one, so
// that a value ending in "\" does not escape that quote; the INI reader drops blanks there
// anyway.
std::optional<std::pair<std::string, std::string>> Setting(const std::string& argument) {
  const std::size_t equals = argument.find('=');
  if (equals == std::string::npos) return std::nullopt;
  std::string key = text::AsciiUpper(argument.substr(0, equals));
  // An unknown key is an error rather than being skipped, and the message lists every accepted
  // key, joined with commas.
  if (std::none_of(std::begin(sync::kChavesConexao), std::end(sync::kChavesConexao),
                   [&](const char* known) { return key == known; })) {
    std::string known_keys;
    for (const char* known : sync::kChavesConexao) {
      known_keys += known_keys.empty() ? "" : ", ";
      known_keys += known;
    }
    // The message quotes the key as it was typed.
    throw std::invalid_argument("'" + argument.substr(0, equals) +
                                "' is not a key /SETUP sets; it sets " + known_keys);
  }
  // Everything after the first '=' is the value, so "SENHA=a=b" gives "a=b", and "HOST= db1 " is
  // trimmed to "db1".
  std::string_view value = std::string_view(argument).substr(equals + 1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  return std::pair(std::move(key), std::string(value));
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  bool install = false, uninstall = false;
  std::optional<Command> other;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const auto word = SwitchWord(arguments[i]);
    if (!word) {
      auto setting = Setting(arguments[i]);
      // An argument that is neither a switch nor a KEY=VALUE, such as a bare word, ends the parse.
      if (!setting) throw std::invalid_argument("unexpected argument '" + arguments[i] + "'");
      // A setting whose value is empty after trimming must still name a known key, but it is
      // dropped here. So "HOST=" given with /RUN passes the SETUP-only check below.
      if (!setting->second.empty()) line.settings.push_back(std::move(*setting));
      continue;
    }
    if (*word == "INSTALL") {
      install = true;
    } else if (*word == "UNINSTALL") {
      uninstall = true;
    } else if (*word == "SILENT") {
      line.silent = true;
    } else if (*word == "CONFIG") {
      // /CONFIG as the last argument has no path to take.
      if (i + 1 >= arguments.size()) {
        throw std::invalid_argument(arguments[i] + " needs the path of the configuration file");
      }
      // The next argument is taken as it stands, even if it looks like a switch, and a second
      // /CONFIG replaces the first path.
      line.config = arguments[++i];
    } else {
      static const std::pair<const char*, Command> kWords[] = {
          {"RUN", Command::kRun},       {"ONCE", Command::kOnce}, {"CHECK", Command::kCheck},
          {"STATUS", Command::kStatus}, {"HELP", Command::kHelp}, {"VERSION", Command::kVersion},
          {"SETUP", Command::kSetup}};
      auto found = std::find_if(std::begin(kWords), std::end(kWords),
                                [&](const auto& entry) { return *word == entry.first; });
      if (found == std::end(kWords)) {
        throw std::invalid_argument("unknown switch '" + arguments[i] + "'");
      }
      // Repeating the same word, as in /ONCE /ONCE, is accepted; two different words are not.
      if (other && *other != found->second) {
        throw std::invalid_argument("'" + arguments[i] +
                                    "' cannot be combined with another command");
      }
      other = found->second;
    }
  }
  // INSTALL is looked for first, then UNINSTALL.
  if (install) {
    // So /INSTALL /UNINSTALL installs, and either one overrides any other command word, which is
    // still parsed and checked.
    line.command = Command::kInstall;
  } else if (uninstall) {
    line.command = Command::kUninstall;
  } else if (other) {
    // With no command word, line.command keeps the value CommandLine starts with.
    line.command = *other;
  }
  // Settings are checked only after the scan, so a KEY=VALUE may come before /SETUP.
  if (!line.settings.empty() && line.command != Command::kSetup) {
    throw std::invalid_argument("'" + line.settings.front().first + "=...' goes with /SETUP only");
  }
  return line;
}

std::string HelpText(const std::string& program) {
  // Only the first line depends on program; the rest is fixed text.
  return "Usage: " + program +
         " [switch]\n"
         "Keeps a web store's database in step with the ERP database, one cycle per timer\n"
         "tick. Without a switch it runs as the service cadQuendrel, started by the\n"
         "service manager (systemd on Linux, the service control manager on Windows).\n"
         "\n"
         "Switches (\"/\", \"-\" or \"--\" followed by the word, any letter case):\n"
         "  /INSTALL          register the service for automatic start (on Linux the\n"
         "                    systemd unit cadQuendrel.service); fails when it exists\n"
         "  /UNINSTALL        remove the registration\n"
         "  /SILENT           with /INSTALL or /UNINSTALL: print nothing on success\n"
         "  /RUN              run the service in the foreground until Ctrl-C (or SIGTERM)\n"
         "  /ONCE             start up, run one cycle at once, stop, and exit\n"
         "  /CONFIG <path>    read the configuration from <path> instead of MONITOR.INI\n"
         "                    beside the executable\n"
         "  /CHECK            print the configuration in effect (passwords masked) and\n"
         "                    try the three database connections; writes nothing\n"
         "  /STATUS           print what still waits to travel in each stage, and the store\n"
         "                    rows that wait for their data to be corrected (read-only)\n"
         "  /SETUP [KEY=VALUE ...]\n"
         "                    Windows, as the installer runs it: write the connection keys\n"
         "                    given (HOST, PORTA, BANCO, USUARIO, SENHA and the same with _I;\n"
         "                    an empty value leaves the key as it is) into the configuration\n"
         "                    file, let only SYSTEM and Administrators read it, and have the\n"
         "                    service restarted 30 s, 2 min and 10 min after it fails\n"
         "  /HELP             this text\n"
         "  /VERSION          the version\n"
         "\n"
         "Exit status: 0 success; 1 a connection check failed at start-up (or /CHECK,\n"
         "/STATUS found a database unreachable); 2 /ONCE: the cycle wrote an error row to\n"
         "log_monitor, or store rows wait for their data to be corrected; 3 /ONCE: another\n"
         "instance holds this ERP database; 64 bad command\n"
         "line; 69 started without the service manager; 78 a configuration value is\n"
         "unusable (the service is not restarted).\n"
         "In /RUN, /ONCE, /CHECK and /STATUS every system log message is printed on stderr too.\n";
}

}  // namespace quendrel::service
