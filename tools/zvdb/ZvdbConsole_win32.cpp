// ZvdbConsole_win32: the console on Windows. Standard input is a terminal
// only when it is a real console (GetConsoleMode succeeds): the NUL device
// and pipes are not, although the C runtime's _isatty says yes for NUL. The
// prompt is written to the console itself as wide text and the password
// read key by key without echo, as UTF-16 keys made UTF-8 (Enter ends it,
// Backspace takes a key back, Ctrl+C, Ctrl+Z or Escape cancel).
#include <conio.h>
#include <windows.h>

#include <cwchar>
#include <string>

#include "tools/zvdb/ZvdbInternal.h"

namespace velmorak::zvdb {

bool StdinIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

namespace {

// The console gets no line-end translation: "\n" is written as "\r\n".
void WriteConsoleText(const std::string& Utf8) {
  std::string text;
  for (const char c : Utf8) text += c == '\n' ? std::string("\r\n") : std::string(1, c);
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (n <= 0) return;
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  _cputws(wide.c_str());
}

}  // namespace

bool ReadHiddenLine(const std::string& Prompt, std::string& Line) {
  WriteConsoleText(Prompt);
  std::wstring typed;
  for (;;) {
    const wint_t c = _getwch();
    if (c == L'\r' || c == L'\n') break;
    if (c == 3 || c == 26 || c == 27 || c == WEOF) {
      _cputws(L"\r\n");
      SecureZero(typed.data(), typed.size() * sizeof(wchar_t));
      return false;
    }
    if (c == 0 || c == 0xE0) {  // a function or arrow key: its second code follows
      _getwch();
      continue;
    }
    if (c == L'\b') {
      if (!typed.empty()) typed.pop_back();
      continue;
    }
    typed += static_cast<wchar_t>(c);
  }
  _cputws(L"\r\n");
  Line = WideToUtf8(typed);
  SecureZero(typed.data(), typed.size() * sizeof(wchar_t));
  return true;
}

}  // namespace velmorak::zvdb
