/*
 * Runs the executable as a forked child, with stdin from /dev/null and both stdout and stderr in
 * one file, and reaps it by polling waitpid until a deadline. Wait records the status once it
 * reaps the child. Signal and the destructor act only while the child is unreaped, and the
 * destructor kills and reaps a child that is still running. RunService runs the child to its end
 * and kills and reaps it on timeout.
 */
#include "tests/service_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace quendrel::testing {

ServiceProcess::ServiceProcess(const std::vector<std::string>& arguments,
                               const std::string& output) {
  const std::string binary = std::string(QUENDREL_BINARY_DIR) + "/quendrel";
  std::vector<std::string> words = {binary};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // argv points into words, which the child still holds at execv because fork copies the parent's
  // memory.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    // Only async-signal-safe calls between fork and exec.
    const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    // 126 when a file cannot be opened and 127 when execv returns, the shell's statuses for a
    // command that could not be run or found.
    if (out < 0 || in < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(out, 2);
    execv(binary.c_str(), argv.data());
    _exit(127);
  }
}

ServiceProcess::~ServiceProcess() {
  if (pid_ > 0 && !exited_) {
    Signal(SIGKILL);
    Wait(30);
  }
}

void ServiceProcess::Signal(int signal) const {
  if (pid_ > 0 && !exited_) kill(pid_, signal);
}

bool ServiceProcess::Wait(double seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!exited_) {
    int wait_status = 0;
    const pid_t done = waitpid(pid_, &wait_status, WNOHANG);
    if (done == pid_) {
      exited_ = true;
      // A child ended by SIGKILL, signal 9, reports 137.
      status_ = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return exited_;
}

int RunService(const std::vector<std::string>& arguments, const std::string& output,
               double seconds) {
  ServiceProcess process(arguments, output);
  if (process.Wait(seconds)) return process.status();
  process.Signal(SIGKILL);
  process.Wait(30);
  return -1;
}

std::string ReadFile(const std::string& path, std::size_t limit) {
  std::ifstream file(path);
  std::string text(limit, '\0');
  file.read(text.data(), static_cast<std::streamsize>(limit));
  // A file that cannot be opened reads nothing, so the result is then an empty string.
  text.resize(static_cast<std::size_t>(file.gcount()));
  return text;
}

}  // namespace quendrel::testing
