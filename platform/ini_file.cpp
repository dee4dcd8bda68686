#include "platform/ini_file.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

#include "text/file_text.h"
#include "text/utf8.h"

namespace quendrel::platform {
namespace {

// The whole file; empty when it does not exist.
std::string ReadWholeFile(const std::filesystem::path& path) {
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  if (status.type() == std::filesystem::file_type::not_found) return {};
  if (error) throw std::system_error(error, "cannot open " + path.string());
  if (std::filesystem::is_directory(status)) {
    throw std::system_error(std::make_error_code(std::errc::is_a_directory),
                            "cannot read " + path.string());
  }
  std::ifstream file(path, std::ios::binary);
  if (!file)
    throw std::system_error(errno, std::generic_category(), "cannot open " + path.string());
  std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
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

std::string_view Unquote(std::string_view value) {
  if (value.size() >= 2 && value.front() == value.back() &&
      (value.front() == '"' || value.front() == '\'')) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

// The first kMaxValueLength characters of `text`: the cut falls before the first byte of the
// character past the limit, so a UTF-8 sequence is never split.
std::string Limit(std::string_view text) {
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); i += text::Utf8StepAt(text, i)) {
    if (++characters > IniFile::kMaxValueLength) return std::string(text.substr(0, i));
  }
  return std::string(text);
}

}  // namespace

IniFile::IniFile(std::filesystem::path path) {
  const std::string content = text::FileTextAsUtf8(ReadWholeFile(path));
  std::string_view rest = content;
  while (!rest.empty()) {
    const std::size_t end = std::min(rest.find('\n'), rest.size());
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = TrimBlanks(line);

    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      const std::string_view name = line.substr(1, line.find(']') - 1);  // to the end without ]
      sections_.push_back({std::string(TrimBlanks(name)), {}});
      continue;
    }
    const std::size_t equals = line.find('=');
    if (sections_.empty() || equals == std::string_view::npos) continue;
    sections_.back().entries.push_back({std::string(TrimBlanks(line.substr(0, equals))),
                                        std::string(Unquote(TrimBlanks(line.substr(equals + 1))))});
  }
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view default_value) const {
  const auto found_section =
      std::find_if(sections_.begin(), sections_.end(),
                   [section](const Section& s) { return SameName(s.name, section); });
  if (found_section != sections_.end()) {
    const auto& entries = found_section->entries;
    const auto found_key = std::find_if(entries.begin(), entries.end(),
                                        [key](const Entry& e) { return SameName(e.key, key); });
    if (found_key != entries.end()) return Limit(found_key->value);
  }
  while (!default_value.empty() && IsBlank(default_value.back())) default_value.remove_suffix(1);
  return Limit(default_value);
}

}  // namespace quendrel::platform
