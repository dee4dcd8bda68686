// Small steps shared by the stages that receive rows from the store.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "db/query.h"

namespace quendrel::sync {

// The text as an integer when it is one whole: an optional minus sign and decimal digits,
// nothing else. None for empty text, blanks, letters or a value out of range.
std::optional<std::int64_t> ParseInteger(std::string_view text);

// Marks the current store row as received: sincronizado "S" and ultima_atualizacao the
// current local date and time, posted at once.
void MarkReceived(db::Query& store);

}  // namespace quendrel::sync
