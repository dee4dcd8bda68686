/*
 * Keeps the service's counters and times behind one mutex and renders them as Prometheus text.
 * Stages report through Read, Moved, ErrorRow, Refused, Carried and Resent. CycleStarted clears
 * the per-cycle reads and moves, and CycleEnded folds them into the waiting counts, so a cycle's
 * reports belong between those two calls. TextLocked builds the exposition one family at a time,
 * and WriteFile replaces the file with it while the lock is still held.
 */
#include "sync/metricas.h"

#include <algorithm>
#include <cstdio>

#include "platform/atomic_file.h"

namespace quendrel::sync {
namespace {

// Indexed by the CycleOutcome value, so the order must follow the enum's: kOk, kErrors, kSkipped,
// matching the three entries of cycles_.
constexpr const char* kOutcomeLabels[] = {"ok", "errors", "skipped"};

// Every per-stage array is indexed by the stage's underlying value, so each Stage must convert to
// a number below kStageCount.
std::size_t Index(Stage stage) { return static_cast<std::size_t>(stage); }

// Fixed point with three decimals, which is millisecond resolution for seconds: 2.5 becomes
// "2.500" and 0 becomes "0.000".
std::string Number(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.3f", value);
  return text;
}

// Seconds since the system clock's epoch, with the fraction kept. A default-constructed time point
// gives 0, which is what the help texts promise before the first cycle.
double Seconds(std::chrono::system_clock::time_point time) {
  return std::chrono::duration<double>(time.time_since_epoch()).count();
}

// Family writes the HELP and TYPE lines and remembers the name, so each Sample belongs to the last
// Family called before it. Label values go in as given.
class Exposition {
 public:
  void Family(const char* name, const char* type, const char* help) {
    name_ = name;
    text_ += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type + "\n";
  }
  void Sample(const std::string& value) { text_ += name_ + " " + value + "\n"; }
  void Sample(std::string_view label, std::string_view label_value, const std::string& value) {
    text_ +=
        name_ + "{" + std::string(label) + "=\"" + std::string(label_value) + "\"} " + value + "\n";
  }
  // Moves the text out and leaves the builder's own text unspecified, so it is called once, after
  // the last sample.
  std::string Take() { return std::move(text_); }

 private:
  std::string name_;
  std::string text_;
};

}  // namespace

// Replaces rather than adds: a second Read of the same stage in one cycle keeps only its own
// count. Setting the optional marks the stage as reached in this cycle.
void Metrics::Read(Stage stage, std::uint64_t rows) {
  const std::lock_guard lock(mutex_);
  read_in_cycle_[Index(stage)] = rows;
}

// Raises both the lifetime total behind the sent or received family and the cycle's own count,
// which CycleEnded uses for the waiting rows.
void Metrics::Moved(Stage stage) {
  const std::lock_guard lock(mutex_);
  ++moved_[Index(stage)];
  ++moved_in_cycle_[Index(stage)];
}

void Metrics::ErrorRow(Stage stage) {
  const std::lock_guard lock(mutex_);
  ++error_rows_[Index(stage)];
}

void Metrics::CycleStarted() {
  const std::lock_guard lock(mutex_);
  cycle_start_ = WallClock::now();
  // The wall clock gives the reported timestamps. The steady clock times the duration, so a change
  // of the system time cannot distort it.
  cycle_start_steady_ = std::chrono::steady_clock::now();
  // Emptying the reads lets CycleEnded tell a stage not reached this cycle from one that read 0.
  // Lifetime totals stay.
  read_in_cycle_.fill(std::nullopt);
  moved_in_cycle_.fill(0);
}

void Metrics::CycleEnded(CycleOutcome outcome) {
  const std::lock_guard lock(mutex_);
  cycle_end_ = WallClock::now();
  cycle_duration_seconds_ =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - cycle_start_steady_).count();
  last_cycle_skipped_ = outcome == CycleOutcome::kSkipped;
  if (outcome == CycleOutcome::kOk) last_success_ = cycle_end_;
  ++cycles_[static_cast<std::size_t>(outcome)];
  // What a stage read minus what it moved is what still waits; a stage that this cycle
  // did not reach keeps the count of the last cycle that did.
  for (std::size_t i = 0; i < kStageCount; ++i) {
    if (const auto read = read_in_cycle_[i]) {
      // Clamped at 0 instead of letting the unsigned subtraction wrap. A read of 120 with 100
      // moved leaves 20 waiting; a read of 5 with 7 moved leaves 0.
      waiting_[i] = *read > moved_in_cycle_[i] ? *read - moved_in_cycle_[i] : 0;
    }
  }
}

// Refused, Carried and Resent overwrite the stage's gauge with the latest count; nothing
// accumulates.
void Metrics::Refused(Stage stage, std::uint64_t rows) {
  const std::lock_guard lock(mutex_);
  refused_[static_cast<std::size_t>(stage)] = rows;
}

void Metrics::Carried(Stage stage, std::uint64_t rows) {
  const std::lock_guard lock(mutex_);
  carried_[static_cast<std::size_t>(stage)] = rows;
}

void Metrics::Resent(Stage stage, std::uint64_t rows) {
  const std::lock_guard lock(mutex_);
  resent_[static_cast<std::size_t>(stage)] = rows;
}

// Nothing sets up_ back to true, so every rendering after a stop reads 0.
void Metrics::Stopped() {
  const std::lock_guard lock(mutex_);
  up_ = false;
}

std::string Metrics::Text() const {
  const std::lock_guard lock(mutex_);
  return TextLocked();
}

