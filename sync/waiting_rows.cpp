/*
 * Builds and reads back the event-log text of waiting rows, and keeps one entry per subject in a
 * map ordered by kind and codigo. A stage brackets its pass over one kind: BeginStage clears the
 * `seen` mark, DueForTry and Wait set it again, and EndStage drops every entry of that kind left
 * unmarked. Remember seeds entries from an earlier run without marking them waiting. Time comes
 * from the injected clock.
 */
#include "sync/waiting_rows.h"

#include <algorithm>

#include "sync/receive_helpers.h"

namespace quendrel::sync {
namespace {

constexpr std::string_view kPrefix = "AGUARDANDO ";
constexpr std::string_view kSeparator = ". ";
constexpr std::string_view kErrorOpening = " (erro ";

}  // namespace

std::string WaitingLogText(const Subject& subject, const Reason& reason) {
  std::string text = std::string(kPrefix) + subject.Text();
  // The error part appears only for a nonzero error, e.g. subject usuario 50 with error 1406 gives
  // "AGUARDANDO usuario 50 (erro 1406). " followed by the reason text.
  if (reason.error != 0) text += std::string(kErrorOpening) + std::to_string(reason.error) + ")";
  return text + std::string(kSeparator) + reason.text;
}

std::optional<WaitingLogRow> ParseWaitingLogText(std::string_view text) {
  if (text.substr(0, kPrefix.size()) != kPrefix) return std::nullopt;
  text.remove_prefix(kPrefix.size());
  // The first separator ends the subject, so the reason text after it may itself contain ". ".
  const std::size_t end = text.find(kSeparator);
  if (end == std::string_view::npos) return std::nullopt;
  std::string_view subject = text.substr(0, end);
  unsigned int error = 0;
  // The error part is read only when the subject ends in ')'; a number that fails to parse or is
  // below 1 rejects the whole text.
  if (const std::size_t opening = subject.find(kErrorOpening);
      opening != std::string_view::npos && subject.back() == ')') {
    const std::string_view number = subject.substr(
        opening + kErrorOpening.size(), subject.size() - 1 - opening - kErrorOpening.size());
    const auto parsed = ParseInteger(number);
    if (!parsed || *parsed < 1) return std::nullopt;
    error = static_cast<unsigned int>(*parsed);
    subject = subject.substr(0, opening);
  }
  // The last blank splits kind from codigo, so kinds with spaces survive: "STATUS DE pedido 7"
  // yields kind "STATUS DE pedido" and codigo 7.
  const std::size_t blank = subject.rfind(' ');
  if (blank == std::string_view::npos) return std::nullopt;
  const auto codigo = ParseInteger(subject.substr(blank + 1));
  if (!codigo) return std::nullopt;
  return WaitingLogRow{{std::string(subject.substr(0, blank)), *codigo},
                       {error, std::string(text.substr(end + kSeparator.size()))}};
}

WaitingRows::WaitingRows(std::function<Clock::time_point()> now) : now_(std::move(now)) {}

void WaitingRows::BeginStage(std::string_view kind) {
  for (auto& [subject, entry] : entries_) {
    if (subject.kind == kind) entry.seen = false;
  }
}

bool WaitingRows::DueForTry(const Subject& subject, const std::string& row) {
  const auto it = entries_.find(subject);
  if (it == entries_.end() || !it->second.waiting) return true;
  Entry& entry = it->second;
  // A row not due is marked seen so that EndStage keeps it waiting.
  if (entry.row != row || now_() - entry.tried >= kRepeatAfter) return true;
  entry.seen = true;
  return false;
}

bool WaitingRows::Wait(const Subject& subject, const Reason& reason, const std::string& row) {
  const Clock::time_point now = now_();
  const auto [it, inserted] = entries_.try_emplace(subject);
  Entry& entry = it->second;
  // A row corrected on the store and refused again says its new reason at once.
  const bool row_changed = !entry.row.empty() && entry.row != row;
  entry.waiting = entry.seen = true;
  entry.tried = now;
  entry.row = row;
  // The log row is skipped only for an existing entry whose row is unchanged and whose reason
  // matches within kRepeatAfter; an entry from Remember counts as existing, which keeps a restart
  // from logging it again.
  if (!inserted && !row_changed && entry.reason.SameAs(reason) &&
      now - entry.logged < kRepeatAfter) {
    return false;
  }
  entry.reason = reason;
  entry.logged = now;
  return true;
}

void WaitingRows::EndStage(std::string_view kind) {
  std::erase_if(entries_,
                [kind](const auto& item) { return item.first.kind == kind && !item.second.seen; });
}

void WaitingRows::Remember(const Subject& subject, const Reason& reason, std::chrono::seconds age) {
  const Clock::time_point logged = now_() - age;
  const auto [it, inserted] = entries_.try_emplace(subject);
  Entry& entry = it->second;
  // A newer remembered log wins, but never over an entry already waiting in this run.
  if (inserted || (!entry.waiting && logged > entry.logged)) {
    entry.reason = reason;
    entry.logged = logged;
  }
}

bool WaitingRows::Waits(const Subject& subject) const {
  const auto it = entries_.find(subject);
  return it != entries_.end() && it->second.waiting;
}

std::size_t WaitingRows::Count() const {
  return static_cast<std::size_t>(std::count_if(
      entries_.begin(), entries_.end(), [](const auto& item) { return item.second.waiting; }));
}

std::size_t WaitingRows::Count(std::string_view kind) const {
  return static_cast<std::size_t>(std::count_if(
      entries_.begin(), entries_.end(),
      [&](const auto& item) { return item.second.waiting && item.first.kind == kind; }));
}

}  // namespace quendrel::sync
