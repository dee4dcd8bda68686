/*
 * Runs SQL text on a Connection and presents its MySQL result as a navigable, editable set of
 * rows. Open fetches the result, records each column's shape in columns_ and binds Field objects
 * to the columns: declared fields by name, otherwise one field per column. A later open with the
 * same shape reuses all of that. Navigation keeps a cursor over the fetched rows plus rows
 * appended by posting, and StoredValue lays posted values over what was read. Edit or Append
 * starts a change list, SetValue and SetNullValue fill it, and Post turns it into an INSERT or
 * UPDATE built from a cached write plan, run at once or handed to a Batch.
 */
#include "db/query.h"

#include <mysql.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

#include "db/batch.h"
#include "db/names.h"
#include "db/sha256.h"

namespace quendrel::db {
namespace {

// Character set number treated as binary: an unlisted column type with it reads as a blob, and
// WidthInCharacters counts it as one byte per character without a lookup.
constexpr unsigned int kBinaryCharset = 63;

// Maps the protocol's column type to a FieldKind. Any type not listed is text, or a blob when its
// character set is the binary one, so a string column in that set reads as bytes.
FieldKind KindOf(const MYSQL_FIELD& field) {
  switch (field.type) {
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_SHORT:
      return FieldKind::kSmallInt;
    case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_YEAR:
      return FieldKind::kInteger;
    case MYSQL_TYPE_LONGLONG:
      return FieldKind::kLargeInt;
    case MYSQL_TYPE_FLOAT:
    case MYSQL_TYPE_DOUBLE:
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL:
      return FieldKind::kFloat;
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_NEWDATE:
      return FieldKind::kDate;
    case MYSQL_TYPE_TIME:
      return FieldKind::kTime;
    case MYSQL_TYPE_DATETIME:
    case MYSQL_TYPE_TIMESTAMP:
      return FieldKind::kDateTime;
    // The text protocol sends a BIT value as its bytes, not as a number.
    case MYSQL_TYPE_BIT:
    case MYSQL_TYPE_GEOMETRY:
      return FieldKind::kBlob;
    default:
      return field.charsetnr == kBinaryCharset ? FieldKind::kBlob : FieldKind::kText;
  }
}

// Types whose values may be large: PlanWrite never locates a row by such a column, and
// AppendHoldsAsRead compares it through a SHA-256 digest instead of the whole value.
bool IsLongData(const MYSQL_FIELD& field) {
  switch (field.type) {
    case MYSQL_TYPE_TINY_BLOB:
    case MYSQL_TYPE_MEDIUM_BLOB:
    case MYSQL_TYPE_LONG_BLOB:
    case MYSQL_TYPE_BLOB:
    case MYSQL_TYPE_GEOMETRY:
    case MYSQL_TYPE_JSON:
      return true;
    default:
      return false;
  }
}

// The column's byte length divided by its character set's widest character; e.g. a length of 200
// in a set with char_maxlen 4 gives a width of 50.
unsigned int WidthInCharacters(const MYSQL_FIELD& field) {
  // The library finds a character set by a linear search, for every column of every
  // open; the answers are kept (per thread: queries of different connections may open on
  // different threads). 0 marks a number not looked up yet.
  thread_local std::array<unsigned char, 1024> known{};
  const unsigned int number = field.charsetnr;
  // Numbers of 1024 or more fall outside the table and are looked up on every call.
  unsigned int bytes_per_char = number < known.size() ? known[number] : 0;
  if (bytes_per_char == 0) {
    // An unknown number, or the binary set, counts as one byte per character.
    bytes_per_char = 1;
    if (number != kBinaryCharset) {
      if (const MARIADB_CHARSET_INFO* charset = mariadb_get_charset_by_nr(number)) {
        // At least 1, so the division below never divides by zero.
        bytes_per_char = std::max(1U, charset->char_maxlen);
      }
    }
    if (number < known.size()) known[number] = static_cast<unsigned char>(bytes_per_char);
  }
  return static_cast<unsigned int>(field.length / bytes_per_char);
}

// Kinds a declared field may bind to: BindFields requires the field's family to equal the column's
// family.
enum class Family { kInteger, kFloat, kText, kDateTime };

// E.g. a declared kLargeInt field binds to an INT column (both are kInteger). Text and blob kinds
// share kText, so a text field binds to a blob column.
Family FamilyOf(FieldKind kind) {
  switch (kind) {
    case FieldKind::kSmallInt:
    case FieldKind::kInteger:
    case FieldKind::kLargeInt:
      return Family::kInteger;
    case FieldKind::kFloat:
      return Family::kFloat;
    case FieldKind::kDate:
    case FieldKind::kTime:
    case FieldKind::kDateTime:
      return Family::kDateTime;
    case FieldKind::kText:
    case FieldKind::kBlob:
      break;
  }
  return Family::kText;
}

// Names used in the type-mismatch message of BindFields; kText shows as "String".
const char* KindName(FieldKind kind) {
  switch (kind) {
    case FieldKind::kSmallInt:
      return "SmallInt";
    case FieldKind::kInteger:
      return "Integer";
    case FieldKind::kLargeInt:
      return "LargeInt";
    case FieldKind::kFloat:
      return "Float";
    case FieldKind::kText:
      return "String";
    case FieldKind::kDate:
      return "Date";
    case FieldKind::kTime:
      return "Time";
    case FieldKind::kDateTime:
      return "DateTime";
    case FieldKind::kBlob:
      return "Blob";
  }
  return "?";
}

}  // namespace

// Registered with its connection for its whole lifetime; the destructor closes, then detaches.
Query::Query(Connection& connection) : connection_(&connection) { connection_->Attach(this); }

Query::~Query() {
  Close();
  connection_->Detach(this);
}

// Moving to another connection closes the query and drops everything derived from the old
// connection's results; declared fields stay. The new connection is attached before the old one is
// detached.
void Query::SetConnection(Connection& connection) {
  if (&connection == connection_) return;
  Close();
  // Its write plan came from the other connection's table shapes.
  columns_.clear();
  result_fields_.clear();
  field_index_.reset();
  write_plan_.reset();
  connection.Attach(this);
  connection_->Detach(this);
  connection_ = &connection;
}

// Two parsed texts are kept, current and previous. E.g. with A current, setting B swaps A into
// previous and parses B; setting A again swaps A back, already parsed, with no new parse.
void Query::SetSQL(std::string_view sql) {
  Close();
  // A statement run once per row keeps its markers when set again, also with another text
  // set between (a row's insert, then its update): only the values go.
  if (sql != sql_.text()) {
    std::swap(sql_, previous_sql_);
    if (sql != sql_.text()) sql_ = SqlText(std::string(sql));
  }
  // Each call clears every parameter's value, even when the text is unchanged.
  for (Param& param : sql_.params()) param.Clear();
}

// There is no null-returning form here: an unknown name throws.
Param& Query::ParamByName(std::string_view name) {
  if (Param* param = sql_.Find(name)) return *param;
  throw Error("Parameter '" + std::string(name) + "' not found");
}

// Declared fields are owned by the query. Once any exist, they replace the per-column result
// fields for binding and name lookup, and they are bound at the next Open.
Field& Query::Declare(std::string name, FieldKind kind, unsigned int width, bool required) {
  declared_.push_back(
      std::unique_ptr<Field>(new Field(*this, std::move(name), kind, width, required)));
  // The name index may cover another list or fewer fields, so it is rebuilt on the next lookup.
  field_index_.reset();
  return *declared_.back();
}

// Without markers, the stored text is returned without copying. Otherwise the parameters are
// rendered into the caller's string, quoted by the connection, and the returned view points into
// that string, so it must outlive the view.
std::string_view Query::StatementText(std::string& rendered) {
  if (sql_.markers().empty()) return sql_.text();
  rendered = sql_.Render(
      [this](std::string& out, std::string_view text) { connection_->AppendQuoted(out, text); });
  return rendered;
}

// Sends the statement before it is needed and keeps the ticket for Open. Nothing is sent while the
// query is open or while a ticket waits. Parameter values are those in effect at this call.
void Query::OpenAhead() {
  if (Active() || ahead_ticket_) return;
  std::string rendered;
  ahead_ticket_ = connection_->SendAhead(StatementText(rendered));
}

void Query::Open() {
  if (Active()) return;
  connection_->Connect();
  // The ticket is taken and cleared either way. If its result no longer waits, the statement is
  // sent again, rendered with the parameters as they are now.
  const std::optional<std::uint64_t> ticket = std::exchange(ahead_ticket_, std::nullopt);
  std::string rendered;
  ResultPtr result = ticket && connection_->ResultAheadWaits(*ticket)
                         ? connection_->TakeResult()
                         : connection_->Select(StatementText(rendered));
  // A statement without a result set cannot be opened; ExecSQL runs such statements.
  if (!result) throw Error("The statement returned no result set: " + SQL());
  const unsigned int count = mysql_num_fields(result.get());
  const MYSQL_FIELD* fields = mysql_fetch_fields(result.get());
  // Same shape: columns_, the result fields, the bound positions and the write plan all stay.
  if (!SameShape(fields, count)) {
    // Another shape: its columns, fields and write plan are worked out anew.
    result_fields_.clear();
    bound_columns_.clear();
    field_index_.reset();
    write_plan_.reset();
    columns_.clear();
    columns_.reserve(count);
    for (unsigned int i = 0; i < count; ++i) {
      const MYSQL_FIELD& f = fields[i];
      // quoted_name is left empty; QuotedName fills it on first use.
      columns_.push_back(
          {std::string(f.name, f.name_length), std::string(f.org_name, f.org_name_length),
           std::string(), std::string(f.org_table, f.org_table_length),
           std::string(f.db, f.db_length), KindOf(f), WidthInCharacters(f), IsLongData(f)});
    }
  }
  // The result is kept before binding, so a failed bind's Close releases it and leaves the query
  // inactive.
  result_ = std::move(result);
  try {
    BindFields();
  } catch (...) {
    Close();
    throw;
  }
  // Indexes from result_rows_ upward address rows appended by posting (see LoadRow).
  result_rows_ = mysql_num_rows(result_.get());
  state_ = QueryState::kBrowse;
  row_index_ = 0;
  fetched_ = false;
  // Saved offsets belong to the previous result.
  row_offsets_.clear();
  eof_ = result_rows_ == 0;
  // The first row is loaded at once; an empty result opens at end of file.
  if (!eof_) LoadRow();
}

// Compares every attribute that Open stores per column, so an equal shape means the stored columns
// need no rebuilding.
bool Query::SameShape(const st_mysql_field* fields, unsigned int count) const {
  if (columns_.size() != count) return false;
  for (unsigned int i = 0; i < count; ++i) {
    const MYSQL_FIELD& f = fields[i];
    const Column& c = columns_[i];
    if (c.name != std::string_view(f.name, f.name_length) ||
        c.org_name != std::string_view(f.org_name, f.org_name_length) ||
        c.org_table != std::string_view(f.org_table, f.org_table_length) ||
        c.database != std::string_view(f.db, f.db_length) || c.kind != KindOf(f) ||
        c.width != WidthInCharacters(f) || c.long_data != IsLongData(f)) {
      return false;
    }
  }
  return true;
}

// Fills fields_ in binding order. Without declared fields, each column gets a Field that is
// created once and reused while the shape stays (Open clears result_fields_ on a new shape). Text
// fields get the column's width, all others 0, and none is required.
void Query::BindFields() {
  fields_.clear();
  if (declared_.empty()) {
    for (std::size_t i = 0; i < columns_.size(); ++i) {
      // Only a missing field is created, so result_fields_ never holds more than one field per
      // column.
      if (i == result_fields_.size()) {
        const Column& column = columns_[i];
        const unsigned int width = column.kind == FieldKind::kText ? column.width : 0;
        result_fields_.push_back(
            std::unique_ptr<Field>(new Field(*this, column.name, column.kind, width, false)));
      }
      result_fields_[i]->column_ = i;
      fields_.push_back(result_fields_[i].get());
    }
    return;
  }
  // Bound already when the shape and the declared fields are those of the last open.
  const bool same_columns = bound_columns_.size() == declared_.size();
  for (std::size_t k = 0; k < declared_.size(); ++k) {
    Field& field = *declared_[k];
    auto column = same_columns
                      ? columns_.begin() + static_cast<std::ptrdiff_t>(bound_columns_[k])
                      : std::find_if(columns_.begin(), columns_.end(), [&](const Column& c) {
                          return EqualsIgnoreCase(c.name, field.Name());
                        });
    // Open catches this and the mismatch below, closes the query and rethrows.
    if (column == columns_.end()) throw Error("Field '" + field.Name() + "' not found");
    // E.g. a declared kText field on an INT column throws "expecting: String actual: Integer".
    if (FamilyOf(column->kind) != FamilyOf(field.Kind())) {
      throw Error("Type mismatch for field '" + field.Name() +
                  "', expecting: " + KindName(field.Kind()) + " actual: " + KindName(column->kind));
    }
    field.column_ = static_cast<std::size_t>(column - columns_.begin());
    fields_.push_back(&field);
  }
  // Recorded only after every field is bound; a throw above leaves the old list in place.
  if (!same_columns) {
    bound_columns_.clear();
    for (const auto& field : declared_) bound_columns_.push_back(field->column_);
  }
}

// Closes any result first and returns the count from Connection::Execute.
std::uint64_t Query::ExecSQL() {
  Close();
  std::string rendered;
  return connection_->Execute(StatementText(rendered));
}

// Drops the result, any pending edit and all posted overlays; columns_, result_fields_,
// bound_columns_ and the write plan stay. Each field's column becomes npos, so the field reads as
// unbound.
void Query::Close() noexcept {
  Cancel();
  ahead_ticket_.reset();  // the connection drops the result before its next statement
  result_.reset();
  result_rows_ = 0;
  appended_rows_.clear();
  updated_rows_.clear();
  // The shape stays for the next open, which mostly reads the same columns again.
  fields_.clear();
  for (auto& field : result_fields_) field->column_ = std::string::npos;
  for (auto& field : declared_) field->column_ = std::string::npos;
  row_ = nullptr;
  lengths_ = nullptr;
  fetched_ = false;
  row_offsets_.clear();
  appended_row_ = nullptr;
  posted_to_row_ = nullptr;
  state_ = QueryState::kInactive;
  eof_ = true;
}

// 0 on a closed query, else Total(), which also bounds row navigation.
std::uint64_t Query::RecordCount() const { return Active() ? Total() : 0; }

// Points row_, lengths_ and the overlays at row_index_. Indexes past the result address appended
// rows: e.g. with 10 result rows, index 11 reads appended_rows_[1].
void Query::LoadRow() {
  appended_row_ = nullptr;
  posted_to_row_ = nullptr;
  row_ = nullptr;
  lengths_ = nullptr;
  if (row_index_ >= result_rows_) {
    appended_row_ = &appended_rows_[row_index_ - result_rows_];
    return;
  }
  // The result is read forward; only a jump elsewhere seeks.
  if (!fetched_ || row_index_ != fetched_index_) {
    // Reading the next row is a plain fetch. Any other jump seeks by a saved offset when one
    // exists, else by row number.
    if (!fetched_ || row_index_ != fetched_index_ + 1) {
      if (row_index_ < row_offsets_.size()) {
        mysql_row_seek(result_.get(), row_offsets_[row_index_]);
      } else {
        mysql_data_seek(result_.get(), row_index_);
      }
    }
    // Offsets are saved only while they stay contiguous from row 0: reading rows 0, 1 and 2 saves
    // three offsets, and a later jump to row 7 seeks by number and saves none.
    if (row_index_ == row_offsets_.size()) row_offsets_.push_back(mysql_row_tell(result_.get()));
    fetched_row_ = mysql_fetch_row(result_.get());
    fetched_lengths_ = mysql_fetch_lengths(result_.get());
    fetched_index_ = row_index_;
    fetched_ = true;
  }
  // Revisiting the fetched row reuses its pointers without a new fetch.
  row_ = fetched_row_;
  lengths_ = fetched_lengths_;
  // Values posted by earlier updates of this row override the fetched ones in StoredValue.
  if (auto updated = updated_rows_.find(row_index_); updated != updated_rows_.end()) {
    posted_to_row_ = &updated->second;
  }
}

// Navigation first posts a pending edit that changes something, else cancels it; a failing post
// throws before the cursor moves.
void Query::First() {
  if (!Active()) throw Error("Cannot perform this operation on a closed dataset");
  PostIfChanged();
  row_index_ = 0;
  eof_ = Total() == 0;
  if (!eof_) LoadRow();
}

// At the last row the cursor stays put and only eof_ is set; e.g. with 3 rows, Next on row 2
// leaves row_index_ at 2.
void Query::Next() {
  if (!Active()) throw Error("Cannot perform this operation on a closed dataset");
  PostIfChanged();
  if (row_index_ + 1 < Total()) {
    ++row_index_;
    LoadRow();
  } else {
    eof_ = true;
  }
}

// The pending edit is posted before the range is checked, so an out-of-range row still posts it.
void Query::MoveTo(std::uint64_t row) {
  if (!Active()) throw Error("Cannot perform this operation on a closed dataset");
  PostIfChanged();
  if (row >= Total()) throw Error("Row " + std::to_string(row) + " is out of the result");
  row_index_ = row;
  eof_ = false;
  LoadRow();
}

namespace {

// The view points into the optional's string and stays valid only while that entry lives.
std::optional<std::string_view> ViewOf(const std::optional<std::string>& value) {
  return value ? std::optional<std::string_view>(*value) : std::nullopt;
}

}  // namespace

// While editing, a set column reads its pending value. An unset column reads NULL on insert and
// the stored value on edit.
std::optional<std::string_view> Query::Value(std::size_t column) const {
  if (state_ == QueryState::kEdit || state_ == QueryState::kInsert) {
    if (const Change& change = changes_[column]; change.set) return ViewOf(change.value);
    if (state_ == QueryState::kInsert) return std::nullopt;
  }
  return StoredValue(column);
}

// Precedence: an appended row's entries, then values posted to this row, then the fetched row. The
// views point into storage that the next LoadRow or Write may replace.
std::optional<std::string_view> Query::StoredValue(std::size_t column) const {
  if (appended_row_ != nullptr) {
    const Change& change = (*appended_row_)[column];
    return change.set ? ViewOf(change.value) : std::nullopt;
  }
  if (posted_to_row_ != nullptr) {
    for (const PostedValue& posted : *posted_to_row_) {
      if (posted.column == column) return ViewOf(posted.value);
    }
  }
  // No current row (an empty or closed result) reads as NULL.
  if (row_ == nullptr || row_[column] == nullptr) return std::nullopt;
  return std::string_view(row_[column], lengths_[column]);
}

// Quoted once per column and cached in the column; a new shape rebuilds columns_, and the cache
// with it.
const std::string& Query::QuotedName(std::size_t column) {
  Column& c = columns_[column];
  if (c.quoted_name.empty()) c.quoted_name = QuoteName(c.org_name);
  return c.quoted_name;
}

// Only a set value that differs from the stored one counts. Setting a column to what it already
// holds is no change, while NULL and empty text differ.
bool Query::ChangesColumn(std::size_t column) const {
  const Change& change = changes_[column];
  return change.set && ViewOf(change.value) != StoredValue(column);
}

bool Query::EditChangesRow() const {
  for (std::size_t i = 0; i < changes_.size(); ++i) {
    if (ChangesColumn(i)) return true;
  }
  return false;
}

void Query::CheckEditing() const {
  if (state_ != QueryState::kEdit && state_ != QueryState::kInsert) {
    throw Error("Dataset not in edit or insert mode");
  }
}

// changes_ holds one entry per column, sized by Edit or Append. modified_ is set even for an
// unchanged value; only an insert relies on it.
void Query::SetValue(std::size_t column, std::string value) {
  CheckEditing();
  changes_[column] = {.set = true, .value = std::move(value)};
  modified_ = true;
}

void Query::SetNullValue(std::size_t column) {
  CheckEditing();
  changes_[column] = {.set = true, .value = std::nullopt};
  modified_ = true;
}

Field& Query::FieldByName(std::string_view name) {
  if (Field* field = FindField(name)) return *field;
  throw Error("Field '" + std::string(name) + "' not found");
}

// Looks up declared fields if any exist, else the fields of the open result. The index is built
// lazily and reset by Declare and by a shape change.
Field* Query::FindField(std::string_view name) {
  if (declared_.empty() && !Active()) return nullptr;  // the fields of a result kept for reuse
  const auto& candidates = declared_.empty() ? result_fields_ : declared_;
  if (!field_index_) {
    field_index_.emplace();
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      // try_emplace keeps the first index of a repeated name.
      field_index_->first_of_name.try_emplace(candidates[i]->Name(), i);
    }
    // True when no two names collapse into one map entry.
    field_index_->names_distinct = field_index_->first_of_name.size() == candidates.size();
  }
  // Fields are mostly looked up in their own order (a row copied by name, a column
  // mapping), so the field after the one found last is tried first. Only while no two
  // fields share a name: else the first of them is the one found.
  if (field_index_->names_distinct && next_lookup_ < candidates.size() &&
      EqualsIgnoreCase(candidates[next_lookup_]->Name(), name)) {
    // E.g. with fields a, b and c: finding a sets next_lookup_ to 1, so b then matches without a
    // map search.
    return candidates[next_lookup_++].get();
  }
  const auto found = field_index_->first_of_name.find(name);
  if (found == field_index_->first_of_name.end()) return nullptr;
  next_lookup_ = found->second + 1;
  return candidates[found->second].get();
}

