// The one place that decides the fate of each store row a receive stage goes through:
// received and marked, or waiting, as read, because the ERP refused its data, the store
// refused its mark, or its stage says why. Row by row and in batches alike.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "db/query.h"
#include "sync/receive_helpers.h"
#include "sync/waiting_rows.h"

namespace quendrel {
class TcadQuendrel;
}

namespace quendrel::sync {

class ReceivedRows {
 public:
  // The stage begins going through the rows of `kind` that `store` read.
  ReceivedRows(TcadQuendrel& service, db::Query& store, std::string_view kind);
  ReceivedRows(const ReceivedRows&) = delete;
  ReceivedRows& operator=(const ReceivedRows&) = delete;

  // The subject of the store query's current row, its codigo being `codigo`.
  Subject SubjectOf(std::int64_t codigo) const { return {kind_, codigo}; }
  // Whether the current row is to be tried now (WaitingRows::DueForTry); when it is, it is
  // remembered as read, for a refusal of its mark later.
  bool DueForTry(const Subject& row);
  // Receives the current row through `receive`, which answers why the row waits, if it
  // does. A refusal of the row's own data cancels the edit of `editing` and lets the row
  // wait; any other failure is thrown and ends the stage.
  void Receive(const Subject& row, const std::function<std::optional<Reason>()>& receive,
               db::Query& editing);
  ReceivedMarks& marks() { return marks_; }
  // Sends the marks still pending; the rows not reported waiting wait no longer.
  void Finish();

 private:
  void Waits(const Subject& row, const Reason& reason);

  TcadQuendrel& service_;
  db::Query& store_;
  std::string kind_;
  std::map<std::int64_t, std::string> as_read_;  // each row tried, as read (RowText)
  ReceivedMarks marks_;
};

}  // namespace quendrel::sync
