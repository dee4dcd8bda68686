// A statement object bound to one connection: SQL text with :name parameters, a
// buffered result positioned on one row, fields by name, and edit, append and post of
// the current row.
//
// Lifetimes: a Query must not outlive its Connection. Fields created from a result
// (queries without declared fields) live until an Open whose result has other columns,
// or SetConnection; while the query is closed they read NULL and FieldByName finds none.
// Declared fields live as long as the Query. A field always reads the current row; after
// Next it reads the next row.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "db/connection.h"
#include "db/datetime.h"
#include "db/field.h"
#include "db/names.h"
#include "db/sql_params.h"

struct st_mysql_field;

namespace quendrel::db {

class Batch;

enum class QueryState { kInactive, kBrowse, kEdit, kInsert };

class Query {
 public:
  explicit Query(Connection& connection);
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;
  ~Query();

  // Binds the query to another connection; closes it first.
  void SetConnection(Connection& connection);
  Connection& connection() const { return *connection_; }

  // Closes the query; the new text gets new parameters from its markers, none set.
  void SetSQL(std::string_view sql);
  const std::string& SQL() const { return sql_.text(); }
  // Throws db::Error "Parameter '%s' not found" for a name that is not in the text.
  Param& ParamByName(std::string_view name);

  // Declares a typed field. On open it must find a result column of the same name
  // and type family, or the open fails. Text set into it is cut to `width` characters.
  Field& Declare(std::string name, FieldKind kind, unsigned int width = 0, bool required = false);

  // Connects first when needed, runs the SELECT, buffers the whole result and stands
  // on the first row. The result is fixed from here on.
  void Open();
  // Sends the SELECT and returns at once: the next Open takes its result instead of
  // sending it again (Connection::SendAhead), or sends it again when another statement
  // or the session's end dropped that result. Does nothing while open.
  void OpenAhead();
  // Runs a statement that returns no rows; the result is the number of rows matched.
  std::uint64_t ExecSQL();
  // Drops a row being edited or added and frees the result. Never throws.
  void Close() noexcept;
  bool Active() const { return state_ != QueryState::kInactive; }
  QueryState State() const { return state_; }

  // Both post a row being edited or added when one of its fields changed, else drop it.
  void First();
  void Next();
  // True after Next from the last row, and at once on an empty result.
  bool Eof() const { return eof_; }
  bool IsEmpty() const { return RecordCount() == 0; }
  std::uint64_t RecordCount() const;
  // The current row's number, from 0, and a move to another row (which posts or drops a
  // row being edited or added, as Next does).
  std::uint64_t RecNo() const { return row_index_; }
  void MoveTo(std::uint64_t row);

  // Any letter case. FieldByName throws db::Error "Field '%s' not found".
  Field& FieldByName(std::string_view name);
  Field* FindField(std::string_view name);
  Field& Fields(std::size_t index);
  std::size_t FieldCount() const { return fields_.size(); }

  // Starts editing the current row; on an empty result starts a new row instead.
  void Edit();
  // Starts a new row.
  void Append();
  // Writes the row being edited or added. Throws db::Error and stays in its editing
  // state when the server refuses it or the update does not match exactly one row.
  void Post();
  // The same write joins `batch` (of this query's connection) instead of being sent, and
  // the row stands posted in the result at once, a key the server generates left unknown.
  // When the batch's send fails, the result no longer shows the store: close the query.
  void Post(Batch& batch);
  // Drops the row being edited or added.
  void Cancel() noexcept;

  // For a flag set after sending a row, which must leave the row alone when it changed
  // since it was read (an edit made meanwhile travels in the next cycle).
  //
  // The condition that the current row's columns of `table` (the table the result names
  // as their origin) still hold the values as read: every such column, or only those in
  // `columns` (the table's column names, any letter case). NULL-safe; text is compared
  // byte for byte, numbers and dates in the server's text form, long data (TEXT, BLOB) through its
  // SHA-256 digest, so that a photo is not sent back. For "update t set flag = 'S'
  // where key = 1 and " + StillAsRead("t").
  std::string StillAsRead(std::string_view table, const std::vector<std::string>& columns = {});
  // Post of an edited row, located by its key and by StillAsRead(its table, `columns`)
  // over the values as read. False when no row matched: the row changed meanwhile, is
  // left alone, and the result keeps showing it as read. A new row posts as Post does.
  bool PostIfStillAsRead(const std::vector<std::string>& columns = {});
  // The same write joins `batch`, where matching no row is no failure; the result shows
  // the row as posted either way. `also`, when given, is a further condition the write
  // needs: that the rows of other tables the mark covers (an order's items) still hold
  // what was read.
  void PostIfStillAsRead(Batch& batch, const std::vector<std::string>& columns = {},
                         std::string_view also = {});

 private:
  friend class Field;
  // A value set since Edit or Append; a column left unset keeps its stored value (NULL in
  // a new row). Editing one column of a row copies no other: a photo's flag copies no photo.
  struct Change {
    bool set = false;
    std::optional<std::string> value;
  };
  using Changes = std::vector<Change>;  // one per column
  // What was posted to a row of the result: only the columns written, since a row mostly
  // takes a flag or two of its many columns and the query keeps them for every row.
  struct PostedValue {
    std::size_t column;
    std::optional<std::string> value;
  };
  using PostedValues = std::vector<PostedValue>;
  struct Column {
    std::string name;
    std::string org_name;     // empty for an expression
    std::string quoted_name;  // org_name quoted for SQL, at its first use (QuotedName)
    std::string org_table;    // empty for an expression
    std::string database;
    FieldKind kind;
    unsigned int width;  // characters, for text
    bool long_data;      // TEXT or BLOB: never used to locate a row
  };

