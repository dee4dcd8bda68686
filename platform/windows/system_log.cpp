// The application event log. Each entry is message QUENDREL_EVENT_TEXT of the executable's
// message table, the text alone, with the entry's text as its one insertion string.
#include "platform/system_log.h"

#include <windows.h>

#include <memory>

#include "messages.h"
#include "platform/windows/text.h"

namespace quendrel::platform::detail {
namespace {

struct EventSourceCloser {
  void operator()(HANDLE source) const { DeregisterEventSource(source); }
};
using EventSource = std::unique_ptr<std::remove_pointer_t<HANDLE>, EventSourceCloser>;

}  // namespace

void WriteSystemLogEntry(std::string_view source, std::string_view message) {
  const EventSource log(RegisterEventSourceW(nullptr, Widen(source).c_str()));
  if (!log) return;
  const std::wstring text = Widen(message);
  const wchar_t* strings[] = {text.c_str()};
  ReportEventW(log.get(), EVENTLOG_ERROR_TYPE, 0, QUENDREL_EVENT_TEXT, nullptr, 1, 0, strings,
               nullptr);
}

}  // namespace quendrel::platform::detail
