/*
 * Tests the platform system log. WriteSystemLog must print "source: message" and a newline on
 * standard error only while echo is switched on. On Windows, the message table built into the
 * program must give back an entry's text unchanged. Echo is a process-wide setting, so the first
 * test switches it off again before it returns.
 */
#include "platform/system_log.h"

#include <gtest/gtest.h>

#include <string>

#ifdef _WIN32
#include <windows.h>

#include <filesystem>

#include "messages.h"
#endif

namespace quendrel::platform {
namespace {

TEST(SystemLogTest, EchoesOnStderrOnlyWhenAsked) {
  struct Case {
    bool echo;
    const char* source;
    const char* message;
    const char* printed;
  };
  // The second case carries "%s" to show that the message is printed as it stands, never read as a
  // format string, and the third shows nothing at all reaches stderr with echo off.
  const Case cases[] = {
      {true, "quendrel", "test entry", "quendrel: test entry\n"},
      {true, "cadQuendrel", "test entry, 100%s", "cadQuendrel: test entry, 100%s\n"},
      {false, "quendrel", "test entry not echoed", ""},
  };
  for (const Case& c : cases) {
    SetSystemLogEcho(c.echo);
    testing::internal::CaptureStderr();
    WriteSystemLog(c.source, c.message);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.printed) << c.message;
  }
  // Leaves echo off so that no later test in the same process prints log entries on stderr.
  SetSystemLogEcho(false);
}

#ifdef _WIN32
// Event Viewer formats an entry from the message file registered for its source, the
// executable: its message must give the entry's text alone, as it stands.
TEST(SystemLogTest, TheExecutablesMessageTableGivesTheTextAlone) {
  // The path of this test program; quendrel.exe is looked for in the same directory.
  wchar_t own_path[MAX_PATH];
  ASSERT_GT(GetModuleFileNameW(nullptr, own_path, MAX_PATH), 0U);
  const std::filesystem::path executable =
      std::filesystem::path(own_path).parent_path() / L"quendrel.exe";
  // As a data file, only the module's resources are mapped and none of its code runs, which is all
  // FormatMessageW needs to read the message table.
  const HMODULE module = LoadLibraryExW(executable.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(module, nullptr) << executable.string();
  // One text holds "%" and "%1" and the other a CRLF and non-ASCII letters: each must come back as
  // it stands, so the insertion is not parsed again as a format.
  for (const std::wstring text :
       {L"Erro na consulta SQL. ERRO: 100% (%1)", L"A\u00e7\u00e3o\r\nsegunda linha"}) {
    // With FORMAT_MESSAGE_ARGUMENT_ARRAY the last argument is read as an array of DWORD_PTR
    // values, so the cast to va_list* only satisfies the signature.
    DWORD_PTR insertions[] = {reinterpret_cast<DWORD_PTR>(text.c_str())};
    wchar_t* formatted = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_ALLOCATE_BUFFER |
                           FORMAT_MESSAGE_ARGUMENT_ARRAY,
                       module, QUENDREL_EVENT_TEXT, 0, reinterpret_cast<wchar_t*>(&formatted), 0,
                       reinterpret_cast<va_list*>(insertions));
    ASSERT_GT(length, 0U) << "no message " << QUENDREL_EVENT_TEXT << " in the executable";
    // The returned length leaves out the terminating null, so the wstring holds exactly the
    // formatted characters.
    EXPECT_EQ(std::wstring(formatted, length), text);
    LocalFree(formatted);
  }
  FreeLibrary(module);
}
#endif

}  // namespace
}  // namespace quendrel::platform