// Indexes fields in bound order (declared order, or column order); the list is empty while the
// query is closed.
Field& Query::Fields(std::size_t index) {
  if (index >= fields_.size()) {
    throw Error("List index out of bounds (" + std::to_string(index) + ")");
  }
  return *fields_[index];
}

// Already editing: nothing happens. On an empty result, Edit turns into Append.
void Query::Edit() {
  if (state_ == QueryState::kEdit || state_ == QueryState::kInsert) return;
  if (!Active()) throw Error("Cannot perform this operation on a closed dataset");
  if (Total() == 0) {
    Append();
    return;
  }
  changes_.assign(columns_.size(), Change{});
  modified_ = false;
  state_ = QueryState::kEdit;
}

// Posts or cancels a pending edit first; the new row joins the rows only when Post succeeds.
void Query::Append() {
  if (!Active()) throw Error("Cannot perform this operation on a closed dataset");
  PostIfChanged();
  changes_.assign(columns_.size(), Change{});
  modified_ = false;
  state_ = QueryState::kInsert;
}

// A closed query stays kInactive; only an editing state goes back to browsing.
void Query::Cancel() noexcept {
  if (state_ == QueryState::kEdit || state_ == QueryState::kInsert) state_ = QueryState::kBrowse;
  changes_.clear();
  modified_ = false;
}

