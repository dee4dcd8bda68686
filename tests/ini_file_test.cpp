/*
 * Tests IniFile reading and SetIniValues writing against files built in a fresh TempDir. Read
 * tests call ReadString with a default and compare the result, covering odd syntax, missing files,
 * a length cap, unreadable paths and several byte encodings. Write tests set values, then reopen
 * the file to check that the set values read back, that other keys, lines, encoding and line ends
 * are kept, and that refused input leaves the file's bytes untouched.
 */
#include "platform/ini_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "tests/temp_dir.h"
#include "text/file_text.h"

namespace quendrel::platform {
namespace {

namespace fs = std::filesystem;

using testing::TempDir;

// One lookup: the section and key passed to ReadString and the exact string it must return. The
// expected value is a std::string so that long values fit.
struct Case {
  const char* section;
  const char* key;
  std::string expected;
};

// Starts with a UTF-8 byte order mark and mixes CRLF and LF lines. It has duplicate keys and a
// repeated section that differ only in case, a line with no "=", and a final line with no line
// end.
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

// The cases show that lookups ignore case and outer blanks, and that one pair of matching quotes
// is removed. Lines before the first section are ignored, and only the first of two same-named
// sections is read.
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
    // Streaming section/key names the failing case, because all cases share one test.
    EXPECT_EQ(ini.ReadString(c.section, c.key, "default"), c.expected) << c.section << "/" << c.key;
  }
}

// A missing file is not an error. Every key falls back to its default, which still loses trailing
// blanks but keeps leading ones.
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

// The cap counts characters, not bytes: 3000 "é" of two bytes each come back as 2047 characters,
// which is 4094 bytes. A value of exactly 2047 passes whole.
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

// Opening a directory must fail when the IniFile is built, not later when it is read.
TEST(IniFileTest, UnreadableFileThrows) {
  const TempDir dir;
  EXPECT_THROW(IniFile{dir.path()}, std::system_error) << "a directory is not a file";
}

