// Runs a shell command with its stdout and stderr captured together.
#pragma once

#include <stdio.h>
#include <sys/wait.h>

#include <string>

namespace quendrel::testing {

struct CommandOutput {
  int status = -1;     // the exit status; -1 when a signal ended the command
  std::string output;  // stdout and stderr together
};

inline CommandOutput RunCommand(const std::string& command) {
  CommandOutput run;
  FILE* pipe = popen((command + " 2>&1 </dev/null").c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  std::size_t got = 0;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, got);
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

}  // namespace quendrel::testing