// An insert posts when any value was set; an edit posts only when a value differs from the stored
// one.
void Query::PostIfChanged() {
  const bool changed = (state_ == QueryState::kInsert && modified_) ||
                       (state_ == QueryState::kEdit && EditChangesRow());
  if (changed) {
    Post();
  } else {
    Cancel();
  }
}

// NULL is written as the keyword, blob bytes as a _binary literal, and anything else quoted by the
// connection.
void Query::AppendLiteral(std::string& out, std::size_t column,
                          std::optional<std::string_view> value) {
  if (!value) {
    out += "NULL";
  } else if (columns_[column].kind == FieldKind::kBlob) {
    AppendBinaryLiteral(out, *value);
  } else {
    connection_->AppendQuoted(out, *value);
  }
}

// Bytes as they are: in the session's character set a byte of 0x80 or more (a BIT value,
// a binary key) would be an invalid utf8mb4 string, and the statement would fail.
void Query::AppendBinaryLiteral(std::string& out, std::string_view bytes) {
  out += "_binary";
  connection_->AppendQuoted(out, bytes);
}

// Unlike PostIfStillAsRead, any count other than one matched row throws.
void Query::Post() { Write(nullptr); }

// Compared by address: the batch's connection must be the very object this query uses.
void Query::CheckBatch(const Batch& batch) const {
  if (&batch.connection() != connection_) {
    throw Error("A batch takes the rows of queries of its own connection only");
  }
}

