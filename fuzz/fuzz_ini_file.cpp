// The INI reader over any file content. The content is written to a private temporary
// file, since the reader reads files. Every lookup answers without throwing, no value is
// longer than the reader's limit, and a file of well-formed UTF-8 gives well-formed values.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/fuzz_check.h"
#include "platform/ini_file.h"

namespace {

std::size_t Characters(std::string_view text) {
  std::size_t count = 0;
  for (char c : text) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  }
  return count;
}

const std::filesystem::path& TemporaryFile() {
  static const std::filesystem::path path =
      std::filesystem::temp_directory_path() /
      ("quendrel-fuzz-ini-" + std::to_string(getpid()) + ".ini");
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quendrel;
  const std::string_view input = fuzz::AsText(data, size);
  {
    std::ofstream file(TemporaryFile(), std::ios::binary | std::ios::trunc);
    file.write(input.data(), static_cast<std::streamsize>(input.size()));
  }
  const platform::IniFile ini(TemporaryFile());
  const bool utf8 = fuzz::IsValidUtf8(input);
  // The keys of the service, then names taken from the input itself.
  std::string names[] = {"HOST",
                         "SENHA",
                         "TEMPOFORCADEVENDA",
                         "",
                         std::string(input.substr(0, 8)),
                         std::string(input.substr(input.size() / 2))};
  const std::string sections[] = {"VELMORA", "velmora", "", std::string(input.substr(0, 4))};
  for (const std::string& section : sections) {
    for (const std::string& key : names) {
      const std::string value = ini.ReadString(section, key, "default value  ");
      fuzz::Require(Characters(value) <= platform::IniFile::kMaxValueLength,
                    "ReadString keeps to the length limit");
      if (utf8) fuzz::Require(fuzz::IsValidUtf8(value), "ReadString never splits a character");
    }
  }
  const std::string fallback = ini.ReadString("no such section \x01", "k", "x  ");
  fuzz::Require(fallback == "x", "a missing section gives the default without trailing blanks");
  return 0;
}
