/*
 * Tests the systemd unit writer: the exact unit text, how ExecStart quotes or refuses a path,
 * installing a unit with its enabling link, the install and uninstall switch's exit codes and
 * messages, and the default directories taken from the environment. Every test that writes works
 * inside its own TempDir, and the unit directory is always passed in, so no install reaches the
 * real system directories. The package cases build a unit outside the unit directory plus the
 * package's link before RunInstallSwitch runs. DefaultUnitDir changes the process environment and
 * puts QUENDREL_UNIT_DIR back as it found it.
 */
#include "service/linux/unit_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/temp_dir.h"

namespace quendrel::platform {
namespace {

namespace fs = std::filesystem;

using testing::TempDir;

// Reads the whole file in binary mode, so the comparison with UnitFileText is byte for byte, with
// no newline translation.
std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The whole unit is pinned, including the comment lines it writes, so any change to the generated
// text must be made here as well.
TEST(UnitFileTest, UnitText) {
  EXPECT_EQ(UnitFileText("/usr/local/bin/quendrel"),
            "[Unit]\n"
            "Description=ZOLVERIN - Quendrel\n"
            "Wants=network-online.target\n"
            "# Ordered after a database server on this host, without requiring one.\n"
            "After=network-online.target mariadb.service mysql.service\n"
            "\n"
            "[Service]\n"
            "Type=notify\n"
            "ExecStart=/usr/local/bin/quendrel\n"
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
            "WantedBy=multi-user.target\n");
}

TEST(UnitFileTest, ExecStartQuotingAndRefusedPaths) {
  struct Case {
    const char* executable;
    // Each expected line carries its surrounding newlines, so find matches the complete ExecStart
    // line and not just a prefix of a longer path.
    const char* line;
  };
  // A path with a space is wrapped in double quotes, a per cent sign is doubled because systemd
  // reads % as a specifier, and a dollar sign is written unchanged.
  const Case cases[] = {
      {"/opt/quendrel/quendrel", "\nExecStart=/opt/quendrel/quendrel\n"},
      {"/opt/my shop/quendrel", "\nExecStart=\"/opt/my shop/quendrel\"\n"},
      {"/opt/100%/quendrel", "\nExecStart=/opt/100%%/quendrel\n"},
      {"/opt/x$y/quendrel", "\nExecStart=/opt/x$y/quendrel\n"},
  };
  for (const Case& c : cases) {
    EXPECT_NE(UnitFileText(c.executable).find(c.line), std::string::npos) << c.executable;
  }
  // A newline, a single quote, a double quote or a backslash anywhere in the path makes
  // UnitFileText throw instead of writing the line.
  const char* const refused[] = {"/opt/new\nline/quendrel", "/opt/o'brien/quendrel",
                                 "/opt/a\"b/quendrel", "/opt/a\\b/quendrel"};
  for (const char* executable : refused) {
    EXPECT_THROW(UnitFileText(executable), std::runtime_error) << executable;
  }
}

TEST(UnitFileTest, InstallWritesUnitAndEnablingLink) {
  const TempDir dir;
  const fs::path units = dir.path() / "units";
  const fs::path unit = units / "cadQuendrel.service";
  const fs::path link = units / "multi-user.target.wants" / "cadQuendrel.service";

  InstallService(units, "/opt/old place/quendrel");
  EXPECT_EQ(ReadFile(unit), UnitFileText("/opt/old place/quendrel"));
  struct stat info {};
  ASSERT_EQ(stat(unit.c_str(), &info), 0);
  // The mask drops the file-type bits and keeps only the permission bits, which must be exactly
  // rw-r--r--.
  EXPECT_EQ(info.st_mode & 07777, 0644u);
  // The link is relative, so it stays valid if the unit directory is viewed under another root;
  // equivalent then confirms it resolves to the unit just written.
  EXPECT_EQ(fs::read_symlink(link), "../cadQuendrel.service");
  EXPECT_TRUE(fs::equivalent(link, unit));

  // A second install fails and leaves the registration as it was.
  EXPECT_THROW(InstallService(units, "/opt/new/quendrel"), std::runtime_error);
  EXPECT_EQ(ReadFile(unit), UnitFileText("/opt/old place/quendrel"));
  int entries = 0;
  // The recursive iterator does not follow symlinks, so the link counts once; a fourth entry would
  // mean the failed install left a temporary or partial file behind.
  for ([[maybe_unused]] const auto& entry : fs::recursive_directory_iterator(units)) ++entries;
  EXPECT_EQ(entries, 3) << "unit, wants directory and link, no leftovers";

  // A stale link left without its unit is replaced.
  fs::remove(unit);
  fs::remove(link);
  // A dangling link pointing elsewhere, with no unit file, must not count as "already installed":
  // the install succeeds and rewrites the link.
  fs::create_symlink("/nowhere/cadQuendrel.service", link);
  InstallService(units, "/opt/new/quendrel");
  EXPECT_EQ(fs::read_symlink(link), "../cadQuendrel.service");
}

TEST(UnitFileTest, Switches) {
  const std::string install_failed =
      "Service \"ZOLVERIN - Quendrel\" failed to install with error: \"";
  const std::string uninstall_failed =
      "Service \"ZOLVERIN - Quendrel\" failed to uninstall with error: \"the service is not "
      "installed\"\n";
  // kPackage: the package's unit, enabled by the package's link in the unit directory.
  enum class Dir { kFresh, kInstalled, kRegularFile, kPackage };
  struct Case {
    const char* name;
    Dir dir;
    bool install;
    bool silent;
    int rc;
    std::string out;
    // The expected stderr prefix; empty means stderr must stay empty.
    std::string err_prefix;  // empty: nothing on err
    bool installed_after;
  };
  const Case cases[] = {
      {"install", Dir::kFresh, true, false, 0, "Service installed successfully\n", "", true},
      {"install silent", Dir::kFresh, true, true, 0, "", "", true},
      {"install over an installed service", Dir::kInstalled, true, false, 1, "",
       install_failed + "the service is already installed", true},
      {"install silent over an installed service", Dir::kInstalled, true, true, 1, "",
       install_failed + "the service is already installed", true},
      {"uninstall", Dir::kInstalled, false, false, 0, "Service uninstalled successfully\n", "",
       false},
      {"uninstall silent", Dir::kInstalled, false, true, 0, "", "", false},
      {"uninstall not installed", Dir::kFresh, false, false, 1, "", uninstall_failed, false},
      {"uninstall not installed silent", Dir::kFresh, false, true, 1, "", uninstall_failed, false},
      {"install into a regular file", Dir::kRegularFile, true, false, 1, "", install_failed, false},
      {"install into a regular file silent", Dir::kRegularFile, true, true, 1, "", install_failed,
       false},
      {"install where the package did", Dir::kPackage, true, false, 1, "",
       install_failed + "the quendrel package installed the service", false},
      {"uninstall where the package installed", Dir::kPackage, false, true, 1, "",
       uninstall_failed.substr(0, uninstall_failed.find("the service")) +
           "the quendrel package installed the service",
       false},
  };
  for (const Case& c : cases) {
    const TempDir dir;
    const fs::path units = dir.path() / "units";
    if (c.dir == Dir::kInstalled) InstallService(units, "/opt/quendrel/quendrel");
    // With the unit directory path taken by a regular file, creating the directory fails; the file
    // must survive unchanged.
    if (c.dir == Dir::kRegularFile) std::ofstream(units) << "not a directory";
    // The package's unit lives outside the unit directory and is enabled by an absolute link,
    // which the switch must recognise and leave alone.
    const fs::path package_unit = dir.path() / "lib" / "cadQuendrel.service";
    const fs::path package_link = units / "multi-user.target.wants" / "cadQuendrel.service";
    if (c.dir == Dir::kPackage) {
      fs::create_directories(package_unit.parent_path());
      std::ofstream(package_unit) << UnitFileText("/usr/lib/quendrel/quendrel");
      fs::create_directories(package_link.parent_path());
      fs::create_symlink(package_unit, package_link);
    }

    std::ostringstream out;
    std::ostringstream err;
    // The switch returns the exit code instead of exiting, and writes to the given streams, so
    // both can be checked here; silent only suppresses the success line on out, never the error on
    // err.
    EXPECT_EQ(RunInstallSwitch(c.install, c.silent, units, package_unit, "/opt/quendrel/quendrel",
                               out, err),
              c.rc)
        << c.name;
    EXPECT_EQ(out.str(), c.out) << c.name;
    if (c.err_prefix.empty()) {
      EXPECT_EQ(err.str(), "") << c.name;
    } else {
      EXPECT_EQ(err.str().substr(0, c.err_prefix.size()), c.err_prefix) << c.name;
      // Every error message ends with the closing quote of the error text followed by a newline.
      EXPECT_EQ(err.str().substr(err.str().size() - 2), "\"\n") << c.name;
    }
    if (c.dir == Dir::kRegularFile) {
      EXPECT_NE(err.str().find(units.string()), std::string::npos) << c.name << ": names the path";
      EXPECT_EQ(ReadFile(units), "not a directory") << c.name;
    } else if (c.dir == Dir::kPackage) {
      // The package cases point the user to systemctl, write no unit of their own and keep the
      // package's link pointing at the package's unit.
      EXPECT_NE(err.str().find("systemctl"), std::string::npos) << c.name << ": says what to use";
      EXPECT_FALSE(fs::exists(units / "cadQuendrel.service")) << c.name;
      EXPECT_EQ(fs::read_symlink(package_link), package_unit) << c.name << ": the package's link";
    } else {
      EXPECT_EQ(fs::exists(units / "cadQuendrel.service"), c.installed_after) << c.name;
      EXPECT_EQ(fs::is_symlink(units / "multi-user.target.wants" / "cadQuendrel.service"),
                c.installed_after)
          << c.name;
    }
  }
}

TEST(UnitFileTest, DefaultUnitDir) {
  struct Case {
    const char* env;  // nullptr: unset
    const char* expected;
    // The expected DefaultPackageUnit while QUENDREL_PACKAGE_UNIT is unset; an overridden unit
    // directory gives an empty package unit.
    const char* package_unit;  // QUENDREL_PACKAGE_UNIT unset
  };
  // An empty QUENDREL_UNIT_DIR is treated the same as an unset one, giving the system directory.
  const Case cases[] = {{nullptr, "/etc/systemd/system", "/lib/systemd/system/cadQuendrel.service"},
                        {"", "/etc/systemd/system", "/lib/systemd/system/cadQuendrel.service"},
                        {"/tmp/quendrel-units", "/tmp/quendrel-units", ""}};
  const char* saved = std::getenv("QUENDREL_UNIT_DIR");
  // The value is copied because a later setenv may overwrite the storage that getenv's pointer
  // refers to.
  const std::string kept = saved != nullptr ? saved : "";
  for (const Case& c : cases) {
    if (c.env == nullptr) {
      unsetenv("QUENDREL_UNIT_DIR");
    } else {
      setenv("QUENDREL_UNIT_DIR", c.env, 1);
    }
    EXPECT_EQ(DefaultUnitDir(), c.expected) << (c.env != nullptr ? c.env : "unset");
    EXPECT_EQ(DefaultPackageUnit(), c.package_unit) << (c.env != nullptr ? c.env : "unset");
  }
  // Restores the variable as it was before the test, so other tests in the same process see the
  // original environment.
  if (saved != nullptr) {
    setenv("QUENDREL_UNIT_DIR", kept.c_str(), 1);
  } else {
    unsetenv("QUENDREL_UNIT_DIR");
  }
}

}  // namespace
}  // namespace quendrel::platform
