#include "sync/receive_helpers.h"

#include <charconv>

#include "db/refusal.h"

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
  const std::int64_t codigo = store_.FieldByName("codigo").AsLargeInt();
  const std::size_t before = batch_.size();
  store_.PostIfStillAsRead(batch_);
  if (batch_.size() > before) codigos_.push_back(codigo);
  if (batch_.size() >= rows_per_batch_) Send();
}

void ReceivedMarks::Send() {
  while (!batch_.empty()) {
    db::Batch::Outcome outcome = batch_.Send();
    codigos_.erase(codigos_.begin(), codigos_.begin() + static_cast<std::ptrdiff_t>(outcome.done));
    if (!outcome.error) break;
    const std::int64_t codigo = codigos_.front();
    codigos_.pop_front();
    if (!refused_ || !db::RefusesRowData(*outcome.error)) {
      batch_.Clear();
      codigos_.clear();
      throw *outcome.error;
    }
    refused_(codigo, *outcome.error);
  }
}

}  // namespace quendrel::sync
