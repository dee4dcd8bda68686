// What the service tells a monitoring system: counters and times of its cycles, rendered in
// the text format that node_exporter's textfile collector reads.
//
// The cycle's stages call Read and Moved from the main thread; the stop handler may render
// and write from the control thread while a cycle runs. Every member is safe to call from
// any thread.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "sync/stages.h"

namespace quendrel::sync {

enum class CycleOutcome { kOk, kErrors, kSkipped };

class Metrics {
 public:
  // A stage opened its query of pending rows and found `rows` of them.
  void Read(Stage stage, std::uint64_t rows);
  // One row reached the other database and was flagged as sent.
  void Moved(Stage stage);
  // Rows of the stage that wait because their data was refused, as the cycle ends.
  void Refused(Stage stage, std::uint64_t rows);
  // Rows of the stage left for the next cycle because the catalogue's time was up.
  void Carried(Stage stage, std::uint64_t rows);
  // Rows that make the stage's rows travel again in every cycle, as the stage ends.
  void Resent(Stage stage, std::uint64_t rows);
  // The stage wrote an error row.
  void ErrorRow(Stage stage);

  void CycleStarted();
  void CycleEnded(CycleOutcome outcome);
  // The service stopped: quendrel_up reads 0 from now on.
  void Stopped();

  // The metrics in the Prometheus text exposition format.
  std::string Text() const;
  // Writes Text() to `path`, replacing the file in one step. When that fails, returns why,
  // but only when the reason differs from the last failure's, so that a file that cannot be
  // written is reported once; nothing on success.
  std::optional<std::string> WriteFile(const std::filesystem::path& path);

 private:
  std::string TextLocked() const;

  using WallClock = std::chrono::system_clock;
  mutable std::mutex mutex_;
  bool up_ = true;
  WallClock::time_point cycle_start_{}, cycle_end_{}, last_success_{};
  std::chrono::steady_clock::time_point cycle_start_steady_{};
  double cycle_duration_seconds_ = 0;
  bool last_cycle_skipped_ = false;
  std::array<std::uint64_t, 3> cycles_{};  // by CycleOutcome
  std::array<std::uint64_t, kStageCount> moved_{};
  std::array<std::uint64_t, kStageCount> error_rows_{};
  // Rows waiting as the last cycle that reached the stage left them; none before that.
  std::array<std::optional<std::uint64_t>, kStageCount> waiting_{};
  std::array<std::uint64_t, kStageCount> refused_{};
  std::array<std::uint64_t, kStageCount> carried_{};
  std::array<std::optional<std::uint64_t>, kStageCount> resent_{};
  // This cycle's reads and moves, turned into waiting_ at its end.
  std::array<std::optional<std::uint64_t>, kStageCount> read_in_cycle_{};
  std::array<std::uint64_t, kStageCount> moved_in_cycle_{};
  std::string last_write_error_;
};

}  // namespace quendrel::sync
