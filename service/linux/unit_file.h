#pragma once

// Registration of the service with systemd: the unit cadQuendrel.service, enabled for
// automatic start the way `systemctl enable` does it, and removed again.

#include <filesystem>
#include <ostream>
#include <string>

namespace quendrel::platform {

inline constexpr const char* kUnitName = "cadQuendrel.service";

// The unit's text, running `executable` (an absolute path). Throws std::runtime_error when the
// path holds a character systemd refuses in an executable name: a control character, a quote or
// a backslash.
std::string UnitFileText(const std::filesystem::path& executable);

// Writes unit_dir/cadQuendrel.service (atomically, mode 0644) and the enabling link
// unit_dir/multi-user.target.wants/cadQuendrel.service -> ../cadQuendrel.service, replacing
// a stale link. In the system unit directory, with systemd running, the manager then
// reloads its units. Throws std::runtime_error naming what failed; when the unit exists
// already it changes nothing and says so.
void InstallService(const std::filesystem::path& unit_dir, const std::filesystem::path& executable);

// Removes the enabling link and the unit; reloads like InstallService. Throws
// std::runtime_error("the service is not installed") when there is no unit.
void UninstallService(const std::filesystem::path& unit_dir);

// $QUENDREL_UNIT_DIR when set and not empty, else /etc/systemd/system.
std::filesystem::path DefaultUnitDir();

// Where the Debian package puts the unit: /lib/systemd/system/cadQuendrel.service; with
// $QUENDREL_UNIT_DIR set, $QUENDREL_PACKAGE_UNIT (empty when unset).
std::filesystem::path DefaultPackageUnit();

// The INSTALL / UNINSTALL switch: does the work and prints the outcome. The success line goes to
// `out` unless `silent`; a failure line always goes to `err`. Returns 0 on success, 1 on failure.
// Where `package_unit` exists the package owns the service: both refuse, changing nothing, and
// say to use systemctl.
int RunInstallSwitch(bool install, bool silent, const std::filesystem::path& unit_dir,
                     const std::filesystem::path& package_unit,
                     const std::filesystem::path& executable, std::ostream& out, std::ostream& err);

}  // namespace quendrel::platform