std::optional<std::string> Metrics::WriteFile(const std::filesystem::path& path) {
  // Under the lock, so that a stop's file cannot be overtaken by an older cycle's.
  const std::lock_guard lock(mutex_);
  try {
    // Mode 0644: readable by every user, writable only by the owner.
    platform::WriteFileAtomically(path, TextLocked(), 0644);
    last_write_error_.clear();
    return std::nullopt;
  } catch (const std::exception& e) {
    // The same reason twice in a row returns nothing, so a file that fails every cycle for one
    // cause is reported once. A new reason is stored and returned. A success clears the stored
    // reason, so the same failure after a success is reported again.
    if (last_write_error_ == e.what()) return std::nullopt;
    last_write_error_ = e.what();
    return last_write_error_;
  }
}

std::string Metrics::TextLocked() const {
  Exposition out;
  out.Family("quendrel_up", "gauge", "1 while the service runs, 0 once it has stopped.");
  out.Sample(up_ ? "1" : "0");
  out.Family("quendrel_last_cycle_start_timestamp_seconds", "gauge",
             "Unix time at which the last cycle started; 0 before the first.");
  out.Sample(Number(Seconds(cycle_start_)));
  out.Family("quendrel_last_cycle_end_timestamp_seconds", "gauge",
             "Unix time at which the last cycle ended; 0 before the first.");
  out.Sample(Number(Seconds(cycle_end_)));
  out.Family("quendrel_last_cycle_duration_seconds", "gauge", "How long the last cycle took.");
  out.Sample(Number(cycle_duration_seconds_));
  out.Family("quendrel_last_success_timestamp_seconds", "gauge",
             "Unix time at which the last cycle that ran and wrote no error row ended; 0 before "
             "the first.");
  out.Sample(Number(Seconds(last_success_)));
  out.Family("quendrel_last_cycle_skipped", "gauge",
             "1 when the last cycle was skipped because another instance holds the ERP "
             "database's lock.");
  out.Sample(last_cycle_skipped_ ? "1" : "0");
  out.Family("quendrel_cycles_total", "counter",
             "Cycles since the service started, by outcome: ok, errors (wrote an error row or "
             "failed), skipped (another instance holds the lock).");
  for (std::size_t i = 0; i < cycles_.size(); ++i) {
    out.Sample("outcome", kOutcomeLabels[i], std::to_string(cycles_[i]));
  }
  const std::pair<Direction, const char*> directions[] = {
      {Direction::kSent, "quendrel_rows_sent_total"},
      {Direction::kReceived, "quendrel_rows_received_total"}};
  for (const auto& [direction, name] : directions) {
    out.Family(name, "counter",
               direction == Direction::kSent
                   ? "Rows written to the store and flagged as sent since the service started, "
                     "by stage."
                   : "Store rows written to the ERP and flagged as received since the service "
                     "started, by stage.");
    for (std::size_t i = 0; i < kStageCount; ++i) {
      // Each stage's count appears under only one family, the one of its direction.
      if (kStages[i].direction == direction) {
        out.Sample("stage", kStages[i].metric_label, std::to_string(moved_[i]));
      }
    }
  }
  out.Family("quendrel_error_rows_total", "counter",
             "Error rows written to log_monitor since the service started, by stage.");
  for (std::size_t i = 0; i < kStageCount; ++i) {
    out.Sample("stage", kStages[i].metric_label, std::to_string(error_rows_[i]));
  }
  out.Family("quendrel_rows_waiting", "gauge",
             "Rows still waiting to travel, by stage, as the last cycle that reached the stage "
             "left them; NaN before that.");
  for (std::size_t i = 0; i < kStageCount; ++i) {
    // A stage without a pending-count query gets no waiting sample. A stage with one that no cycle
    // has reached yet reads NaN.
    if (kStages[i].pending[0].sql.empty()) continue;
    out.Sample("stage", kStages[i].metric_label,
               waiting_[i] ? std::to_string(*waiting_[i]) : "NaN");
  }
  out.Family("quendrel_rows_refused", "gauge",
             "Rows waiting because the other database refused their own data, by stage: they "
             "travel once corrected (quendrel /STATUS lists them).");
  for (std::size_t i = 0; i < kStageCount; ++i) {
    // Stages with no waiting kind are left out of this family, just as the next loop leaves out
    // stages that are not catalogue stages.
    if (kStages[i].waiting.kind.empty()) continue;
    out.Sample("stage", kStages[i].metric_label, std::to_string(refused_[i]));
  }
  out.Family("quendrel_rows_carried", "gauge",
             "Rows the last cycle that reached the stage left for the next one because the "
             "catalogue's time (TEMPOLIMITE_CATALOGO) was up, by stage: they go first then.");
  for (std::size_t i = 0; i < kStageCount; ++i) {
    if (!kStages[i].catalogue) continue;
    out.Sample("stage", kStages[i].metric_label, std::to_string(carried_[i]));
  }
  out.Family("quendrel_rows_resent_every_cycle", "gauge",
             "Rows whose flag the service never clears, by stage: the ERP's price rows flagged "
             "N, which make their products travel in every cycle (README, \"Price rows sent in "
             "every cycle\"); NaN before the stage ran.");
  for (std::size_t i = 0; i < kStageCount; ++i) {
    // The stage's first pending count flagged resent_every_cycle decides whether the stage has
    // this gauge at all. Its value comes from resent_ and reads NaN until Resent is called for the
    // stage.
    const auto resent = std::find_if(kStages[i].pending.begin(), kStages[i].pending.end(),
                                     [](const PendingCount& c) { return c.resent_every_cycle; });
    if (resent == kStages[i].pending.end()) continue;
    out.Sample("stage", kStages[i].metric_label, resent_[i] ? std::to_string(*resent_[i]) : "NaN");
  }
  return out.Take();
}

}  // namespace quendrel::sync
