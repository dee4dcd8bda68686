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

void ReceivedMarks::Mark() {
  store_.Edit();
  store_.FieldByName("sincronizado").SetString("S");
  store_.FieldByName("ultima_atualizacao").SetDateTime(db::Now());
  Post();
}

void ReceivedMarks::Post() {
  store_.PostIfStillAsRead(batch_);
  if (batch_.size() >= rows_per_batch_) Send();
}

void ReceivedMarks::Send() {
  db::Batch::Outcome outcome = batch_.Send();
  if (outcome.error) throw *outcome.error;
}

}  // namespace quendrel::sync
