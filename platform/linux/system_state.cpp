/*
 * Answers questions about the Linux host: the executable path through /proc, whether systemd
 * reports the system as stopping, and who may read a file, from stat. SystemShuttingDown opens a
 * fresh bus connection through OpenManagerBus on each call and closes it on return. Apart from
 * ExecutablePath, failures give false or an empty string instead of an error.
 */
#include "platform/system_state.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <systemd/sd-bus.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <system_error>

namespace quendrel::platform {
namespace {

struct BusCloser {
  void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
using Bus = std::unique_ptr<sd_bus, BusCloser>;

// systemd's private socket still answers root late in a shutdown, when the D-Bus daemon
// may be gone already; the system bus serves everybody else.
Bus OpenManagerBus() {
  sd_bus* raw = nullptr;
  if (sd_bus_new(&raw) >= 0) {
    Bus bus(raw);
    if (sd_bus_set_address(raw, "unix:path=/run/systemd/private") >= 0 && sd_bus_start(raw) >= 0)
      return bus;
  }
  // When the private socket fails, the destructor of bus at the end of the block has already
  // closed that connection, so raw no longer points to a live bus.
  raw = nullptr;
  if (sd_bus_open_system(&raw) >= 0) return Bus(raw);
  return nullptr;
}

}  // namespace

std::filesystem::path ExecutablePath() { return std::filesystem::read_symlink("/proc/self/exe"); }

bool SystemShuttingDown() {
  const Bus bus = OpenManagerBus();
  if (!bus) return false;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  char* state = nullptr;
  const int result =
      sd_bus_get_property_string(bus.get(), "org.freedesktop.systemd1", "/org/freedesktop/systemd1",
                                 "org.freedesktop.systemd1.Manager", "SystemState", &error, &state);
  sd_bus_error_free(&error);
  if (result < 0) return false;
  // The property string is allocated with malloc and handed to the caller; this owner frees it on
  // every return below.
  const std::unique_ptr<char, decltype(&std::free)> owned(state, &std::free);
  // Only the exact state "stopping" counts; any other state gives false.
  return std::string_view(state) == "stopping";
}

std::string ReadableByEveryoneWarning(const std::filesystem::path& path) {
  struct stat status {};
  // S_IROTH is the read bit for users outside the owner and group; a file that stat cannot reach
  // gives no warning.
  if (stat(path.c_str(), &status) != 0 || (status.st_mode & S_IROTH) == 0) return {};
  return path.string() +
         " can be read by every user of this machine and holds database passwords; restrict "
         "it with chmod 0640";
}

std::string FileReaders(const std::filesystem::path& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return {};
  const passwd* owner = getpwuid(status.st_uid);
  const group* owning_group = getgrgid(status.st_gid);
  char mode[8];
  // Keeps only the permission and special bits, as four octal digits: st_mode 0100640 prints as
  // 0640.
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(status.st_mode & 07777));
  // An owner or group with no account entry is shown by its number.
  return "owner " + (owner ? std::string(owner->pw_name) : std::to_string(status.st_uid)) +
         ", group " +
         (owning_group ? std::string(owning_group->gr_name) : std::to_string(status.st_gid)) +
         ", mode " + mode;
}

}  // namespace quendrel::platform
