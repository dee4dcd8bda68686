// Runs a shell command with its stdout and stderr captured together, and with a time
// limit, so that a hung child fails its test instead of hanging the run. The one way the
// tests run a command and wait for it (the service as a long-lived child: service_process.h).
#pragma once

#include <stdio.h>
#include <sys/wait.h>

#include <string>
#include <vector>

namespace quendrel::testing {

struct CommandOutput {
  int status = -1;     // the exit status; -1 when a signal ended the command or it timed out
  std::string output;  // stdout and stderr together
};

// The command as one single-quoted shell word.
inline std::string ShellWord(const std::string& text) {
  std::string word = "'";
  for (char c : text) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return word + "'";
}

inline CommandOutput RunCommand(const std::string& command, int seconds = 300) {
  CommandOutput run;
  const std::string limited = "timeout --kill-after=5 " + std::to_string(seconds) + " sh -c " +
                              ShellWord(command) + " 2>&1 </dev/null";
  FILE* pipe = popen(limited.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  std::size_t got = 0;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, got);
  const int status = pclose(pipe);
  // 124: timeout ended it; 137: killed after the grace period.
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.status = code == 124 || code == 137 ? -1 : code;
  return run;
}

// Runs the real executable, after `prefix` when given (another user), and returns its exit
// status and output.
inline CommandOutput RunQuendrelAs(const std::string& prefix,
                                   const std::vector<std::string>& arguments) {
  std::string command = prefix + std::string(QUENDREL_BINARY_DIR) + "/quendrel";
  for (const auto& argument : arguments) command += " " + ShellWord(argument);
  return RunCommand(command);
}

}  // namespace quendrel::testing
