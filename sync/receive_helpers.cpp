#include "sync/receive_helpers.h"

#include <charconv>

namespace quendrel::sync {

std::optional<std::int64_t> ParseInteger(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || stop != end) return std::nullopt;
  return value;
}

void MarkReceived(db::Query& store) {
  store.Edit();
  store.FieldByName("sincronizado").SetString("S");
  store.FieldByName("ultima_atualizacao").SetDateTime(db::Now());
  store.Post();
}

}  // namespace quendrel::sync