void Query::Post(Batch& batch) {
  CheckBatch(batch);
  Write(&batch);
}

// Returns false, leaving the row as it is, when the update matched no row because a compared
// column changed. An insert ignores the column list.
bool Query::PostIfStillAsRead(const std::vector<std::string>& columns) {
  return Write(nullptr, &columns);
}

// The update, with the as-read condition and also appended, is queued with AddConditional; its
// outcome is not known here.
void Query::PostIfStillAsRead(Batch& batch, const std::vector<std::string>& columns,
                              std::string_view also) {
  CheckBatch(batch);
  Write(&batch, &columns, also);
}

// Appends a condition that is true only while the column still holds value. <=> is NULL-safe
// equality, so the result is never NULL; a NULL value needs IS NULL.
void Query::AppendHoldsAsRead(std::string& out, std::size_t column,
                              std::optional<std::string_view> value) {
  const Column& c = columns_[column];
  const std::string& quoted_name = QuotedName(column);
  if (!value) {
    out += quoted_name;
    out += " IS NULL";
    return;
  }
  const bool text = c.kind == FieldKind::kText;
  // Text is read in the session's character set (utf8mb4): compared in it, as bytes,
  // so that a change of letter case or of trailing blanks counts as a change.
  const auto append_as_read = [&] {
    if (text) {
      out += "CONVERT(";
      out += quoted_name;
      out += " USING utf8mb4)";
    } else {
      out += quoted_name;
    }
  };
  // Long data is compared by digest, so the statement need not carry the whole value.
  if (c.long_data) {
    out += "SHA2(";
    append_as_read();
    out += ", 256) <=> '";
    out += Sha256Hex(*value);
    out += '\'';
  } else if (text || c.kind == FieldKind::kBlob) {
    out += "CAST(";
    append_as_read();
    out += " AS BINARY) <=> ";
    AppendBinaryLiteral(out, *value);
  } else {
    // Numbers and dates in the server's own text form, the one they were read in: a FLOAT
    // compared as a value with the text read would never match.
    out += "CAST(";
    out += quoted_name;
    out += " AS CHAR) <=> ";
    connection_->AppendQuoted(out, *value);
  }
}

