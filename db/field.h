// A field of a query: one column of the query's current row.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "db/datetime.h"

namespace quendrel::db {

class Query;

// Type families. The integer kinds are one family, so are the date and time kinds.
enum class FieldKind {
  kSmallInt,
  kInteger,
  kLargeInt,
  kFloat,
  kText,
  kDate,
  kTime,
  kDateTime,
  kBlob
};

class Field {
 public:
  Field(const Field&) = delete;
  Field& operator=(const Field&) = delete;

  const std::string& Name() const { return name_; }
  FieldKind Kind() const { return kind_; }
  // Width in characters of a text field (0: unlimited).
  unsigned int Width() const { return width_; }
  bool Required() const { return required_; }

  // NULL reads as empty text, 0, or date-time 0. Text that does not hold a number
  // fails with db::Error when read as one. A field not bound to a row reads as NULL.
  bool IsNull() const;
  std::string AsString() const;
  std::int32_t AsInteger() const;
  std::int64_t AsLargeInt() const;
  double AsFloat() const;
  DateTime AsDateTime() const;
  std::string AsBytes() const { return AsString(); }
  // Whether both hold the same bytes, or both NULL: a comparison that copies no value.
  bool SameValueAs(const Field& other) const;

  // Setting starts nothing: the query must be editing or adding a row.
  // Text is cut to the field's width, never inside a UTF-8 sequence; a date field keeps
  // the date only and a time field the time of day only.
  void SetString(std::string_view value);
  void SetInteger(std::int64_t value);
  void SetFloat(double value);
  void SetDateTime(DateTime value);
  void SetNull();
  // Takes the source's value converted to this field's type; NULL stays NULL and a
  // blob is copied whole.
  void Assign(const Field& source);

 private:
  friend class Query;
  Field(Query& query, std::string name, FieldKind kind, unsigned int width, bool required)
      : query_(&query), name_(std::move(name)), kind_(kind), width_(width), required_(required) {}

  void Set(std::string value);
  [[noreturn]] void Invalid(std::string_view what) const;

  Query* query_;
  std::string name_;
  FieldKind kind_;
  unsigned int width_;
  bool required_;
  // Index of the result column this field reads; npos while the query is closed.
  std::size_t column_ = std::string::npos;
};

}  // namespace quendrel::db