// The same text in four byte forms must decode to identical UTF-8.
TEST(IniFileTest, ReadsTheEncodingsWindowsWrites) {
  const std::u16string utf16 = u"[Velmora]\r\nNOME=São João €\r\nHOST=db\r\n";
  std::string utf16_le = "\xFF\xFE";
  // Writes each UTF-16 unit low byte first after the FF FE mark, so "€" (U+20AC) becomes AC 20.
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

// Binary mode keeps "\r\n" intact, so line-end checks see the file's real bytes.
std::string ReadBytes(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

#ifdef _WIN32
// The line end a brand-new file is expected to get.
constexpr std::string_view kSystemLineEnd = "\r\n";
#else
constexpr std::string_view kSystemLineEnd = "\n";
#endif

// Setting values, over each encoding and shape of file: each reads back as set, every other
// key and line stays as it was, and so do the encoding and the line ends.
TEST(IniFileTest, SetValuesReadBackAndLeaveTheRestAsItWas) {
  // The empty shape means no file is written. The others cover a commented template, a lowercase
  // section with a duplicate key, no matching section, and a last line without a line end.
  const std::string shapes[] = {
      "",  // no file
      "; the template\r\n[VELMORA]\r\n\r\n; store\r\n;HOST=\r\n;SENHA=531862\r\n\r\n"
      "; ERP\r\n;HOST_I=\r\nTLS=S\r\n",
      "[velmora]\nhost=old\nHOST=second\nNOME=São\n[outra]\nSENHA=other section\n",
      "[outra]\nHOST=x\n",  // no section of ours
      "[VELMORA]\nTLS=N",   // no line end at the end
  };
  // Values with outer blanks, quotes, ";", non-ASCII text and an empty string, which must all
  // survive a round trip.
  const IniValues values = {{"HOST", "db.example.com"},
                            {"SENHA", " blanks around "},
                            {"USUARIO", "'quoted'"},
                            {"BANCO", "loja;ç"},
                            {"HOST_I", ""}};
  // Four encodings times five shapes gives twenty runs, each in its own directory.
  for (const text::FileEncoding encoding :
       {text::FileEncoding::kUtf8, text::FileEncoding::kUtf8WithMark,
        text::FileEncoding::kUtf16LeWithMark, text::FileEncoding::kCodePage1252}) {
    for (const std::string& shape : shapes) {
      const TempDir dir;
      const fs::path path = dir.path() / "MONITOR.INI";
      if (!shape.empty()) dir.Write("MONITOR.INI", *text::FileTextFromUtf8(shape, encoding));
      const IniFile before(path);
      SetIniValues(path, "VELMORA", values);

      const std::string bytes = ReadBytes(path);
      const std::string what = shape + " in encoding " + std::to_string(static_cast<int>(encoding));
      // The encoding is checked only when a file existed, and not for code page 1252.
      if (!shape.empty() && encoding != text::FileEncoding::kCodePage1252) {
        EXPECT_EQ(text::FileEncodingOf(bytes), encoding) << what;
      }
      const IniFile after(path);
      for (const auto& [key, value] : values) {
        EXPECT_EQ(after.ReadString("VELMORA", key, "default"), value) << key << " of " << what;
      }
      // Keys that were not set must read the same before and after. SETOR appears in no shape, so
      // both reads give the default.
      for (const char* key : {"NOME", "TLS", "SETOR"}) {
        EXPECT_EQ(after.ReadString("VELMORA", key, "default"),
                  before.ReadString("VELMORA", key, "default"))
            << key << " of " << what;
      }
      EXPECT_EQ(after.ReadString("outra", "SENHA", "default"),
                before.ReadString("outra", "SENHA", "default"));
      // The old lines, in their order, with the set ones among them.
      const std::string old_text = text::FileTextAsUtf8(*text::FileTextFromUtf8(shape, encoding));
      const std::string new_text = text::FileTextAsUtf8(bytes);
      // Each search starts at the previous match, so old lines must appear in their old order.
      std::size_t at = 0;
      std::istringstream old_lines(old_text);
      for (std::string line; std::getline(old_lines, line);) {
        // Only the lowercase "host=old" line is skipped, because the first HOST line is the one
        // overwritten. "HOST=second" and ";HOST=" comment lines must remain.
        if (line.rfind("host=", 0) == 0) continue;  // the key's first line, replaced
        at = new_text.find(line, at);
        EXPECT_NE(at, std::string::npos) << "line '" << line << "' of " << what;
        if (at == std::string::npos) break;
      }
      // A new file takes the system's line ends.
      const bool crlf =
          shape.empty() ? kSystemLineEnd == "\r\n" : shape.find("\r\n") != std::string::npos;
      EXPECT_EQ(new_text.find("\r\n") != std::string::npos, crlf) << what;
      if (!crlf) {
        // An LF file must not gain any stray "\r".
        EXPECT_EQ(new_text.find('\r'), std::string::npos) << what;
      }
    }
  }
}

// Output follows file order, not the order of the values. Each key lands under its commented line,
// and LOTE, which has none, follows the section's last key line, ahead of the blank line before
// [outra].
TEST(IniFileTest, SetValuesGoUnderTheirCommentedLine) {
  const TempDir dir;
  const fs::path path =
      dir.Write("MONITOR.INI", "[VELMORA]\n;HOST=\n;PORTA=3306\n\n[outra]\nX=1\n");
  SetIniValues(path, "VELMORA", {{"PORTA", "3307"}, {"HOST", "db"}, {"LOTE", "500"}});
  EXPECT_EQ(ReadBytes(path),
            "[VELMORA]\n;HOST=\nHOST=db\n;PORTA=3306\nPORTA=3307\nLOTE=500\n\n"
            "[outra]\nX=1\n");
}

// In the first case HOST=b is valid, yet the file must stay byte-identical, so a single bad value
// blocks every change.
TEST(IniFileTest, SetValuesRefusesWhatNoLineCanHoldAndChangesNothing) {
  const struct {
    const char* what;
    std::string file;
    IniValues values;
    const char* message;
  } cases[] = {
      {"a line break", "[VELMORA]\nHOST=a\n", {{"HOST", "b"}, {"SENHA", "x\ny"}}, "SENHA"},
      {"outside code page 1252", "[VELMORA]\nNOME=S\xE3o\n", {{"SENHA", "\u0100"}}, "SENHA into"},
  };
  for (const auto& c : cases) {
    const TempDir dir;
    const fs::path path = dir.Write("MONITOR.INI", c.file);
    try {
      SetIniValues(path, "VELMORA", c.values);
      ADD_FAILURE() << c.what << ": no error";
    } catch (const std::runtime_error& e) {
      // The message must name the key, and also the path checked on the next line.
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(path.string()), std::string::npos) << e.what();
    }
    EXPECT_EQ(ReadBytes(path), c.file) << c.what;
  }
}

}  // namespace
}  // namespace quendrel::platform
