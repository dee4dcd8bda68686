#include "sync/batches.h"

#include <algorithm>
#include <exception>
#include <map>
#include <optional>
#include <set>

#include "db/batch.h"
#include "sync/statements.h"

namespace quendrel::sync {
namespace {

// The first row of the target holding each key; a NULL in a key column holds none.
std::map<Key, std::uint64_t> RowsByKey(db::Query& target, const std::vector<std::string>& columns) {
  std::vector<const db::Field*> fields;
  for (const std::string& column : columns) fields.push_back(&target.FieldByName(column));
  std::map<Key, std::uint64_t> rows;
  for (std::uint64_t row = 0; row < target.RecordCount(); ++row) {
    target.MoveTo(row);
    Key key;
    for (const db::Field* field : fields) {
      if (field->IsNull()) break;
      key.push_back(field->AsLargeInt());
    }
    if (key.size() == fields.size()) rows.emplace(std::move(key), row);
  }
  return rows;
}

bool Waits(const std::exception_ptr& failure,
           const std::function<bool(const std::exception&)>& refused) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& error) {
    return refused(error);
  } catch (...) {
    return false;
  }
}

// The keys of the batch that starts on the source's row. The source ends past them.
struct BatchKeys {
  std::uint64_t first = 0;
  std::vector<Key> keys;
  std::exception_ptr failure;  // of the key of the row after them, which ends the batch
};

BatchKeys NextKeys(const BatchSend& send, std::size_t rows_per_batch) {
  db::Query& source = send.source;
  BatchKeys batch{.first = source.RecNo(), .keys = {}, .failure = nullptr};
  std::set<Key> seen;  // a search of the list for every row would grow with its square
  while (!source.Eof() && batch.keys.size() < rows_per_batch) {
    try {
      Key key = send.key();
      if (!seen.insert(key).second) break;
      batch.keys.push_back(std::move(key));
    } catch (...) {
      batch.failure = std::current_exception();
      break;
    }
    source.Next();
  }
  // The store rows those keys edit: on their way, taken when the batch is worked on.
  if (!batch.keys.empty()) {
    send.target.Close();
    send.target.SetSQL(send.read(batch.keys));
    send.target.OpenAhead();
  }
  return batch;
}

// Moves the source past `row`: onto the next row, or to its end.
void MovePast(db::Query& source, std::uint64_t row) {
  source.MoveTo(row);
  source.Next();
}

// Runs the batch's shared after-work; the source stays where it stood, its end included.
void AfterBatch(const BatchSend& send) {
  if (!send.after_batch) return;
  db::Query& source = send.source;
  const bool at_end = source.Eof();
  const std::uint64_t row = source.RecNo();
  send.after_batch();
  if (at_end && source.RecordCount() > 0) {
    MovePast(source, source.RecordCount() - 1);
  } else if (!at_end) {
    source.MoveTo(row);
  }
}

}  // namespace

std::string FirstColumnMatches(const std::vector<Key>& keys) {
  std::vector<std::int64_t> first_columns;
  for (const Key& key : keys) first_columns.push_back(key[0]);
  return MatchesAny(first_columns);
}

std::uint64_t SendInBatches(const BatchSend& send, std::size_t rows_per_batch) {
  db::Query& source = send.source;
  db::Query& target = send.target;
  rows_per_batch = std::max<std::size_t>(rows_per_batch, 1);
  db::Batch batch(target.connection());
  const auto time_is_up = [&] { return send.time_is_up && send.time_is_up(); };
  // The next batch, when its store read left before the last batch's shared after-work.
  std::optional<BatchKeys> ahead;
  while (ahead || !source.Eof()) {
    if (!ahead && time_is_up()) return source.RecordCount() - source.RecNo();
    BatchKeys batch_keys = ahead ? std::move(*ahead) : NextKeys(send, rows_per_batch);
    ahead.reset();
    const std::uint64_t first = batch_keys.first;
    const std::vector<Key>& keys = batch_keys.keys;
    // The first error of the batch and the row it belongs to: the rows before that row
    // are still sent and finished, then it leaves with the source on that row.
    std::exception_ptr failure = batch_keys.failure;
    std::uint64_t failed_row = first + keys.size();
    const auto fail_at = [&](std::uint64_t row, std::exception_ptr error) {
      failure = std::move(error);
      failed_row = row;
    };

    // Which rows were worked on, and which of them wrote; the writes in order.
    enum class Fate { kWrites, kNothingToWrite, kPassedOver };
    std::vector<Fate> fates;
    std::vector<std::uint64_t> row_of_write;
    std::map<Key, std::uint64_t> store_rows;
    if (!keys.empty()) {
      try {
        target.Open();
        store_rows = RowsByKey(target, send.key_columns);
        if (send.target_opened) send.target_opened();
      } catch (...) {
        source.MoveTo(first);
        throw;
      }
    }
    for (std::size_t i = 0; i < keys.size(); ++i) {
      const std::uint64_t row = first + i;
      source.MoveTo(row);
      if (send.each_row) send.each_row();
      try {
        const auto store_row = store_rows.find(keys[i]);
        if (store_row == store_rows.end() && !send.insert_missing) {
          fates.push_back(Fate::kPassedOver);
          continue;
        }
        if (store_row != store_rows.end()) {
          target.MoveTo(store_row->second);
          target.Edit();
        } else {
          target.Append();
        }
        send.fill();
        const std::size_t writes = batch.size();
        target.Post(batch);
        const bool writes_row = batch.size() > writes;
        fates.push_back(writes_row ? Fate::kWrites : Fate::kNothingToWrite);
        if (writes_row) row_of_write.push_back(row);
      } catch (...) {
        target.Cancel();
        fail_at(row, std::current_exception());
        break;
      }
    }

    db::Batch::Outcome outcome = batch.Send();
    std::uint64_t done_end = first + fates.size();
    if (outcome.error) {
      // Nothing after the failed write is sent; the query no longer shows the store.
      batch.Clear();
      done_end = row_of_write[outcome.done];
      fail_at(done_end, std::make_exception_ptr(*outcome.error));
      target.Close();
    }
    for (std::uint64_t row = first; row < done_end; ++row) {
      if (fates[row - first] == Fate::kPassedOver) continue;
      source.MoveTo(row);
      send.after();
    }
    if (failure) {
      AfterBatch(send);
      source.MoveTo(failed_row);
      if (!send.refused || !Waits(failure, send.refused)) std::rethrow_exception(failure);
      // The row waits; the batch after it goes again, from the row after it.
      target.Close();
      MovePast(source, failed_row);
      continue;
    }
    if (!fates.empty()) MovePast(source, first + fates.size() - 1);
    // The next batch's store read travels while this batch's shared after-work runs. Row
    // by row keeps the order of its statements instead.
    if (send.after_batch && rows_per_batch > 1 && !source.Eof() && !time_is_up()) {
      ahead = NextKeys(send, rows_per_batch);
    }
    AfterBatch(send);
  }
  return 0;
}

}  // namespace quendrel::sync
