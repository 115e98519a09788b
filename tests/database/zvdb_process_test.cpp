// The built zvdb run as a program: its exit statuses and one-line errors,
// its arguments in UTF-8 (on Windows, the wide command line), standard
// input from a file taken as no terminal (no prompt, the password read as a
// line), and natively a real terminal (a pseudo-terminal): the shell's
// prompt, an error that does not end it, the password asked with echo off.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

#include "ZvdbTestSupport.h"

namespace velmorak {
namespace {

using namespace dbtest;

struct ProcessRun {
  int status = -1;
  std::string out, err;
};

std::string WithoutCarriageReturns(std::string s) {
  s.erase(std::remove(s.begin(), s.end(), '\r'), s.end());
  return s;
}

// Runs the tool with Input as its standard input (a file) and its output
// streams captured in files.
ProcessRun RunTool(const TempDir& dir, const std::vector<std::string>& args, const std::string& input = "") {
  // The three files sit in the test's temporary directory and are rewritten by every run, so a run
  // reads back only its own output.
  const std::string in = dir.File("stdin.txt"), out = dir.File("stdout.txt"), err = dir.File("stderr.txt");
  // The input file is written even when Input is empty, so the tool then meets end of input at
  // once; the login cases rely on that.
  Write(in, input);
  ProcessRun r;
#ifdef _WIN32
  // The first call, given -1 as the length, returns the size including the terminating null; the
  // second call fills the string, and pop_back drops that null. For example, "Ω" sizes to 2 and
  // leaves one wide character.
  auto wide = [](const std::string& utf8) {
    std::wstring w(static_cast<std::size_t>(MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0)),
                   L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, w.data(), static_cast<int>(w.size()));
    w.pop_back();
    return w;
  };
  // Each argument quoted as the C runtime splits a command line.
  std::wstring line = L"\"" + wide(ZVDB_EXE) + L"\"";
  // Each argument is wrapped in quotes, and backslashes are counted as they pass. For example, the
  // argument a\"b becomes "a\\\"b", which the C runtime splits back to a\"b.
  for (const std::string& a : args) {
    std::wstring q = L" \"";
    std::size_t slashes = 0;
    for (const wchar_t c : wide(a)) {
      if (c == L'\\') {
        ++slashes;
      } else {
        if (c == L'"') q.append(slashes + 1, L'\\');  // the backslashes before a quote doubled, the quote escaped
        slashes = 0;
      }
      q += c;
    }
    line += q.append(slashes, L'\\') + L"\"";
  }
  // Inheritable handles, together with the TRUE inherit flag given to CreateProcessW, are what
  // hand these files to the child as its standard streams.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  // Output files are created or truncated (CREATE_ALWAYS). The input must already exist
  // (OPEN_EXISTING), which the Write above ensures.
  auto open = [&](const std::string& path, bool write) {
    return CreateFileW(wide(path).c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, write ? CREATE_ALWAYS : OPEN_EXISTING, 0,
                       nullptr);
  };
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = open(in, false);
  si.hStdOutput = open(out, true);
  si.hStdError = open(err, true);
  PROCESS_INFORMATION pi{};
  // If the process cannot start, status stays -1 and both outputs read back empty, because open
  // created them fresh.
  if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    r.status = static_cast<int>(code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
  // The handles are closed whether or not the process started, so the files are complete before
  // they are read back.
  for (HANDLE h : {si.hStdInput, si.hStdOutput, si.hStdError}) CloseHandle(h);
#else
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The file actions open the three files on descriptors 0, 1 and 2 in the child before the exec.
  // O_TRUNC drops whatever an earlier run left.
  posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // argv[0] is the executable's path, followed by the arguments. argv points into the strings of
  // all, which must outlive posix_spawn.
  std::vector<std::string> all{ZVDB_EXE};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  // The child gets this process's environment (environ). A failed spawn leaves status at -1.
  if (posix_spawn(&pid, ZVDB_EXE, &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal reads as -1, which no case expects.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
#endif
  // The captured bytes become a string with carriage returns removed, so expectations can use '\n'
  // alone.
  auto slurp = [](const std::string& path) {
    const std::vector<std::uint8_t> bytes = Slurp(path);
    return WithoutCarriageReturns(std::string(bytes.begin(), bytes.end()));
  };
  r.out = slurp(out);
  r.err = slurp(err);
  return r;
}

// This is a format string. Its %s takes either nothing or the encrypt member together with its
// trailing comma, so the plain and enciphered files hold the same table, including a non-ASCII
// town.
const char* kSchema = R"({%s"tables": [
  {"name": "Clients",
   "fields": [{"name": "Id", "type": "ftAutoInc"}, {"name": "Ville", "type": "ftString", "size": 12}],
   "indexes": [{"name": "PK", "fields": ["Id"], "options": ["tiPrimary"]}],
   "rows": [{"Ville": "Lyon"}, {"Ville": "Besançon"}]}]})";

class ZvdbProcess : public ::testing::Test {
 protected:
  // Both databases are built by the tool itself; if either create fails, ASSERT_EQ stops the test
  // before any case runs.
  void SetUp() override {
    Write(dir.File("plain.json"), Format(kSchema, ""));
    Write(dir.File("secret.json"),
          Format(kSchema, R"("encrypt": {"algorithm": "Blowfish", "password": "s3cret"}, )"));
    ASSERT_EQ(Zvdb({"create", dir.File("plain.json"), plain}).status, 0);
    ASSERT_EQ(Zvdb({"create", dir.File("secret.json"), secret}).status, 0);
  }
  TempDir dir;
  // These members are declared after dir, so they are initialised after it and dir.File is already
  // usable.
  const std::string plain = dir.File("plain.zvc"), secret = dir.File("secret.zvc");
};

TEST_F(ZvdbProcess, ExitStatusesAndOneLineErrors) {
  // A status, the exact standard error, and a piece of standard output describe each case. The
  // secret cases feed the password, nothing, or a wrong password on standard input.
  struct Case {
    std::vector<std::string> args;
    std::string input;
    int status;
    std::string out, err;  // out: a piece of it
  } cases[] = {
      {{"help"}, "", 0, "usage: zvdb", ""},
      {{"frob"}, "", 2, "", "zvdb: unknown command 'frob' (zvdb help shows the usage)\n"},
      {{"dump", dir.File("none.zvc")}, "", 1, "", "zvdb: Cannot open file " + dir.File("none.zvc") + "\n"},
      {{"find", plain, "--table", "Clients", "--locate", "Ville=Besançon", "--format", "csv"},
       "",
       0,
       "\n2,Besançon\n",
       ""},
      {{"dump", plain, "--table", "Clients", "--filter", "Ville = 'Besançon'", "--format", "csv"},
       "",
       0,
       "Id,Ville\n2,Besançon\n",
       ""},
      {{"set", plain, "--table", "Clients", "Ville=Ω"},
       "",
       1,
       "",
       "zvdb: field 'Ville': 'Ω' is not in the ANSI code page\n"},
      // Standard input from a file is no terminal: no prompt, the first
      // error of the script ends the shell.
      {{"shell", plain},
       "tables\nfrob\ntables\n",
       2,
       "Clients\t2 record(s)\t2 field(s)\t1 index(es)\n",
       "zvdb: line 2: unknown command 'frob' (help shows the commands)\n"},
      {{"tables", secret}, "s3cret\n", 0, "Clients\t2 record(s)", ""},
      {{"tables", secret}, "", 1, "", "zvdb: login cancelled; the file was not opened\n"},
      {{"tables", secret}, "nope\n", 1, "", "zvdb: Access denied\n"},
  };
  for (const Case& c : cases) {
    const ProcessRun r = RunTool(dir, c.args, c.input);
    EXPECT_EQ(r.status, c.status) << c.args[0] << " " << r.err;
    EXPECT_EQ(r.err, c.err) << c.args[0];
    // An empty expected output means the tool must print nothing at all; otherwise the expected
    // text need only appear somewhere in the output.
    if (c.out.empty())
      EXPECT_EQ(r.out, "") << c.args[0];
    else
      EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
    // No case may print the shell prompt, because standard input here is a file and not a
    // terminal.
    EXPECT_EQ(r.out.find("zvdb> "), std::string::npos);
  }
}

#ifndef _WIN32

// A pseudo-terminal's transcript, read as the program writes it.
class Terminal {
 public:
  // The executable path becomes argv[0]. forkpty gives the child the pseudo-terminal as its
  // controlling terminal and standard streams, and gives the parent the master side in FMaster.
  explicit Terminal(std::vector<std::string> args) {
    args.insert(args.begin(), ZVDB_EXE);
    FPid = forkpty(&FMaster, nullptr, nullptr, nullptr);
    if (FPid == 0) {
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(ZVDB_EXE, argv.data());
      // This is reached only if execv fails. _exit skips the atexit handlers and stdio flushing
      // that the forked copy of the test process would otherwise run.
      _exit(127);
    }
  }
  // The master is closed first, then Wait reaps the child, so no zombie outlives the object.
  ~Terminal() {
    if (FMaster >= 0) close(FMaster);
    if (FPid > 0) Wait();
  }
  // Reads until Text has appeared after what was read before (or 20 s).
  bool ReadUntil(const std::string& text) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (Transcript.find(text, FMark) == std::string::npos) {
      if (std::chrono::steady_clock::now() > end || !ReadSome()) return false;
    }
    FMark = Transcript.find(text, FMark) + text.size();
    return true;
  }
  // The keys reach the child as if typed; the terminal echoes them unless the child has turned
  // echo off, which is how the password test can see that the password is hidden.
  void Type(const std::string& keys) {
    EXPECT_EQ(write(FMaster, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }
  // The output is drained before reaping so nothing the child wrote is lost. The result is -1 if
  // the child did not exit normally.
  int Wait() {
    while (ReadSome()) {
    }
    int status = 0;
    if (FPid > 0) waitpid(FPid, &status, 0);
    FPid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Transcript;

 private:
  // poll waits up to one second. On a timeout the function returns true only while the child still
  // runs (waitpid with WNOHANG returns 0), so ReadUntil keeps looping until its deadline.
  bool ReadSome() {
    pollfd p{FMaster, POLLIN, 0};
    if (poll(&p, 1, 1000) <= 0) return FPid > 0 && waitpid(FPid, nullptr, WNOHANG) == 0;
    char buf[512];
    const ssize_t n = read(FMaster, buf, sizeof buf);
    // End of file or a read error (the child has closed its side) ends the reading.
    if (n <= 0) return false;
    Transcript.append(buf, static_cast<std::size_t>(n));
    return true;
  }
  int FMaster = -1;
  pid_t FPid = -1;
  // FMark is the offset in Transcript just past the last text that ReadUntil matched.
  std::size_t FMark = 0;
};

TEST_F(ZvdbProcess, AtATerminalThePasswordIsHiddenAndTheShellGoesOn) {
  Terminal t({"shell", secret});
  // At a terminal the login names the file before asking for the password.
  ASSERT_TRUE(t.ReadUntil("Database Login: " + secret)) << t.Transcript;
  ASSERT_TRUE(t.ReadUntil("Password: ")) << t.Transcript;
  t.Type("s3cret\n");
  ASSERT_TRUE(t.ReadUntil("zvdb> ")) << t.Transcript;
  // At a terminal an unknown command prints its error and the shell prompts again, where a script
  // read from a file would stop.
  t.Type("frob\n");
  ASSERT_TRUE(t.ReadUntil("zvdb: unknown command 'frob' (help shows the commands)")) << t.Transcript;
  ASSERT_TRUE(t.ReadUntil("zvdb> ")) << t.Transcript;
  t.Type("tables\n");
  ASSERT_TRUE(t.ReadUntil("Clients\t2 record(s)")) << t.Transcript;
  ASSERT_TRUE(t.ReadUntil("zvdb> ")) << t.Transcript;
  t.Type("quit\n");
  EXPECT_EQ(t.Wait(), 0) << t.Transcript;
  EXPECT_EQ(t.Transcript.find("s3cret"), std::string::npos) << t.Transcript;  // typed, never shown
  EXPECT_NE(t.Transcript.find("tables"), std::string::npos);                  // commands echo as usual
}

TEST_F(ZvdbProcess, AtATerminalEndOfInputCancelsTheLogin) {
  Terminal t({"tables", secret});
  ASSERT_TRUE(t.ReadUntil("Password: ")) << t.Transcript;
  // In canonical mode, Ctrl+D on an empty line makes the read return end of input, which the login
  // takes as a cancel.
  t.Type("\x04");  // Ctrl+D on an empty line
  EXPECT_EQ(t.Wait(), 1) << t.Transcript;
  EXPECT_NE(t.Transcript.find("zvdb: login cancelled; the file was not opened"), std::string::npos)
      << t.Transcript;
}

#endif

}  // namespace
}  // namespace velmorak
