// ZvdbInternal: what the files of the zvdb tool share — the parsed command
// line, the connection that holds a file's cursors for the length of a
// command (or of a shell), the text boundary between the console's UTF-8
// and the ANSI bytes the engine stores, the terminal, and the commands.
//
// Text on the command line, in the shell and on the output is UTF-8; what
// the engine holds and reports is ANSI (the system code page, CP1252 on
// Linux). ToAnsi refuses a character the code page lacks, naming what it
// was for, instead of storing a '?' in its place.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/classes/FormatSettings.h"
#include "platform/classes/SysUtils.h"

namespace velmorak {

class TZvDatabase;
class TZvTable;

namespace zvdb {

// A command line the tool cannot run: exit status 2.
class UsageError : public Exception {
 public:
  using Exception::Exception;
};

// A failure the tool itself reports (its text is UTF-8 already).
class ToolError : public Exception {
 public:
  using Exception::Exception;
};

[[noreturn]] void Fail(const std::string& Message);

// --- Text boundary ---------------------------------------------------------------

// Utf8 as ANSI bytes. What names the value in the refusal ("field 'Nom'",
// "the password"): "field 'Nom': 'ā' is not in the ANSI code page", or
// "field 'Nom': the text is not valid UTF-8".
std::string ToAnsi(const std::string& Utf8, const std::string& What);
std::string ToUtf8(const std::string& Ansi);
// An engine message for the console: messages carry ANSI text (names,
// values); one that is valid UTF-8 already (a path, pure ASCII) is kept.
std::string MessageText(const std::exception& E);

std::string ToBase64(const std::string& Bytes);

// UTF-16 (Windows' wide text: the command line, console keys) as UTF-8; a
// lone surrogate becomes U+FFFD.
std::string WideToUtf8(const std::wstring& Wide);

// Words of a shell line split as a POSIX shell splits them: blanks separate,
// '...' keeps everything, "..." keeps everything but \" \\ \$ \` escapes, a
// backslash outside quotes keeps the next character, '#' at the start of a
// word ends the line. Raises ToolError on an unterminated quote.
std::vector<std::string> SplitWords(const std::string& Line);

// The format settings of zvdb's value forms for the lifetime of the object:
// '.' decimal separator, no thousands separator, YYYY-MM-DD, HH:MM:SS.mmm,
// YYYY-MM-DDTHH:MM:SS.mmm (a blank is read for the T), true/false.
class TValueForms {
 public:
  TValueForms();
  ~TValueForms();
  TValueForms(const TValueForms&) = delete;
  TValueForms& operator=(const TValueForms&) = delete;

 private:
  TFormatSettings FSaved;
};

// --- Console ---------------------------------------------------------------------

// Where the tool reads lines from (the shell's commands, a password from a
// pipe) and whether that is a terminal.
struct TConsole {
  std::istream* In = nullptr;
  bool InIsTerminal = false;
};

// Terminal access of the platform (ZvdbConsole_posix.cpp, _win32.cpp).
bool StdinIsTerminal();
// Writes Prompt on the terminal and reads a line there with echo off (UTF-8);
// false at end of input or when the user cancels.
bool ReadHiddenLine(const std::string& Prompt, std::string& Line);

// Installs the console login prompt as the engine's login hook for its
// lifetime (the previous hook comes back after). At a terminal it names the
// file and asks "Password: " with echo off; otherwise it reads one line of
// Console.In. It never writes to standard output; end of input is Cancel.
class TConsoleLogin {
 public:
  explicit TConsoleLogin(const TConsole& Console);
  ~TConsoleLogin();
  TConsoleLogin(const TConsoleLogin&) = delete;
  TConsoleLogin& operator=(const TConsoleLogin&) = delete;

 private:
  struct TSaved;
  std::unique_ptr<TSaved> FSaved;
};

// --- Command line ----------------------------------------------------------------

// A command line as parsed; every text is UTF-8 as given.
struct TOptions {
  std::string Command;
  std::string File;    // create: the schema
  std::string Output;  // create: the file to write
  std::optional<std::string> Password, Table, Index, Filter, Locate;
  std::string Format = "text";
  bool CaseInsensitive = false, NoPartialCompare = false, PartialKey = false;
  std::optional<std::pair<std::string, std::string>> Range;  // LOW, HIGH
  // FIELD=VALUE pairs, split at the first '='.
  std::vector<std::pair<std::string, std::string>> Where, Assign;
  std::vector<std::string> Keys;  // find --index NAME KEY...
};

// Parses Args (the command first). InShell: the shell's commands, without
// FILE and --password. Raises UsageError.
TOptions ParseCommandLine(const std::vector<std::string>& Args, bool InShell);

// --- Connection ------------------------------------------------------------------

// The cursors of one command (or of a shell) on FILE. Outside the shell
// each cursor's DatabaseName is FILE and its BeforeOpen sets the password,
// so all share the session's temporary database of that path (the
// connection holds a reference of its own, for the table list); in the
// shell a database component connects FILE once and the cursors name it. A
// cursor opens at its first use and stays open until the connection ends,
// so the file is connected once and a password is asked at most once.
class TConnection {
 public:
  // AnsiPassword: --password in the ANSI code page (none: the login hook
  // asks when the file is enciphered).
  TConnection(std::string File, std::optional<std::string> AnsiPassword, bool Shell);
  // Closes what is still open; errors are dropped (see Close).
  ~TConnection();
  TConnection(const TConnection&) = delete;
  TConnection& operator=(const TConnection&) = delete;

  // Connects and checks the password. EAbort when the login is cancelled,
  // "Access denied" for a wrong password.
  void Connect();
  // Closes the cursors, then the file; errors pass on.
  void Close();
  // The file's table names (ANSI), in directory order.
  std::vector<std::string> TableNames();
  // The open cursor on the table AnsiName names (case-insensitive): opened
  // at first use, then kept. "Table '%s' not found" when there is none.
  TZvTable& Table(const std::string& AnsiName);
  // Refresh of the cursor on AnsiName (opened when it was not), or of every
  // open cursor when AnsiName is empty.
  void Refresh(const std::string& AnsiName);

 private:
  std::string FFile;
  std::optional<std::string> FPassword;
  bool FShell;
  TZvDatabase* FDatabase = nullptr;             // connected and checked
  std::unique_ptr<TZvDatabase> FShellDatabase;  // the shell's component
  std::vector<std::unique_ptr<TZvTable>> FTables;
};

// --- Commands --------------------------------------------------------------------

int Create(const std::string& SchemaPath, const std::string& Out, std::ostream& Os);
int Check(const std::string& Path, const TOptions& O, std::ostream& Os);
// tables, schema, dump, set, append, delete, find and refresh on Conn.
int RunRecordCommand(TConnection& Conn, const TOptions& O, std::ostream& Os);
// The shell on O.File: commands from Console.In until its end. Errors are
// written to Err; returns the exit status.
int RunShell(const TOptions& O, const TConsole& Console, std::ostream& Out, std::ostream& Err);

extern const char* const kUsage;
extern const char* const kShellHelp;

}  // namespace zvdb
}  // namespace velmorak
