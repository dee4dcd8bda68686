#include "platform/ini_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/temp_dir.h"

namespace quendrel::platform {
namespace {

namespace fs = std::filesystem;

using testing::TempDir;

struct Case {
  const char* section;
  const char* key;
  std::string expected;
};

const char* const kTricky =
    "\xEF\xBB\xBF"
    "; a comment before any section\r\n"
    "orphan=not in a section\r\n"
    "[Velmora]\r\n"
    "HOST = db.example.com  \r\n"
    "porta=3307\r\n"
    "Porta=9999\r\n"
    "SENHA=\r\n"
    "  ; SETOR=7\r\n"
    "BANCO=erp;loja\r\n"
    "USUARIO=\"  quoted user  \"\r\n"
    "EMPRESA='2'\r\n"
    "HISTORICO=\"mixed'\r\n"
    "TABELA=\"\r\n"
    "TABELACUSTO=a=b\r\n"
    "no equals sign here\r\n"
    "NOME=São João\r\n"
    "[ outra ]\r\n"
    "HOST=other section\r\n"
    "[VELMORA]\r\n"
    "HOST=second velmora section\r\n"
    "SETOR=5\r\n"
    "[unix]\n"
    "\tKEY\t=\tlf only\n"
    "last=no newline at the end";

TEST(IniFileTest, ReadsTrickyContent) {
  const TempDir dir;
  const IniFile ini(dir.Write("MONITOR.INI", kTricky));
  const Case cases[] = {
      {"VELMORA", "HOST", "db.example.com"},
      {"velmora", "host", "db.example.com"},
      {"VELMORA", "PORTA", "3307"},      // first key wins
      {"VELMORA", "SENHA", ""},          // present and empty: not the default
      {"VELMORA", "SETOR", "default"},   // commented out; the second section is not read
      {"VELMORA", "BANCO", "erp;loja"},  // ";" inside a value
      {"VELMORA", "USUARIO", "  quoted user  "},
      {"VELMORA", "EMPRESA", "2"},
      {"VELMORA", "HISTORICO", "\"mixed'"},  // quotes that do not match stay
      {"VELMORA", "TABELA", "\""},
      {"VELMORA", "TABELACUSTO", "a=b"},
      {"VELMORA", "no equals sign here", "default"},
      {"VELMORA", "NOME", "São João"},
      {"VELMORA", "orphan", "default"},
      {"OUTRA", "HOST", "other section"},
      {"unix", "key", "lf only"},
      {"unix", "LAST", "no newline at the end"},
      {"missing", "HOST", "default"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ini.ReadString(c.section, c.key, "default"), c.expected) << c.section << "/" << c.key;
  }
}

TEST(IniFileTest, MissingFileGivesEveryDefault) {
  const TempDir dir;
  const IniFile ini(dir.path() / "MONITOR.INI");
  const struct {
    const char* key;
    const char* default_value;
    const char* expected;
  } cases[] = {
      {"BANCO", "ERP", "ERP"},
      {"HOST", "", ""},
      {"SENHA", "531862", "531862"},
      {"PADDED", "  kept in front \t ", "  kept in front"},  // trailing blanks are dropped
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ini.ReadString("VELMORA", c.key, c.default_value), c.expected) << c.key;
  }
}

TEST(IniFileTest, ValuesStopAt2047Characters) {
  const std::string ascii(3000, 'x');
  std::string accented;  // two bytes per character
  for (int i = 0; i < 3000; ++i) accented += "é";
  const TempDir dir;
  const IniFile ini(dir.Write("long.ini", "[s]\nascii=" + ascii + "\naccented=" + accented +
                                              "\nexact=" + std::string(2047, 'y') + "\n"));
  const Case cases[] = {
      {"s", "ascii", std::string(2047, 'x')},
      {"s", "accented", accented.substr(0, 2 * 2047)},
      {"s", "exact", std::string(2047, 'y')},
      {"s", "missing", std::string(2047, 'x')},  // the default is cut as well
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ini.ReadString(c.section, c.key, ascii), c.expected) << c.key;
  }
}

TEST(IniFileTest, UnreadableFileThrows) {
  const TempDir dir;
  EXPECT_THROW(IniFile{dir.path()}, std::system_error) << "a directory is not a file";
}

TEST(IniFileTest, ReadsTheEncodingsWindowsWrites) {
  const std::u16string utf16 = u"[Velmora]\r\nNOME=São João €\r\nHOST=db\r\n";
  std::string utf16_le = "\xFF\xFE";
  for (const char16_t unit : utf16) {
    utf16_le += static_cast<char>(unit & 0xFF);
    utf16_le += static_cast<char>(unit >> 8);
  }
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"UTF-8", "[Velmora]\nNOME=São João €\nHOST=db\n"},
      {"UTF-8 after its mark", "\xEF\xBB\xBF[Velmora]\r\nNOME=São João €\r\nHOST=db\r\n"},
      {"UTF-16 LE after its mark", utf16_le},
      {"code page 1252", "[Velmora]\r\nNOME=S\xE3o Jo\xE3o \x80\r\nHOST=db\r\n"},
  };
  for (const auto& c : cases) {
    const TempDir dir;
    const IniFile ini(dir.Write("MONITOR.INI", c.bytes));
    EXPECT_EQ(ini.ReadString("VELMORA", "NOME", ""), "São João €") << c.what;
    EXPECT_EQ(ini.ReadString("VELMORA", "HOST", ""), "db") << c.what;
  }
}

}  // namespace
}  // namespace quendrel::platform
