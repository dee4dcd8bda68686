// The rows that wait because their own data was refused, or because the store user of an
// order was: what the service knows of them in this run, and their event log rows.
//
// One row of log_monitor per waiting row, "AGUARDANDO <subject>[ (erro <n>)]. <reason>",
// for example "AGUARDANDO usuario 50 (erro 1406). Recusado: Data too long for column 'cpf'
// at row 1". The subject names the table and the store codigo, the number the server's
// error; /STATUS reads these rows back.
//
// A row is known by its subject and its reason's error number (its text when there is no
// number): a message that names a value that changes in every try (a duplicate key naming
// the ERP order just created) is the same reason.
//
// Not thread-safe: the cycle's thread alone uses it.
#pragma once

#include <chrono>
#include <compare>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace quendrel::sync {

// The kinds of waiting row, one per stage that lets rows wait.
inline constexpr std::string_view kUsuario = "usuario";                  // store user
inline constexpr std::string_view kPedido = "pedido";                    // store order
inline constexpr std::string_view kStatusDePedido = "STATUS DE pedido";  // status of an order

struct Subject {
  std::string kind;
  std::int64_t codigo = 0;

  std::string Text() const { return kind + " " + std::to_string(codigo); }
  auto operator<=>(const Subject&) const = default;
};

// Why a row waits: the server's error number (0 for none) and the text for people.
struct Reason {
  unsigned int error = 0;
  std::string text;

  bool SameAs(const Reason& other) const {
    return error != 0 ? error == other.error : text == other.text;
  }
};

// The event log text of a waiting row, and the subject and reason read back from one.
std::string WaitingLogText(const Subject& subject, const Reason& reason);
struct WaitingLogRow {
  Subject subject;
  Reason reason;
};
std::optional<WaitingLogRow> ParseWaitingLogText(std::string_view text);

class WaitingRows {
 public:
  using Clock = std::chrono::steady_clock;
  // A row refused again for the same reason gets its log row again after this long, and a
  // row whose store row did not change is tried again after this long.
  static constexpr std::chrono::seconds kRepeatAfter{3600};

  explicit WaitingRows(std::function<Clock::time_point()> now = Clock::now);

  // A stage starts going through its rows of `kind`.
  void BeginStage(std::string_view kind);
  // Whether a row is to be tried now, `row` being its source row as read now (any text that
  // changes when the row does): a row that does not wait in this run always is; one that
  // waits is when its row changed since its last try or an hour has passed. A row not due
  // keeps waiting, untouched.
  bool DueForTry(const Subject& subject, const std::string& row);
  // The row was tried with its source row as `row`, and waits for `reason`. Answers whether
  // its log row is due: the first time in this run, when the reason or the row changed, or
  // an hour after its last row.
  bool Wait(const Subject& subject, const Reason& reason, const std::string& row = {});
  // The stage went through all its rows of `kind`: those it did not report waiting
  // travelled (or are gone) and wait no longer.
  void EndStage(std::string_view kind);

  // What an earlier run logged for a row `age` ago, so that a restarted service does not
  // log it again within the hour. The row does not count as waiting until Wait says so,
  // and so is tried again.
  void Remember(const Subject& subject, const Reason& reason, std::chrono::seconds age);

  bool Waits(const Subject& subject) const;
  std::size_t Count() const;
  std::size_t Count(std::string_view kind) const;

  void SetClock(std::function<Clock::time_point()> now) { now_ = std::move(now); }

 private:
  struct Entry {
    Reason reason;
    Clock::time_point logged;
    Clock::time_point tried{};
    std::string row;       // the source row at its last try
    bool waiting = false;  // reported by Wait in this run
    bool seen = false;     // reported by Wait, or not due, since its stage began
  };
  std::function<Clock::time_point()> now_;
  std::map<Subject, Entry> entries_;
};

}  // namespace quendrel::sync