  // The current row's value, as being edited or added.
  std::optional<std::string_view> Value(std::size_t column) const;
  // The current row's value as it stands in the result, with what was posted to it.
  std::optional<std::string_view> StoredValue(std::size_t column) const;
  // The column's name in its table, quoted for SQL: worked out when a write or an as-read
  // condition first needs it, not for every column of every open.
  const std::string& QuotedName(std::size_t column);
  // Whether the column was set since Edit or Insert to a value other than its stored one.
  bool ChangesColumn(std::size_t column) const;
  // Whether any column set since Edit differs from its stored value.
  bool EditChangesRow() const;
  void SetValue(std::size_t column, std::string value);
  void SetNullValue(std::size_t column);
  std::size_t Total() const { return result_rows_ + appended_rows_.size(); }
  void LoadRow();
  void PostIfChanged();
  // The statement to send: its text itself when it has no parameters, else the text with
  // their literals, made in `rendered`.
  std::string_view StatementText(std::string& rendered);
  // Whether the result's columns are those of the last open, as columns_ describes them.
  bool SameShape(const st_mysql_field* fields, unsigned int count) const;
  void BindFields();
  void CheckEditing() const;
  // Appends the SQL literal of `value`, which is of `column`.
  void AppendLiteral(std::string& out, std::size_t column, std::optional<std::string_view> value);
  void AppendBinaryLiteral(std::string& out, std::string_view bytes);
  // Appends the condition that `column` holds `value`, for StillAsRead.
  void AppendHoldsAsRead(std::string& out, std::size_t column,
                         std::optional<std::string_view> value);
  // Appends the condition that the columns of `table` (all, or those in `columns`) hold
  // the current row's stored values.
  void AppendAsReadCondition(std::string& out, std::string_view table,
                             const std::vector<std::string>& columns);
  // Writes the row being edited or added; `as_read` (when given) makes an update
  // conditional on those columns as read. False when that update matched no row.
  bool Write(Batch* batch, const std::vector<std::string>* as_read = nullptr,
             std::string_view also = {});
  void CheckBatch(const Batch& batch) const;

  // How the result's rows are written to the table they belong to.
  struct WriteColumn {
    std::size_t column;  // in the result
    bool has_default;    // a NULL written takes the table's default
    bool auto_increment;
    bool locates;  // part of the condition that finds the row to update
  };
  struct WritePlan {
    std::uint64_t shapes_version;  // of the connection's kept shapes it was worked out from
    std::string database;
    std::string table;
    std::string target;  // quoted database.table
    std::vector<WriteColumn> columns;
  };
  // Worked out at the first post of a result's shape, and again when the connection drops
  // the shapes it came from: a post of every row would otherwise look every column up
  // again, and so would every open of a statement run once per row.
  const WritePlan& PlanWrite();
  // The shape of the table the result's rows belong to.
  const TableInfo& OwnerTable(const std::string& database, const std::string& table);
  // Empty when an edited row changed no column of the table.
  std::string InsertSql(const WritePlan& plan, std::size_t& auto_increment);
  std::string UpdateSql(const WritePlan& plan, const std::vector<std::string>* as_read,
                        std::string_view also);

  Connection* connection_;
  SqlText sql_;
  SqlText previous_sql_;  // the text set before, parsed
  std::vector<std::unique_ptr<Field>> declared_;
  // The column of each declared field, as bound at the last open. Another shape clears
  // it; opening the same statement again reuses it.
  std::vector<std::size_t> bound_columns_;
  // The columns of the last result and, without declared fields, a field for each. They
  // outlive a Close: the next open mostly reads the same columns again (a statement run
  // once per row) and reuses them, quoted names and write plan included.
  std::vector<std::unique_ptr<Field>> result_fields_;
  std::vector<Field*> fields_;  // while open
  std::vector<Column> columns_;
  // For FindField, built at the first lookup of a shape: the first field (declared, else
  // of the result) of each name, and whether no two fields share a name. And the field
  // tried first at the next lookup.
  struct FieldIndex {
    std::unordered_map<std::string_view, std::size_t, FoldedNameHash, FoldedNameEqual>
        first_of_name;
    bool names_distinct = true;
  };
  std::optional<FieldIndex> field_index_;
  std::size_t next_lookup_ = 0;
  ResultPtr result_;
  std::optional<WritePlan> write_plan_;
  std::uint64_t result_rows_ = 0;
  // Rows inserted and what was posted to result rows through this query since it was
  // opened, so that the result shows what was posted.
  std::deque<Changes> appended_rows_;
  std::unordered_map<std::uint64_t, PostedValues> updated_rows_;
  std::uint64_t row_index_ = 0;
  // The result's cursor: the row last fetched from it.
  bool fetched_ = false;
  // OpenAhead sent the statement: Open takes its result while it still waits.
  std::optional<std::uint64_t> ahead_ticket_;
  std::uint64_t fetched_index_ = 0;
  // Where each row read so far starts in the result, so that a move back to it costs no
  // walk from the first row (the library keeps the result as a list).
  std::vector<st_mysql_rows*> row_offsets_;
  char** fetched_row_ = nullptr;
  unsigned long* fetched_lengths_ = nullptr;
  // The current row: a fetched row and what was posted to it, or an appended row.
  char** row_ = nullptr;
  unsigned long* lengths_ = nullptr;
  const Changes* appended_row_ = nullptr;        // when the current row is one appended
  const PostedValues* posted_to_row_ = nullptr;  // when a result row that took posts
  Changes changes_;                              // of the row being edited or added
  QueryState state_ = QueryState::kInactive;
  bool modified_ = false;
  bool eof_ = true;
};

}  // namespace quendrel::db
