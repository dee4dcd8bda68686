// The application event log. No message file is registered for the sources, so the event
// viewer shows each entry's text as its only insertion string.
#include "platform/system_log.h"

#include <windows.h>

#include <memory>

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
  ReportEventW(log.get(), EVENTLOG_ERROR_TYPE, 0, 0, nullptr, 1, 0, strings, nullptr);
}

}  // namespace quendrel::platform::detail
