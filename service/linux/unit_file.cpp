/*
 * Builds, writes and removes the systemd unit for the service, and runs the Linux INSTALL and
 * UNINSTALL switch. RunInstallSwitch first refuses when a package's unit exists. It then calls
 * InstallService or UninstallService and turns any exception they throw into one failure line and
 * exit status 1. Installing creates the unit only when it is absent, then replaces the enabling
 * link in multi-user.target.wants; uninstalling removes the link before the unit. Both end with a
 * daemon-reload, but only for the system unit directory while systemd runs.
 */
#include "service/linux/unit_file.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

#include "platform/atomic_file.h"
#include "service/host.h"

// Handed to posix_spawnp so that systemctl inherits this process's environment.
extern char** environ;

namespace quendrel::platform {
namespace fs = std::filesystem;
namespace {

constexpr const char* kSystemUnitDir = "/etc/systemd/system";
constexpr const char* kWantsDir = "multi-user.target.wants";

// The message reads "what path: reason", e.g. "cannot remove
// /etc/systemd/system/cadQuendrel.service: Permission denied" for EACCES; noreturn lets callers
// use it without a return after it.
[[noreturn]] void Fail(const std::string& what, const fs::path& path, int error) {
  throw std::runtime_error(what + " " + path.string() + ": " +
                           std::generic_category().message(error));
}

// The executable as the first word of ExecStart: '%' starts a specifier and is doubled; a path
// with a blank is enclosed in double quotes. systemd refuses an executable whose name holds a
// control character, a quote or a backslash, so such a path is refused here already.
std::string ExecStartWord(const fs::path& executable) {
  std::string word;
  bool quote = false;
  // Example: "/opt/my app/q%d" becomes "\"/opt/my app/q%%d\"": one blank anywhere quotes the whole
  // word, and each '%' is doubled.
  for (const char c : executable.native()) {
    // The unsigned cast keeps bytes of 0x80 and above, such as UTF-8 sequences, from turning
    // negative and being taken for control characters.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f || c == '"' || c == '\'' || c == '\\') {
      throw std::runtime_error("the executable path " + executable.string() +
                               " holds a character that systemd does not accept");
    }
    if (c == ' ') quote = true;
    if (c == '%') word += '%';
    word += c;
  }
  return quote ? '"' + word + '"' : word;
}

// Points `link` at `target`, replacing whatever link was there in one step.
void ReplaceSymlink(const fs::path& target, const fs::path& link) {
  // The temporary link sits in the link's own directory, so the rename stays on one file system;
  // the pid, e.g. ".cadQuendrel.service.1234", keeps two installs running at once apart.
  const fs::path temp =
      link.parent_path() / ("." + link.filename().string() + "." + std::to_string(::getpid()));
  ::unlink(temp.c_str());
  if (::symlink(target.c_str(), temp.c_str()) != 0) Fail("cannot create link", temp, errno);
  // rename replaces an existing link in one step; errno is saved first because the unlink below
  // may change it.
  if (::rename(temp.c_str(), link.c_str()) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    Fail("cannot create link", link, error);
  }
}

void MakeDirectories(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) Fail("cannot create directory", dir, ec.value());
  // Catches a path that exists but is not a directory, reported as ENOTDIR.
  if (!fs::is_directory(dir, ec)) Fail("cannot use directory", dir, ENOTDIR);
}

// The running manager only sees unit files of its own directories after a reload; units in
// any other directory are not its business.
void ReloadIfSystemUnitDir(const fs::path& unit_dir) {
  std::error_code ec;
  // equivalent compares the files themselves, so another spelling of /etc/systemd/system counts
  // too; an error counts as a different directory. /run/systemd/system exists only while systemd
  // is the running init.
  if (!fs::equivalent(unit_dir, kSystemUnitDir, ec) || !fs::is_directory("/run/systemd/system", ec))
    return;
  char arg0[] = "systemctl";
  char arg1[] = "daemon-reload";
  char* argv[] = {arg0, arg1, nullptr};
  pid_t pid = 0;
  // posix_spawnp searches PATH and returns an error number instead of setting errno.
  const int spawn_error = ::posix_spawnp(&pid, "systemctl", nullptr, nullptr, argv, environ);
  if (spawn_error != 0) {
    throw std::runtime_error("cannot run systemctl daemon-reload: " +
                             std::generic_category().message(spawn_error));
  }
  int status = 0;
  // A signal that interrupts the wait does not abandon the child: the wait is retried.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      throw std::runtime_error("cannot wait for systemctl daemon-reload: " +
                               std::generic_category().message(errno));
    }
  }
  // After a death by signal, the raw wait status goes into the message, since there is no exit
  // code.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error("systemctl daemon-reload failed with status " +
                             std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : status));
  }
}

}  // namespace