// Joins with AND one condition per result column of table that has an origin name and, when
// columns is not empty, is named in it (ignoring ASCII case). The values used are the stored ones,
// including earlier posts.
void Query::AppendAsReadCondition(std::string& out, std::string_view table,
                                  const std::vector<std::string>& columns) {
  bool any = false;
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    const Column& column = columns_[i];
    if (column.org_table != table || column.org_name.empty()) continue;
    if (!columns.empty() &&
        std::none_of(columns.begin(), columns.end(), [&](const std::string& name) {
          return EqualsIgnoreCase(name, column.org_name);
        })) {
      continue;
    }
    if (any) out += " AND ";
    any = true;
    AppendHoldsAsRead(out, i, StoredValue(i));
  }
  // E.g. a columns list that names no column of the table, or a result with no column from it.
  if (!any) throw Error("The result holds no column of " + std::string(table) + " to compare");
}

// For callers building their own statement. It needs a current row, so it throws on a closed query
// or at end of file.
std::string Query::StillAsRead(std::string_view table, const std::vector<std::string>& columns) {
  if (!Active() || eof_) throw Error("The query stands on no row");
  std::string condition;
  condition.reserve(256);
  AppendAsReadCondition(condition, table, columns);
  return condition;
}

// Returns the connection's table info, reloaded once if a result column of this table is missing
// from it; the reloaded info is returned without a second check.
const TableInfo& Query::OwnerTable(const std::string& database, const std::string& table) {
  const TableInfo* info = &connection_->Table(database, table);
  // A column the kept shape does not know proves it stale: read it again.
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    const Column& column = columns_[i];
    if (column.org_table == table && !column.org_name.empty() &&
        info->Find(column.org_name, i) == nullptr) {
      connection_->ForgetTable(database, table);
      return connection_->Table(database, table);
    }
  }
  return *info;
}

