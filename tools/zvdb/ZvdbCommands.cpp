// ZvdbCommands: the zvdb tool's entry (RunZvdb) and its shell. RunZvdb sets
// the format settings to the schema's value forms and installs the console
// login prompt for the length of the run, dispatches the command, and turns
// every failure into one line on the error stream and an exit status.
#include "tools/zvdb/ZvdbCommands.h"

#include <iostream>

#include "tools/zvdb/ZvdbInternal.h"

namespace velmorak {

using namespace zvdb;

namespace {

// Writes the error being handled (call inside a catch block) as one line;
// returns the exit status it stands for.
int ReportError(std::ostream& Err, const std::string& Where, bool InShell = false) {
  std::string message;
  int status = 1;
  try {
    throw;
  } catch (const UsageError& e) {
    message =
        std::string(e.what()) + (InShell ? " (help shows the commands)" : " (zvdb help shows the usage)");
    status = 2;
  } catch (const EAbort&) {
    message = "login cancelled; the file was not opened";
  } catch (const std::exception& e) {
    message = MessageText(e);
  } catch (...) {
    message = "unexpected error";
  }
  for (char& c : message)
    if (c == '\n' || c == '\r') c = ' ';
  Err << "zvdb: " << Where << message << "\n" << std::flush;
  return status;
}

std::optional<std::string> AnsiPassword(const TOptions& O) {
  if (!O.Password) return std::nullopt;
  return ToAnsi(*O.Password, "the password");
}

}  // namespace

namespace zvdb {

// Reading a script (not a terminal), the first error ends the shell; at a
// terminal it is shown and the shell goes on.
int RunShell(const TOptions& O, const TConsole& Console, std::ostream& Out, std::ostream& Err) {
  TConnection conn(O.File, AnsiPassword(O), true);
  conn.Connect();
  std::string line;
  for (int number = 1;; ++number) {
    if (Console.InIsTerminal) Out << "zvdb> " << std::flush;
    if (!std::getline(*Console.In, line)) {
      if (Console.InIsTerminal) Out << "\n";  // end of input: the terminal's next prompt on a line of its own
      break;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    try {
      const std::vector<std::string> words = SplitWords(line);
      if (words.empty()) continue;  // a blank or # line
      if (words[0] == "help" || words[0] == ".help") {
        Out << kShellHelp;
        continue;
      }
      if (words[0] == "quit" || words[0] == "exit" || words[0] == ".quit" || words[0] == ".exit") break;
      RunRecordCommand(conn, ParseCommandLine(words, true), Out);
      Out.flush();
    } catch (...) {
      Out.flush();
      const int status =
          ReportError(Err, Console.InIsTerminal ? "" : "line " + std::to_string(number) + ": ", true);
      if (!Console.InIsTerminal) return status;
    }
  }
  conn.Close();
  return 0;
}

}  // namespace zvdb

int RunZvdb(const std::vector<std::string>& args, std::istream& in, bool inIsTerminal, std::ostream& out,
            std::ostream& err) {
  TValueForms forms;
  const TConsole console{&in, inIsTerminal};
  TConsoleLogin login(console);
  try {
    if (args.size() == 1 && (args[0] == "help" || args[0] == "--help" || args[0] == "-h")) {
      out << kUsage;
      return 0;
    }
    const TOptions o = ParseCommandLine(args, false);
    if (o.Command == "create") return Create(o.File, o.Output, out);
    if (o.Command == "check") return Check(o.File, o, out);
    if (o.Command == "shell") return RunShell(o, console, out, err);
    TConnection conn(o.File, AnsiPassword(o), false);
    conn.Connect();
    const int status = RunRecordCommand(conn, o, out);
    conn.Close();
    return status;
  } catch (...) {
    out.flush();
    return ReportError(err, "");
  }
}

int RunZvdb(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  return RunZvdb(args, std::cin, StdinIsTerminal(), out, err);
}

}  // namespace velmorak
