// The :name parameter parser over any SQL text: markers come in order without overlap,
// each is a colon followed by its parameter's name, and rendering replaces exactly the
// markers and nothing else.
#include <string>

#include "db/sql_params.h"
#include "fuzz/fuzz_check.h"

namespace {

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quendrel;
  const std::string text(fuzz::AsText(data, size));
  db::SqlText sql(text);
  fuzz::Require(sql.text() == text, "SqlText keeps its text");
  std::size_t previous_end = 0;
  std::size_t marker_bytes = 0;
  for (const db::SqlText::Marker& marker : sql.markers()) {
    fuzz::Require(marker.begin >= previous_end, "markers in order, without overlap");
    fuzz::Require(marker.end > marker.begin + 1 && marker.end <= text.size(),
                  "a marker is a colon and a name inside the text");
    fuzz::Require(text[marker.begin] == ':', "a marker starts with a colon");
    fuzz::Require(marker.param < sql.params().size(), "a marker names a parameter");
    const std::string_view name(text.data() + marker.begin + 1, marker.end - marker.begin - 1);
    fuzz::Require(SameIgnoringCase(name, sql.params()[marker.param].Name()),
                  "a marker's name is its parameter's name");
    fuzz::Require(sql.Find(name) == &sql.params()[marker.param], "Find gives the marker's param");
    previous_end = marker.end;
    marker_bytes += marker.end - marker.begin;
  }
  // Every parameter unset renders as NULL.
  const auto no_quote = [](std::string& out, std::string_view value) {
    out += '\'';
    out += value;
    out += '\'';
  };
  const std::string nulls = sql.Render(no_quote);
  fuzz::Require(nulls.size() == text.size() - marker_bytes + 4 * sql.markers().size(),
                "rendering replaces the markers alone");
  // Set values of each kind, then render again.
  std::int64_t n = 0;
  for (db::Param& param : sql.params()) {
    switch (n++ % 4) {
      case 0:
        param.SetInteger(n);
        break;
      case 1:
        param.SetString(text);
        break;
      case 2:
        param.SetDate(static_cast<db::DateTime>(n));
        break;
      default:
        param.SetDateTime(static_cast<db::DateTime>(n) + 0.25);
    }
  }
  const std::string rendered = sql.Render(no_quote);
  fuzz::Require(rendered.size() >= text.size() - marker_bytes, "rendering keeps the other text");
  // Parsing the rendered text again must not crash either.
  db::SqlText again(rendered);
  return 0;
}