// The first column with an origin table names the table written; columns of other tables and
// columns without an origin name are left out. A plan is reused until the connection's shapes
// version or the database changes.
const Query::WritePlan& Query::PlanWrite() {
  auto owner = std::find_if(columns_.begin(), columns_.end(),
                            [](const Column& c) { return !c.org_table.empty(); });
  if (owner == columns_.end()) throw Error("The result belongs to no table and cannot be posted");
  // A column without its database belongs to the session's, which new settings may change.
  const std::string& database =
      owner->database.empty() ? connection_->settings().database : owner->database;
  if (write_plan_ && write_plan_->shapes_version == connection_->ShapesVersion() &&
      write_plan_->database == database) {
    return *write_plan_;
  }
  const TableInfo& info = OwnerTable(database, owner->org_table);
  WritePlan plan{.shapes_version = connection_->ShapesVersion(),
                 .database = database,
                 .table = owner->org_table,
                 .target = QuoteName(database) + "." + QuoteName(owner->org_table),
                 .columns = {}};
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    const Column& column = columns_[i];
    if (column.org_table != plan.table || column.org_name.empty()) continue;
    // A column missing from the table info gets neither a default nor auto-increment.
    const TableColumn* declared = info.Find(column.org_name, i);
    plan.columns.push_back({.column = i,
                            .has_default = declared != nullptr && declared->has_default,
                            .auto_increment = declared != nullptr && declared->auto_increment,
                            .locates = false});
  }
  // An update finds its row by the primary key when the result holds all of it, else by
  // every column that is not long data, as it was read.
  const std::vector<std::string> key = info.PrimaryKey();
  const auto in_key = [&](const std::string& org_name) {
    return std::any_of(key.begin(), key.end(),
                       [&](const std::string& name) { return EqualsIgnoreCase(name, org_name); });
  };
  const bool by_key =
      !key.empty() && std::all_of(key.begin(), key.end(), [&](const std::string& name) {
        return std::any_of(plan.columns.begin(), plan.columns.end(), [&](const WriteColumn& c) {
          return EqualsIgnoreCase(columns_[c.column].org_name, name);
        });
      });
  for (WriteColumn& c : plan.columns) {
    const Column& column = columns_[c.column];
    c.locates =
        by_key ? in_key(column.org_name) : !column.long_data && column.kind != FieldKind::kBlob;
  }
  write_plan_ = std::move(plan);
  return *write_plan_;
}

