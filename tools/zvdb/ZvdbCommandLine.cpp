// ZvdbCommandLine: the command line of the zvdb tool and of its shell, and
// the usage texts. Options and FIELD=VALUE assignments come in any order
// after FILE; what a command cannot use is refused, so a mistyped option
// never runs something other than what was meant.
#include <algorithm>
#include <cstring>

#include "tools/zvdb/ZvdbInternal.h"

namespace velmorak::zvdb {

// Checks a zvdb command line, or one shell line, against a table of what each command accepts, and
// turns it into TOptions. ParseCommandLine looks the command up in kCommands and masks its option
// bits, dropping --password in the shell. Outside the shell it reads FILE first, then walks the
// remaining words, filling TOptions slots and refusing repeats. A final pass checks combinations
// that no single word can settle, such as find needing exactly one way to search. kUsage and
// kShellHelp are the texts shown for the tool and for the shell's help.
const char* const kUsage =
    "usage: zvdb COMMAND FILE [OPTIONS] [FIELD=VALUE...]\n"
    "  zvdb create SCHEMA.json OUT     a new database file from a JSON schema (and its rows)\n"
    "  zvdb check FILE [--password P]  walk every table, blob and index chain; non-zero on damage\n"
    "  zvdb tables FILE [--password P]\n"
    "  zvdb schema FILE [--password P] [--table T] [--format text|json]\n"
    "  zvdb dump FILE [--password P] [--table T] [--index NAME] [--format text|csv|json]\n"
    "            [--filter EXPR [--case-insensitive] [--no-partial-compare]]   (--index, --filter: with "
    "--table)\n"
    "  zvdb set FILE [--password P] --table T [--where FIELD=VALUE]... FIELD=VALUE...\n"
    "  zvdb append FILE [--password P] --table T [FIELD=VALUE...]\n"
    "  zvdb delete FILE [--password P] --table T --where FIELD=VALUE...\n"
    "  zvdb find FILE [--password P] --table T [--format text|csv|json]\n"
    "            --index NAME KEY...              records whose first key fields equal the KEYs\n"
    "          | --index NAME --range LOW HIGH    first key fields between LOW and HIGH ('Lyon;5' "
    "'Lyon;20')\n"
    "          | --locate 'F=V;G=W' [--partial-key] [--case-insensitive]\n"
    "            [--filter EXPR [--case-insensitive] [--no-partial-compare]]\n"
    "  zvdb shell FILE [--password P]  the commands above from standard input, one per line (help lists "
    "them)\n"
    "\n"
    "Text is UTF-8; the file stores the ANSI code page (Windows-1252 in Western Europe), and a character\n"
    "it lacks is refused. Values, KEYs and --locate values are written as the schema writes them: numbers\n"
    "with '.', dates YYYY-MM-DD, times HH:MM:SS.mmm, date-times YYYY-MM-DDTHH:MM:SS.mmm (or a blank for\n"
    "the T), booleans true/false. An empty value clears a field; a memo or blob takes the text, or a\n"
    "file's bytes with FIELD=@PATH (@@ for a text starting with @). An enciphered file without\n"
    "--password asks for it (at a terminal with echo off, else the first line of standard input).\n"
    "\n"
    "Stored fields have no null: a text or number a row leaves out is empty text or 0, and filters see\n"
    "that (there is no NULL and no IS NULL). Filters: = <> < > <= >=, LIKE with % and _, IN (...), AND,\n"
    "OR, NOT, + - * /, UPPER, LOWER, SUBSTRING, TRIM, TRIMLEFT, TRIMRIGHT, YEAR, MONTH, DAY, HOUR,\n"
    "MINUTE, SECOND, GETDATE; [bracketed] field names; texts in '...' where Name = 'Jo*' takes every\n"
    "name starting with Jo (unless --no-partial-compare); numbers with '.'; dates as '03/15/2015'\n"
    "(month/day/year) or '2015-03-15'.\n"
    "\n"
    "Exit status: 0 done (finding nothing is no error), 1 failed, 2 wrong usage; every error is one line.\n";

const char* const kShellHelp =
    "Commands, one per line, as for zvdb without FILE and --password:\n"
    "  tables\n"
    "  schema [--table T] [--format text|json]\n"
    "  dump [--table T] [--index NAME] [--filter EXPR ...] [--format text|csv|json]\n"
    "  set --table T [--where FIELD=VALUE]... FIELD=VALUE...\n"
    "  append --table T [FIELD=VALUE...]\n"
    "  delete --table T --where FIELD=VALUE...\n"
    "  find --table T (--index NAME KEY... | --index NAME --range LOW HIGH | --locate 'F=V;...') ...\n"
    "  refresh [--table T]   read again what others wrote (a table's cursor is kept open between commands)\n"
    "  help\n"
    "  quit\n"
    "Words are split as a POSIX shell splits them ('...', \"...\", \\); blank lines and # lines are "
    "skipped.\n";

namespace {

// What each command takes besides FILE.
enum TOption : unsigned {
  // A command accepts an option only if its entry in kCommands has that bit set.
  opPassword = 1u << 0,
  opTable = 1u << 1,
  opIndex = 1u << 2,
  opFormat = 1u << 3,
  opFilter = 1u << 4,  // with --case-insensitive and --no-partial-compare
  opWhere = 1u << 5,
  opAssign = 1u << 6,
  opFind = 1u << 7,  // KEYs, --range, --locate, --partial-key
};

struct TCommandDef {
  const char* Name;
  unsigned Options;
  bool Shell;  // also a shell command
};

// create has no bits because it is handled on its own with exactly two arguments. refresh is kept
// off the plain command line by ParseCommandLine, not by this table.
const TCommandDef kCommands[] = {
    {"create", 0, false},
    {"check", opPassword, false},
    {"shell", opPassword, false},
    {"tables", opPassword, true},
    {"schema", opPassword | opTable | opFormat, true},
    {"dump", opPassword | opTable | opIndex | opFormat | opFilter, true},
    {"set", opPassword | opTable | opWhere | opAssign, true},
    {"append", opPassword | opTable | opAssign, true},
    {"delete", opPassword | opTable | opWhere, true},
    {"find", opPassword | opTable | opIndex | opFormat | opFilter | opFind, true},
    {"refresh", opTable, true},
};

// Splits at the first '=': "a=b=c" gives ("a", "b=c") and "a=" gives ("a", ""), an empty value. A
// word with no '=', or starting with one like "=x", is refused, and What names where it came from.
std::pair<std::string, std::string> SplitAssignment(const std::string& Word, const std::string& What) {
  const std::size_t eq = Word.find('=');
  if (eq == std::string::npos || eq == 0) throw UsageError(What + " '" + Word + "' is not FIELD=VALUE");
  return {Word.substr(0, eq), Word.substr(eq + 1)};
}

}  // namespace

TOptions ParseCommandLine(const std::vector<std::string>& Args, bool InShell) {
  if (Args.empty()) throw UsageError("a command is needed");
  TOptions o;
  o.Command = Args[0];
  const TCommandDef* def = nullptr;
  for (const TCommandDef& c : kCommands)
    if (o.Command == c.Name && (!InShell || c.Shell) && (InShell || o.Command != "refresh")) def = &c;
  if (!def) throw UsageError("unknown command '" + o.Command + "'");
  // With opPassword cleared in the shell, --password could never pass there; it is refused earlier
  // with a message of its own.
  const unsigned allowed = def->Options & (InShell ? ~static_cast<unsigned>(opPassword) : ~0u);

  std::size_t i = 1;
  if (o.Command == "create") {
    if (Args.size() != 3) throw UsageError("create needs SCHEMA.json and OUT");
    o.File = Args[1];
    o.Output = Args[2];
    return o;
  }
  if (!InShell) {
    // FILE must be the second word. A word starting with "--" there means an option came first,
    // and it is refused rather than taken as a file name.
    if (Args.size() < 2 || Args[1].rfind("--", 0) == 0) throw UsageError(o.Command + " needs FILE first");
    o.File = Args[i++];
  }

  bool formatGiven = false;
  for (; i < Args.size(); ++i) {
    const std::string& a = Args[i];
    // Takes the next word as the value whatever it looks like, and advances i so the loop does not
    // read it again.
    auto value = [&]() -> std::string {
      if (i + 1 >= Args.size()) throw UsageError(a + " needs a value");
      return Args[++i];
    };
    // Checks that the command allows the option before reading its value. A second occurrence is
    // refused because the optional slot is already filled.
    auto once = [&](std::optional<std::string>& slot, unsigned option) {
      if (!(allowed & option)) throw UsageError(o.Command + " takes no " + a);
      if (slot) throw UsageError(a + " given twice");
      slot = value();
    };
    auto flag = [&](bool& slot, unsigned option) {
      if (!(allowed & option)) throw UsageError(o.Command + " takes no " + a);
      slot = true;
    };
    if (a == "--password") {
      if (InShell) throw UsageError("the shell's commands take no --password");
      once(o.Password, opPassword);
    } else if (a == "--table") {
      once(o.Table, opTable);
    } else if (a == "--index") {
      once(o.Index, opIndex);
    } else if (a == "--filter") {
      once(o.Filter, opFilter);
    } else if (a == "--locate") {
      once(o.Locate, opFind);
    } else if (a == "--format") {
      // o.Format is a plain string, not an optional slot, so formatGiven is what detects a second
      // --format.
      if (!(allowed & opFormat)) throw UsageError(o.Command + " takes no --format");
      if (formatGiven) throw UsageError("--format given twice");
      formatGiven = true;
      o.Format = value();
    } else if (a == "--where") {
      if (!(allowed & opWhere)) throw UsageError(o.Command + " takes no --where");
      o.Where.push_back(SplitAssignment(value(), "--where"));
    } else if (a == "--range") {
      if (!(allowed & opFind)) throw UsageError(o.Command + " takes no --range");
      if (o.Range) throw UsageError("--range given twice");
      // low is read in its own statement because the order in which function arguments are
      // evaluated is unspecified. Calling value() twice inside emplace could swap LOW and HIGH.
      std::string low = value();
      o.Range.emplace(std::move(low), value());
    } else if (a == "--case-insensitive") {
      // Accepted when the command has either bit: dump has opFilter, and find has both.
      flag(o.CaseInsensitive, opFilter | opFind);
    } else if (a == "--no-partial-compare") {
      flag(o.NoPartialCompare, opFilter);
    } else if (a == "--partial-key") {
      flag(o.PartialKey, opFind);
    } else if (a.rfind("--", 0) == 0) {
      throw UsageError("unknown option " + a);
    } else if (allowed & opFind) {
      o.Keys.push_back(a);
    } else if (allowed & opAssign) {
      o.Assign.push_back(SplitAssignment(a, "the assignment"));
    } else {
      throw UsageError(o.Command + " takes no '" + a + "'");
    }
  }

  // What goes together.
  const std::string& c = o.Command;
  // Runs for every command, including those that refuse --format, so the format TOptions starts
  // with must pass it. schema has no csv.
  if (c == "schema" ? o.Format != "text" && o.Format != "json"
                    : o.Format != "text" && o.Format != "csv" && o.Format != "json")
    throw UsageError("unknown format '" + o.Format + "' (" +
                     (c == "schema" ? "text or json" : "text, csv or json") + ")");
  // set, append and delete are the commands with opWhere or opAssign, and each must name its
  // table.
  if ((allowed & (opWhere | opAssign)) && !o.Table) throw UsageError(c + " needs --table");
  if (c == "find" && !o.Table) throw UsageError("find needs --table");
  if (c == "dump" && (o.Index || o.Filter) && !o.Table)
    throw UsageError("dump --index and --filter need --table");
  if (c == "set" && o.Assign.empty()) throw UsageError("set needs FIELD=VALUE");
  if (c == "delete" && o.Where.empty()) throw UsageError("delete needs --where FIELD=VALUE");
  // find needs exactly one search: --locate alone, or --index with either KEYs or --range. For
  // example, --index ByCity Lyon is accepted, but --index ByCity with no KEY and no --range is
  // refused.
  if (c == "find") {
    if (o.Locate && (o.Index || o.Range || !o.Keys.empty()))
      throw UsageError("find takes --locate, or --index with KEYs or --range, not both");
    if (!o.Locate && !o.Index) throw UsageError("find needs --index NAME or --locate");
    if (o.Index && !o.Range && o.Keys.empty()) throw UsageError("find --index needs KEY values or --range");
    if (o.Range && !o.Keys.empty()) throw UsageError("find takes KEY values or --range, not both");
    if (o.PartialKey && !o.Locate) throw UsageError("--partial-key goes with --locate");
  }
  if (o.NoPartialCompare && !o.Filter) throw UsageError("--no-partial-compare goes with --filter");
  // While reading words, --case-insensitive passes for dump and find alike. Here it is refused
  // unless a filter or --locate is present.
  if (o.CaseInsensitive && !o.Filter && !o.Locate)
    throw UsageError("--case-insensitive goes with --filter or --locate");
  return o;
}

}  // namespace velmorak::zvdb
