/*
 * Reads and writes one column of a Query's current row, which the query holds as text or as null,
 * and converts the value by the field's kind on every access. Readers fetch the text through
 * query_->Value and parse it; a null gives 0 or empty text. Writers turn the value into the
 * server's text form and pass it to Set or SetNull, which store it through the query. A field
 * whose column_ is npos is bound to no result: it reads as null and every write throws Error. Text
 * that cannot be read as the kind asked for raises ValueError.
 */
#include "db/field.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "db/error.h"
#include "db/query.h"
#include "text/utf8.h"

namespace quendrel::db {
namespace {

// Only spaces and tabs count as blanks, so other whitespace makes a number unreadable.
std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool ParseInteger(std::string_view text, std::int64_t& value) {
  text = TrimBlanks(text);
  // from_chars takes '-' but not '+', so '+' is removed here: " +42 " gives 42, while "42x" and
  // values beyond the int64 range fail.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

bool ParseFloat(std::string_view text, double& value) {
  text = TrimBlanks(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars reads "inf" and "nan"; isfinite rejects them.
  return !text.empty() && error == std::errc() && end == text.data() + text.size() &&
         std::isfinite(value);
}

// The shortest text that reads back as the same double.
std::string FormatFloat(double value) {
  char text[64];
  // Without a format, to_chars writes the shortest text that reads back the same: 0.1 gives "0.1".
  auto [end, error] = std::to_chars(text, text + sizeof text, value);
  return std::string(text, end);
}

// Cuts UTF-8 text to `width` characters, never inside a sequence. A byte that starts no
// valid sequence counts as one character.
std::string_view CutToWidth(std::string_view text, unsigned int width) {
  std::size_t pos = 0;
  for (unsigned int count = 0; count < width && pos < text.size(); ++count) {
    pos += text::Utf8StepAt(text, pos);
  }
  return text.substr(0, pos);
}

bool IsIntegerKind(FieldKind kind) {
  return kind == FieldKind::kSmallInt || kind == FieldKind::kInteger ||
         kind == FieldKind::kLargeInt;
}

bool IsDateKind(FieldKind kind) {
  return kind == FieldKind::kDate || kind == FieldKind::kTime || kind == FieldKind::kDateTime;
}

}  // namespace

void Field::Invalid(std::string_view what) const {
  throw ValueError("'" + AsString() + "' is not a valid " + std::string(what));
}

bool Field::IsNull() const {
  // An unbound field counts as null.
  return column_ == std::string::npos || !query_->Value(column_).has_value();
}

std::string Field::AsString() const {
  if (column_ == std::string::npos) return std::string();
  const auto value = query_->Value(column_);
  return value ? std::string(*value) : std::string();
}

bool Field::SameValueAs(const Field& other) const {
  const auto value = [](const Field& field) {
    return field.column_ == std::string::npos ? std::nullopt : field.query_->Value(field.column_);
  };
  // Compares the raw texts: null equals only null, null differs from empty text, and "1" differs
  // from "1.0".
  return value(*this) == value(other);
}

std::int64_t Field::AsLargeInt() const {
  if (IsNull()) return 0;
  const std::string_view text = *query_->Value(column_);
  // A float column rounds to the nearest integer in the current rounding mode, which by default
  // sends ties to even: 2.5 gives 2. A date column gives its whole day count.
  if (kind_ == FieldKind::kFloat) return static_cast<std::int64_t>(std::nearbyint(AsFloat()));
  if (IsDateKind(kind_)) return static_cast<std::int64_t>(std::trunc(AsDateTime()));
  std::int64_t value = 0;
  if (!ParseInteger(text, value)) Invalid("integer value");
  return value;
}

std::int32_t Field::AsInteger() const {
  const std::int64_t value = AsLargeInt();
  if (value < std::numeric_limits<std::int32_t>::min() ||
      value > std::numeric_limits<std::int32_t>::max()) {
    // A value outside the 32-bit range raises ValueError instead of wrapping.
    Invalid("integer value");
  }
  return static_cast<std::int32_t>(value);
}

double Field::AsFloat() const {
  if (IsNull()) return 0;
  if (IsDateKind(kind_)) return AsDateTime();
  double value = 0;
  if (!ParseFloat(*query_->Value(column_), value)) Invalid("floating point value");
  return value;
}

DateTime Field::AsDateTime() const {
  if (IsNull()) return 0;
  const std::string_view text = *query_->Value(column_);
  // A number column is read as a day count: 7.5 is noon on day 7 after the epoch.
  if (IsIntegerKind(kind_) || kind_ == FieldKind::kFloat) return AsFloat();
  try {
    return ParseSqlDateTime(text);
  } catch (const Error&) {
    // Replaces the parser's message with one quoting the field's own text.
    Invalid("date and time");
  }
}

void Field::Set(std::string value) {
  // Error, not ValueError, because an unbound field is no fault of the row's data.
  if (column_ == std::string::npos) throw Error("Field '" + name_ + "' is not bound to a result");
  query_->SetValue(column_, std::move(value));
}

void Field::SetNull() {
  if (column_ == std::string::npos) throw Error("Field '" + name_ + "' is not bound to a result");
  query_->SetNullValue(column_);
}

void Field::SetString(std::string_view value) {
  if (kind_ == FieldKind::kText) {
    // A width of 0 keeps the whole text.
    Set(std::string(width_ > 0 ? CutToWidth(value, width_) : value));
    return;
  }
  if (kind_ == FieldKind::kBlob) {
    Set(std::string(value));
    return;
  }
  // Empty text clears a number or date field.
  if (TrimBlanks(value).empty()) {
    SetNull();
    return;
  }
  if (IsIntegerKind(kind_)) {
    std::int64_t number = 0;
    if (!ParseInteger(value, number)) {
      throw ValueError("'" + std::string(value) + "' is not a valid integer value");
    }
    // Stored in normalised form: " +007 " becomes "7".
    Set(std::to_string(number));
  } else if (kind_ == FieldKind::kFloat) {
    double number = 0;
    if (!ParseFloat(value, number)) {
      throw ValueError("'" + std::string(value) + "' is not a valid floating point value");
    }
    SetFloat(number);
  } else {
    try {
      // Parsed, then formatted for the field's kind: "1899-12-31 06:00:00" given to a date column
      // stores "1899-12-31". The catch also covers the ValueError that ParseSqlDateTime throws,
      // and reports the text as given.
      SetDateTime(ParseSqlDateTime(TrimBlanks(value)));
    } catch (const Error&) {
      throw ValueError("'" + std::string(value) + "' is not a valid date and time");
    }
  }
}

void Field::SetInteger(std::int64_t value) {
  if (IsDateKind(kind_)) {
    // An integer given to a date kind is a day count: 2 stores "1900-01-01" in a date column.
    SetDateTime(static_cast<DateTime>(value));
  } else if (kind_ == FieldKind::kText) {
    // Goes through SetString so that the width cut applies.
    SetString(std::to_string(value));
  } else {
    Set(std::to_string(value));
  }
}

void Field::SetFloat(double value) {
  if (IsIntegerKind(kind_)) {
    // Rounded as AsLargeInt reads a float: -1.5 stores "-2".
    Set(std::to_string(static_cast<std::int64_t>(std::nearbyint(value))));
  } else if (IsDateKind(kind_)) {
    SetDateTime(value);
  } else {
    Set(FormatFloat(value));
  }
}

void Field::SetDateTime(DateTime value) {
  switch (kind_) {
    case FieldKind::kDate:
      Set(FormatSqlDate(value));
      break;
    case FieldKind::kTime:
      Set(FormatSqlTime(value));
      break;
    case FieldKind::kDateTime:
    case FieldKind::kText:
    case FieldKind::kBlob:
      Set(FormatSqlDateTime(value));
      break;
    default:
      // Integer and float kinds store the day count as a number; an integer column rounds it, so
      // 1.75 stores "2".
      SetFloat(value);
  }
}

void Field::Assign(const Field& source) {
  if (source.IsNull()) {
    SetNull();
  } else if (kind_ == FieldKind::kBlob || kind_ == FieldKind::kText) {
    // Copied once, from where the source holds it: blobs can be large.
    SetString(*source.query_->Value(source.column_));
  } else if (IsIntegerKind(kind_)) {
    // The source is read as the target's kind, so a date source gives an integer column its whole
    // day count.
    SetInteger(source.AsLargeInt());
  } else if (kind_ == FieldKind::kFloat) {
    SetFloat(source.AsFloat());
  } else {
    SetDateTime(source.AsDateTime());
  }
}

}  // namespace quendrel::db
