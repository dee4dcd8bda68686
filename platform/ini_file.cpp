/*
 * Parses an INI file once into an ordered list of sections and their key/value entries, and edits
 * such files line by line. The constructor reads the whole file, converts it to UTF-8 with
 * FileTextAsUtf8, and keeps each section in file order, repeated names included; lookups go
 * through FindSection and SameName, so the first match wins, and ReadString cuts each result with
 * Limit. SetIniValues splits the converted text into lines, edits them, joins them with the file's
 * own line end and encodes the result back before replacing the file atomically. Both paths share
 * TrimBlanks, Unquote and SameName, so what is written is parsed back under the same rules.
 */
#include "platform/ini_file.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "platform/atomic_file.h"
#include "text/file_text.h"
#include "text/utf8.h"

namespace quendrel::platform {
namespace {

// The whole file; empty when it does not exist.
std::string ReadWholeFile(const std::filesystem::path& path) {
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  // not_found is checked before `error` so that a missing file reads as empty text rather than
  // throwing.
  if (status.type() == std::filesystem::file_type::not_found) return {};
  if (error) throw std::system_error(error, "cannot open " + path.string());
  if (std::filesystem::is_directory(status)) {
    throw std::system_error(std::make_error_code(std::errc::is_a_directory),
                            "cannot read " + path.string());
  }
  std::ifstream file(path, std::ios::binary);
  if (!file)
    throw std::system_error(errno, std::generic_category(), "cannot open " + path.string());
  // Binary mode keeps every byte, CR included, so SplitLines can see whether the file uses CRLF.
  std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // Only bad() marks a read failure; reaching the end of the file is the expected way out of the
  // read.
  if (file.bad()) {
    throw std::system_error(errno, std::generic_category(), "cannot read " + path.string());
  }
  return content;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Only a matching pair is removed: "'a'" gives "a", while "'a\"" and a lone "'" stay as they are.
std::string_view Unquote(std::string_view value) {
  if (value.size() >= 2 && value.front() == value.back() &&
      (value.front() == '"' || value.front() == '\'')) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
  // The four-iterator std::equal also compares lengths, so "HOST" never matches "HOSTS".
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

// The first kMaxValueLength characters of `text`: the cut falls before the first byte of the
// character past the limit, so a UTF-8 sequence is never split.
std::string Limit(std::string_view text) {
  std::size_t characters = 0;
  // Example with the 2047 limit: at the first byte of the 2048th character the count reaches 2048,
  // and i, that character's offset, keeps exactly the 2047 before it.
  for (std::size_t i = 0; i < text.size(); i += text::Utf8StepAt(text, i)) {
    if (++characters > IniFile::kMaxValueLength) return std::string(text.substr(0, i));
  }
  return std::string(text);
}

// The lines of `text` without their ends, and the end they use.
struct Lines {
  std::vector<std::string> lines;
  std::string end;
  bool ends_with_end = false;
};

Lines SplitLines(std::string_view text) {
  Lines split;
#ifdef _WIN32
  split.end = "\r\n";
#else
  split.end = "\n";
#endif
  if (const std::size_t first = text.find('\n'); first != std::string_view::npos) {
    // The first line end found decides how the file is rewritten: "a\r\nb\n" gives "\r\n". Text
    // without any '\n' keeps the platform's default.
    split.end = first > 0 && text[first - 1] == '\r' ? "\r\n" : "\n";
  }
  split.ends_with_end = text.ends_with('\n');
  // The final end is dropped so that it yields no empty last line; ends_with_end lets the writer
  // put it back.
  if (split.ends_with_end) text.remove_suffix(text.ends_with("\r\n") ? 2 : 1);
  while (!text.empty()) {
    // find gives npos on the last line; min turns that into the text's size so the rest is taken
    // whole.
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    split.lines.emplace_back(line);
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return split;
}

// The name of a "[name]" line; nothing for any other line.
std::optional<std::string_view> SectionName(std::string_view line) {
  line = TrimBlanks(line);
  if (!line.starts_with('[')) return std::nullopt;
  // Without ']' find gives npos, and npos - 1 as a count reaches the end: "[abc" gives "abc", and
  // "[a]b" gives "a".
  return TrimBlanks(line.substr(1, line.find(']') - 1));
}

// Whether `line` gives `key` a value; with `commented`, whether it is that line behind ";".
bool GivesKey(std::string_view line, std::string_view key, bool commented) {
  line = TrimBlanks(line);
  if (commented) {
    // Any number of ';' is stripped, so ";; HOST = x" counts as HOST's commented line.
    if (!line.starts_with(';')) return false;
    while (line.starts_with(';')) line.remove_prefix(1);
    line = TrimBlanks(line);
  } else if (line.starts_with(';')) {
    return false;
  }
  const std::size_t equals = line.find('=');
  return equals != std::string_view::npos && SameName(TrimBlanks(line.substr(0, equals)), key);
}

// The line that gives `key` its value in a file of `encoding`.
std::string IniLine(const std::filesystem::path& path, const std::string& key,
                    const std::string& value, text::FileEncoding encoding) {
  // Each refusal is thrown before anything is written, so the file is left unchanged.
  const auto refuse = [&](const std::string& reason) {
    return std::runtime_error("cannot write " + key + " into " + path.string() + ": its value " +
                              reason);
  };
  if (value.find_first_of("\r\n") != std::string::npos) throw refuse("holds a line break");
  if (!text::FileTextFromUtf8(value, encoding)) {
    throw refuse(
        "holds a character the file's code page 1252 lacks; save the file as UTF-8 "
        "and try again");
  }
  // The reader trims blanks and then strips matching quotes, so " a" or "'x'" would read back as
  // "a" or "x"; wrapped in double quotes, "'x'" is written as "\"'x'\"" and reads back as 'x'. An
  // empty value is left unquoted.
  const bool needs_quotes = !value.empty() && (IsBlank(value.front()) || IsBlank(value.back()) ||
                                               Unquote(value).size() != value.size());
  return key + "=" + (needs_quotes ? "\"" + value + "\"" : value);
}

}  // namespace

void SetIniValues(const std::filesystem::path& path, std::string_view section,
                  const IniValues& values) {
  const std::string bytes = ReadWholeFile(path);
  const text::FileEncoding encoding = text::FileEncodingOf(bytes);
  Lines file = SplitLines(text::FileTextAsUtf8(bytes));
  std::vector<std::string>& lines = file.lines;

  // The first section of that name is edited, the same one the reader's first-wins rule reads.
  auto begin = std::find_if(lines.begin(), lines.end(), [&](const std::string& line) {
    const auto name = SectionName(line);
    return name && SameName(*name, section);
  });
  if (begin == lines.end()) {
    // A blank line separates the new section from earlier content; none is added to an empty file
    // or after a blank last line.
    if (!lines.empty() && !TrimBlanks(lines.back()).empty()) lines.emplace_back();
    lines.push_back("[" + std::string(section) + "]");
    begin = lines.end() - 1;
  }
  // Kept as an index because inserting lines invalidates iterators; first and end are found again
  // for each key.
  const std::size_t header = static_cast<std::size_t>(begin - lines.begin());
  for (const auto& value : values) {
    const std::string& key = value.first;
    const auto first = lines.begin() + static_cast<std::ptrdiff_t>(header) + 1;
    const auto end = std::find_if(
        first, lines.end(), [](const std::string& line) { return SectionName(line).has_value(); });
    const std::string line = IniLine(path, key, value.second, encoding);
    // Only the key's first uncommented line in the section is replaced, the one the reader uses;
    // later duplicates stay.
    if (auto given =
            std::find_if(first, end, [&](const std::string& l) { return GivesKey(l, key, false); });
        given != end) {
      *given = line;
    } else if (auto commented = std::find_if(
                   first, end, [&](const std::string& l) { return GivesKey(l, key, true); });
               commented != end) {
      // The new line goes right under the comment: ";HOST=old" is followed by "HOST=new".
      lines.insert(commented + 1, line);
    } else {
      // The line goes before the section's trailing blank lines, keeping the gap before the next
      // section; in a section of only blank lines it goes right after the header.
      auto last = end;
      while (last != first && TrimBlanks(*(last - 1)).empty()) --last;
      lines.insert(last, line);
    }
  }

  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    text += lines[i];
    // The last line gets an end only when the file had one, or when the file was empty or missing,
    // so a new file ends with a line end.
    if (i + 1 < lines.size() || file.ends_with_end || bytes.empty()) text += file.end;
  }
  // Every line either came from the file or was checked by IniLine: it encodes.
  WriteFileAtomically(path, text::FileTextFromUtf8(text, encoding).value(), 0600);
}

IniFile::IniFile(std::filesystem::path path) {
  std::error_code ignored;
  // Found() is taken separately because ReadWholeFile gives the same empty text for a missing file
  // and an empty one.
  found_ = std::filesystem::exists(path, ignored);
  const std::string content = text::FileTextAsUtf8(ReadWholeFile(path));
  std::string_view rest = content;
  while (!rest.empty()) {
    const std::size_t end = std::min(rest.find('\n'), rest.size());
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = TrimBlanks(line);

    if (line.empty() || line.front() == ';') continue;
    // A section line opens a new entry even when its name repeats; FindSection still answers with
    // the first.
    if (line.front() == '[') {
      const std::string_view name = line.substr(1, line.find(']') - 1);  // to the end without ]
      sections_.push_back({std::string(TrimBlanks(name)), {}});
      continue;
    }
    const std::size_t equals = line.find('=');
    // The key is the text before the first '=', so "a=b=c" gives key "a" and value "b=c".
    if (sections_.empty() || equals == std::string_view::npos) continue;
    sections_.back().entries.push_back({std::string(TrimBlanks(line.substr(0, equals))),
                                        std::string(Unquote(TrimBlanks(line.substr(equals + 1))))});
  }
}

const IniFile::Section* IniFile::FindSection(std::string_view name) const {
  const auto found = std::find_if(sections_.begin(), sections_.end(),
                                  [name](const Section& s) { return SameName(s.name, name); });
  return found == sections_.end() ? nullptr : &*found;
}

bool IniFile::HasSection(std::string_view section) const { return FindSection(section) != nullptr; }

std::vector<std::string> IniFile::KeysOf(std::string_view section) const {
  std::vector<std::string> keys;
  if (const Section* found = FindSection(section)) {
    for (const Entry& entry : found->entries) keys.push_back(entry.key);
  }
  return keys;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view default_value) const {
  if (const Section* found_section = FindSection(section)) {
    const auto& entries = found_section->entries;
    const auto found_key = std::find_if(entries.begin(), entries.end(),
                                        [key](const Entry& e) { return SameName(e.key, key); });
    if (found_key != entries.end()) return Limit(found_key->value);
  }
  while (!default_value.empty() && IsBlank(default_value.back())) default_value.remove_suffix(1);
  return Limit(default_value);
}

}  // namespace quendrel::platform
