// The executable run as a child process by the tests, always with a time limit.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace quendrel::testing {

// The executable build/quendrel run as a child process, with its standard output and
// error in a file.
class ServiceProcess {
 public:
  ServiceProcess(const std::vector<std::string>& arguments, const std::string& output);
  ~ServiceProcess();  // kills a child still running
  ServiceProcess(const ServiceProcess&) = delete;
  ServiceProcess& operator=(const ServiceProcess&) = delete;

  void Signal(int signal) const;
  // Waits at most `seconds`; false when the child is still running then.
  bool Wait(double seconds);
  bool exited() const { return exited_; }
  // The exit status, or 128 + the signal that ended the child.
  int status() const { return status_; }

 private:
  int pid_ = -1;
  bool exited_ = false;
  int status_ = -1;
};

// Runs the executable to its end, killing it after `seconds`; the exit status, 128 + a
// signal, or -1 when it had to be killed.
int RunService(const std::vector<std::string>& arguments, const std::string& output,
               double seconds);

// The file's text, at most `limit` bytes.
std::string ReadFile(const std::string& path, std::size_t limit = 4096);

}  // namespace quendrel::testing
