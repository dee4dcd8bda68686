// SQL text with :name parameter markers. A colon inside a quoted literal, a backtick
// name or a comment is not a marker, and neither is "::" nor a colon not followed by a
// name character.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "db/datetime.h"

namespace quendrel::db {

// Appends `value` to `out` as a quoted SQL text literal.
using AppendQuoted = std::function<void(std::string& out, std::string_view value)>;

class Param {
 public:
  explicit Param(std::string name) : name_(std::move(name)) {}
  const std::string& Name() const { return name_; }

  void SetInteger(std::int64_t value) { value_ = value; }
  void SetString(std::string value) { value_ = std::move(value); }
  void SetDate(DateTime value) { value_ = DateValue{value, false}; }
  void SetDateTime(DateTime value) { value_ = DateValue{value, true}; }
  void Clear() { value_ = std::monostate{}; }
  bool IsNull() const { return std::holds_alternative<std::monostate>(value_); }

  // Appends the value as an SQL literal; NULL when unset.
  void AppendLiteral(std::string& out, const AppendQuoted& append_quoted) const;
  // About the size of that literal, for the room a statement reserves.
  std::size_t LiteralSizeHint() const;

 private:
  struct DateValue {
    DateTime value;
    bool with_time;
  };
  std::string name_;
  std::variant<std::monostate, std::int64_t, std::string, DateValue> value_;
};

class SqlText {
 public:
  SqlText() = default;
  explicit SqlText(std::string text);

  const std::string& text() const { return text_; }
  std::vector<Param>& params() { return params_; }
  Param* Find(std::string_view name);  // any letter case
  // The text with every marker replaced by its parameter's literal.
  std::string Render(const AppendQuoted& append_quoted) const;

  struct Marker {
    std::size_t begin;  // offset of the ':'
    std::size_t end;    // one past the name
    std::size_t param;  // index into params()
  };
  const std::vector<Marker>& markers() const { return markers_; }

 private:
  std::string text_;
  std::vector<Param> params_;
  std::vector<Marker> markers_;
};

}  // namespace quendrel::db