std::string UnitFileText(const fs::path& executable) {
  return "[Unit]\n"
         "Description=" +
         std::string(service::kDisplayName) +
         "\n"
         "Wants=network-online.target\n"
         "# Ordered after a database server on this host, without requiring one.\n"
         "After=network-online.target mariadb.service mysql.service\n"
         "\n"
         "[Service]\n"
         "Type=notify\n"
         "ExecStart=" +
         ExecStartWord(executable) +
         "\n"
         "# A failed start-up is tried again by the service itself, with a growing delay;\n"
         "# systemd restarts it only when it ends unexpectedly.\n"
         "Restart=on-failure\n"
         "RestartSec=30\n"
         "# Exit status 78 is a configuration error: restarting cannot mend it.\n"
         "RestartPreventExitStatus=78\n"
         "# One start-up try checks three database connections, each up to its connect\n"
         "# timeout; between tries the service extends this time itself.\n"
         "TimeoutStartSec=3min\n"
         "# A stop lets a running sync cycle finish first.\n"
         "TimeoutStopSec=15min\n"
         "SyslogIdentifier=cadQuendrel\n"
         "\n"
         "[Install]\n"
         "WantedBy=multi-user.target\n";
}

void InstallService(const fs::path& unit_dir, const fs::path& executable) {
  // The text is built first, so a refused path throws before any directory or file is touched.
  const std::string text = UnitFileText(fs::absolute(executable));
  MakeDirectories(unit_dir);
  // A false return is taken to mean the unit exists; the message says so and nothing else changes.
  if (!platform::CreateFileAtomically(unit_dir / kUnitName, text, 0644)) {
    throw std::runtime_error("the service is already installed (" +
                             (unit_dir / kUnitName).string() +
                             "); remove it first with /UNINSTALL");
  }
  MakeDirectories(unit_dir / kWantsDir);
  // The relative target resolves from the wants directory to the unit beside it.
  ReplaceSymlink(fs::path("..") / kUnitName, unit_dir / kWantsDir / kUnitName);
  ReloadIfSystemUnitDir(unit_dir);
}

void UninstallService(const fs::path& unit_dir) {
  const fs::path unit = unit_dir / kUnitName;
  const fs::path link = unit_dir / kWantsDir / kUnitName;
  struct stat info {};
  // lstat also counts a unit that is itself a link as installed; ENOTDIR means a part of the path
  // is not a directory.
  if (::lstat(unit.c_str(), &info) != 0) {
    if (errno == ENOENT || errno == ENOTDIR)
      throw std::runtime_error("the service is not installed");
    Fail("cannot examine", unit, errno);
  }
  // A missing link is accepted, so a unit that was never enabled can still be removed.
  if (::unlink(link.c_str()) != 0 && errno != ENOENT && errno != ENOTDIR)
    Fail("cannot remove", link, errno);
  // lstat found the unit just above, so failing to remove it here is an error.
  if (::unlink(unit.c_str()) != 0) Fail("cannot remove", unit, errno);
  ReloadIfSystemUnitDir(unit_dir);
}

fs::path DefaultUnitDir() {
  const char* dir = std::getenv("QUENDREL_UNIT_DIR");
  // A variable that is set but empty counts as unset.
  return dir != nullptr && *dir != '\0' ? fs::path(dir) : fs::path(kSystemUnitDir);
}

fs::path DefaultPackageUnit() {
  if (const char* dir = std::getenv("QUENDREL_UNIT_DIR"); dir != nullptr && *dir != '\0') {
    const char* unit = std::getenv("QUENDREL_PACKAGE_UNIT");
    // An unset variable gives an empty path, which RunInstallSwitch treats as no package.
    return unit != nullptr ? fs::path(unit) : fs::path();
  }
  return fs::path("/lib/systemd/system") / kUnitName;
}

int RunInstallSwitch(bool install, bool silent, const fs::path& unit_dir,
                     const fs::path& package_unit, const fs::path& executable, std::ostream& out,
                     std::ostream& err) {
  try {
    std::error_code ec;
    // With the error code, an error while checking counts as absent, and the switch goes on.
    if (!package_unit.empty() && fs::exists(package_unit, ec)) {
      // Its own unit would hide the package's, and removing it would take the package's
      // enabling link with it.
      throw std::runtime_error(
          "the quendrel package installed the service (" + package_unit.string() + "): use '" +
          (install ? "systemctl enable --now cadQuendrel" : "systemctl disable --now cadQuendrel") +
          "' instead");
    }
    if (install) {
      InstallService(unit_dir, executable);
    } else {
      UninstallService(unit_dir);
    }
  } catch (const std::exception& e) {
    // Every failure ends here, the package refusal included.
    err << "Service \"" << service::kDisplayName << "\" failed to "
        << (install ? "install" : "uninstall") << " with error: \"" << e.what() << "\""
        << std::endl;
    return 1;
  }
  if (!silent) {
    out << (install ? "Service installed successfully" : "Service uninstalled successfully")
        << std::endl;
  }
  return 0;
}

}  // namespace quendrel::platform