// Returns false only for an unbatched as-read update that matched no row. An edit that changes no
// column sends nothing and returns true.
bool Query::Write(Batch* batch, const std::vector<std::string>* as_read, std::string_view also) {
  CheckEditing();
  if (state_ == QueryState::kEdit && !EditChangesRow()) {
    Cancel();  // nothing changed: nothing is sent
    return true;
  }
  const WritePlan& plan = PlanWrite();
  const bool insert = state_ == QueryState::kInsert;
  // columns_.size() means no generated key; InsertSql sets it to the index of a NULL
  // auto-increment column.
  std::size_t auto_increment = columns_.size();
  // An insert has no read row to compare against.
  if (insert) as_read = nullptr;
  std::string sql = insert ? InsertSql(plan, auto_increment) : UpdateSql(plan, as_read, also);
  // Empty when no written column changes, e.g. when only a column without an origin name, or one
  // of another table, was set.
  if (sql.empty()) {
    Cancel();
    return true;
  }
  if (batch != nullptr) {
    // Posted as if it took effect; a generated key stays unknown. The statement moves
    // into the batch: a photo's would otherwise be copied once more.
    if (as_read != nullptr) {
      batch->AddConditional(std::move(sql));
    } else {
      batch->Add(std::move(sql));
    }
  } else {
    const std::uint64_t matched = connection_->Execute(sql);
    if (matched == 0 && as_read != nullptr) {
      // Changed since it was read: left as it is.
      Cancel();
      return false;
    }
    // Any other count throws; the statement has already run by then.
    if (matched != 1) throw NotOneRow(matched);
    // The generated key goes into the row as posted.
    if (insert && auto_increment < columns_.size()) {
      changes_[auto_increment] = {.set = true,
                                  .value = std::to_string(connection_->LastInsertId())};
    }
  }
  // The written values become the overlay: an insert appends a row and moves the cursor to it.
  if (insert) {
    appended_rows_.push_back(std::move(changes_));
    row_index_ = Total() - 1;
    eof_ = false;
  } else if (row_index_ >= result_rows_) {
    Changes& posted = appended_rows_[row_index_ - result_rows_];
    for (std::size_t i = 0; i < changes_.size(); ++i) {
      if (changes_[i].set) posted[i] = std::move(changes_[i]);
    }
  } else {
    // A result row keeps one posted value per column, and a later post replaces it.
    PostedValues& posted = updated_rows_[row_index_];
    for (std::size_t i = 0; i < changes_.size(); ++i) {
      if (!changes_[i].set) continue;
      auto same = std::find_if(posted.begin(), posted.end(),
                               [&](const PostedValue& value) { return value.column == i; });
      if (same == posted.end()) {
        posted.push_back({.column = i, .value = std::move(changes_[i].value)});
      } else {
        same->value = std::move(changes_[i].value);
      }
    }
  }
  // changes_ was moved from; Cancel clears it, and LoadRow rereads the row with its new overlay.
  Cancel();
  LoadRow();
  return true;
}

