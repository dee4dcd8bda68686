#pragma once

// A read-only INI file with the lookup rules of the Windows private-profile reader.
//
// File format: "[section]" lines open sections, "key=value" lines give values, lines whose
// first non-blank character is ";" are comments. The encodings Windows programs write (see
// text::FileTextAsUtf8): UTF-8 with or without a byte order mark, UTF-16 LE with one, or
// code page 1252 when the file is not valid UTF-8. LF or CRLF line ends. Names match in any letter
// case (ASCII letters); the first section of a name and the first key of a name in it win. Blanks
// around names and values are dropped; then a value in matching quotes ('...' or "...") loses them.
// A ";" after the "=" is part of the value. Lines before the first section and lines without "="
// are ignored.
//
// The file is read once, by the constructor. A const IniFile may be used from any thread.

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quendrel::platform {

class IniFile {
 public:
  // Longest text ReadString returns, in characters.
  static constexpr std::size_t kMaxValueLength = 2047;

  // A missing file reads as an empty one. Throws std::system_error when the file exists but
  // cannot be read.
  explicit IniFile(std::filesystem::path path);

  // The value of `key` in `section`: empty text for a key present with an empty value, the
  // default (without its trailing blanks) for a missing file, section or key. Either is cut to
  // kMaxValueLength characters, never inside a UTF-8 sequence.
  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view default_value) const;

  // Whether the file was there to read.
  bool Found() const { return found_; }
  // Whether a section of that name is in the file.
  bool HasSection(std::string_view section) const;
  // The keys of the section that ReadString reads, as written and in their order, a key
  // given twice twice; none without the section.
  std::vector<std::string> KeysOf(std::string_view section) const;

 private:
  struct Entry {
    std::string key;
    std::string value;
  };
  struct Section {
    std::string name;
    std::vector<Entry> entries;
  };

  const Section* FindSection(std::string_view name) const;

  bool found_ = false;
  std::vector<Section> sections_;
};

// Sets each (key, value) of `values` in `section` of the INI file at `path`, creating the file
// or the section when missing, for a reader with the rules above. Every other line stays as it
// is, and so do the file's encoding and line ends. A key's first line in the section is
// replaced; a missing key goes under its commented-out line (";KEY=..."), else after the
// section's last line. A value with blanks at its ends, or in matching quotes, is written in
// double quotes so that it reads back whole. The file is replaced whole (WriteFileAtomically).
// Throws std::runtime_error naming the file and the key for a value no line can hold (a line
// break, or a character the file's code page 1252 lacks), changing nothing; std::system_error
// when the file cannot be read or written.
using IniValues = std::vector<std::pair<std::string, std::string>>;
void SetIniValues(const std::filesystem::path& path, std::string_view section,
                  const IniValues& values);

}  // namespace quendrel::platform
