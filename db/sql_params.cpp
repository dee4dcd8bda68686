#include "db/sql_params.h"

#include <algorithm>
#include <cctype>

#include "db/error.h"
#include "db/names.h"

namespace quendrel::db {
namespace {

bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

// Offset one past the end of a quoted run that opens at `begin`. A backslash escapes
// the next character inside quotes (not inside backtick names); a doubled quote
// stands for itself.
std::size_t SkipQuoted(std::string_view text, std::size_t begin) {
  const char quote = text[begin];
  std::size_t pos = begin + 1;
  while (pos < text.size()) {
    const char c = text[pos];
    if (c == '\\' && quote != '`') {
      pos += 2;
    } else if (c == quote) {
      if (pos + 1 < text.size() && text[pos + 1] == quote) {
        pos += 2;
      } else {
        return pos + 1;
      }
    } else {
      ++pos;
    }
  }
  return text.size();
}

// The characters that can open a quoted run, a comment or a marker; the scan passes over
// every other one without further tests.
bool MayStartToken(char c) {
  switch (c) {
    case '\'':
    case '"':
    case '`':
    case '#':
    case '-':
    case '/':
    case ':':
      return true;
    default:
      return false;
  }
}

std::size_t SkipToLineEnd(std::string_view text, std::size_t pos) {
  const std::size_t end = text.find('\n', pos);
  return end == std::string_view::npos ? text.size() : end + 1;
}

}  // namespace

void Param::AppendLiteral(std::string& out, const AppendQuoted& append_quoted) const {
  std::visit(
      [&](const auto& value) {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          out += "NULL";
        } else if constexpr (std::is_same_v<T, std::int64_t>) {
          out += std::to_string(value);
        } else if constexpr (std::is_same_v<T, std::string>) {
          append_quoted(out, value);
        } else {
          append_quoted(
              out, value.with_time ? FormatSqlDateTime(value.value) : FormatSqlDate(value.value));
        }
      },
      value_);
}

std::size_t Param::LiteralSizeHint() const {
  const std::string* text = std::get_if<std::string>(&value_);
  // Quotes, and room for a few escapes.
  return text ? text->size() + text->size() / 8 + 8 : 24;
}

SqlText::SqlText(std::string text) : text_(std::move(text)) {
  const std::string_view sql = text_;
  // No colon, no marker: most statements are built whole and never need the scan.
  if (sql.find(':') == std::string_view::npos) return;
  std::size_t pos = 0;
  while (pos < sql.size()) {
    const char c = sql[pos];
    if (!MayStartToken(c)) {
      ++pos;
      continue;
    }
    const char next = pos + 1 < sql.size() ? sql[pos + 1] : '\0';
    if (c == '\'' || c == '"' || c == '`') {
      pos = SkipQuoted(sql, pos);
    } else if (c == '#' || (c == '-' && next == '-' &&
                            (pos + 2 >= sql.size() ||
                             std::isspace(static_cast<unsigned char>(sql[pos + 2]))))) {
      pos = SkipToLineEnd(sql, pos);
    } else if (c == '/' && next == '*') {
      const std::size_t end = sql.find("*/", pos + 2);
      pos = end == std::string_view::npos ? sql.size() : end + 2;
    } else if (c == ':' && next == ':') {
      pos += 2;
    } else if (c == ':' && IsNameChar(next)) {
      std::size_t end = pos + 1;
      while (end < sql.size() && IsNameChar(sql[end])) ++end;
      const std::string_view name = sql.substr(pos + 1, end - pos - 1);
      auto found = std::find_if(params_.begin(), params_.end(),
                                [&](const Param& p) { return EqualsIgnoreCase(p.Name(), name); });
      if (found == params_.end()) {
        params_.emplace_back(std::string(name));
        found = params_.end() - 1;
      }
      markers_.push_back({pos, end, static_cast<std::size_t>(found - params_.begin())});
      pos = end;
    } else {
      ++pos;
    }
  }
}

Param* SqlText::Find(std::string_view name) {
  for (Param& param : params_) {
    if (EqualsIgnoreCase(param.Name(), name)) return &param;
  }
  return nullptr;
}

std::string SqlText::Render(const AppendQuoted& append_quoted) const {
  if (markers_.empty()) return text_;
  // Room for every literal once, so that a large value (a photo) is escaped straight into
  // its place, with no copy of the statement as it grows.
  std::size_t size = text_.size();
  for (const Marker& marker : markers_) size += params_[marker.param].LiteralSizeHint();
  std::string sql;
  sql.reserve(size);
  std::size_t copied = 0;
  for (const Marker& marker : markers_) {
    sql.append(text_, copied, marker.begin - copied);
    params_[marker.param].AppendLiteral(sql, append_quoted);
    copied = marker.end;
  }
  sql.append(text_, copied, std::string::npos);
  return sql;
}

}  // namespace quendrel::db