// Lists every planned column, set or not, so an unset one is sent as NULL or DEFAULT. The reserve
// allows 9/8 of each value's size for quoting, e.g. 900 bytes for an 800-byte value.
std::string Query::InsertSql(const WritePlan& plan, std::size_t& auto_increment) {
  // The statement in one string of about its final size: a large value (a photo) is
  // copied into it once.
  std::size_t size = plan.target.size() + 32;
  for (const WriteColumn& c : plan.columns) {
    const auto value = Value(c.column);
    size += QuotedName(c.column).size() + 12 + (value ? value->size() * 9 / 8 : 0);
  }
  std::string sql;
  sql.reserve(size);
  sql += "INSERT INTO ";
  sql += plan.target;
  sql += " (";
  for (std::size_t k = 0; k < plan.columns.size(); ++k) {
    if (k > 0) sql += ", ";
    sql += QuotedName(plan.columns[k].column);
  }
  sql += ") VALUES (";
  for (std::size_t k = 0; k < plan.columns.size(); ++k) {
    const WriteColumn& c = plan.columns[k];
    const auto value = Value(c.column);
    if (k > 0) sql += ", ";
    // A NULL column takes the table's declared default.
    if (!value && c.has_default) {
      sql += "DEFAULT";
    } else {
      AppendLiteral(sql, c.column, value);
    }
    // Recorded even when DEFAULT is written, so Write can read back the generated key.
    if (!value && c.auto_increment) auto_increment = c.column;
  }
  sql += ')';
  return sql;
}

// SET lists only the columns whose value differs from the stored one. WHERE locates the row by the
// plan's locating columns and their stored values, then adds the as-read condition and also in
// parentheses. No changed column gives an empty string.
std::string Query::UpdateSql(const WritePlan& plan, const std::vector<std::string>* as_read,
                             std::string_view also) {
  // Reserved about its final size, so that it grows once or not at all: the values set,
  // and the stored values that locate the row and compare it as read (long data goes
  // through its digest).
  std::size_t size = plan.target.size() + also.size() + 32;
  for (const WriteColumn& c : plan.columns) {
    // Each name may appear in SET and in WHERE, and a stored value up to twice: once to locate the
    // row and once to compare it as read.
    size += 2 * QuotedName(c.column).size() + 64;
    if (const auto& value = changes_[c.column].value) size += value->size() * 9 / 8;
    const auto stored = StoredValue(c.column);
    if (stored && !columns_[c.column].long_data) size += stored->size() * 9 / 4;
  }
  std::string sql;
  sql.reserve(size);
  sql += "UPDATE ";
  sql += plan.target;
  sql += " SET ";
  const std::size_t no_assignments = sql.size();
  for (const WriteColumn& c : plan.columns) {
    if (!ChangesColumn(c.column)) continue;
    const auto value = ViewOf(changes_[c.column].value);
    if (sql.size() > no_assignments) sql += ", ";
    sql += QuotedName(c.column);
    sql += " = ";
    // Setting a defaulted column to NULL writes DEFAULT, not NULL.
    if (!value && c.has_default) {
      sql += "DEFAULT";
    } else {
      AppendLiteral(sql, c.column, value);
    }
  }
  if (sql.size() == no_assignments) return {};
  sql += " WHERE ";
  const std::size_t no_condition = sql.size();
  for (const WriteColumn& c : plan.columns) {
    if (!c.locates) continue;
    if (sql.size() > no_condition) sql += " AND ";
    sql += QuotedName(c.column);
    const auto value = StoredValue(c.column);
    if (value) {
      sql += " = ";
      AppendLiteral(sql, c.column, value);
    } else {
      sql += " IS NULL";
    }
  }
  // E.g. a plan whose columns are all long data or blobs, with no full primary key in the result.
  if (sql.size() == no_condition) {
    throw Error("The row to update cannot be located in " + plan.target);
  }
  if (as_read != nullptr) {
    sql += " AND ";
    AppendAsReadCondition(sql, plan.table, *as_read);
  }
  if (!also.empty()) {
    // Parenthesised so that an OR inside also cannot escape the AND.
    sql += " AND (";
    sql += also;
    sql += ')';
  }
  return sql;
}

}  // namespace quendrel::db
