// ZvdbConsole_posix: the terminal on POSIX systems. The password is read on
// the controlling terminal (/dev/tty) with echo off, so it never shows and
// never reaches standard output; the terminal's modes are put back however
// the read ends, an interrupt (Ctrl+C) included.
#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "tools/zvdb/ZvdbInternal.h"

namespace velmorak::zvdb {

bool StdinIsTerminal() {
  return isatty(STDIN_FILENO) == 1;
}

namespace {

void WriteAll(int fd, const std::string& text) {
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

// The terminal's modes while echo is off, for the interrupt handler.
int gQuietFd = -1;
termios gSavedModes;
struct sigaction gSavedInterrupt, gSavedTerminate;

void RestoreAndRaise(int signal) {
  if (gQuietFd >= 0) tcsetattr(gQuietFd, TCSAFLUSH, &gSavedModes);
  sigaction(SIGINT, &gSavedInterrupt, nullptr);
  sigaction(SIGTERM, &gSavedTerminate, nullptr);
  raise(signal);
}

// The terminal's descriptor, opened once; standard input and error when
// there is none.
class TTerminal {
 public:
  TTerminal() : FFd(open("/dev/tty", O_RDWR | O_CLOEXEC)) {}
  ~TTerminal() {
    if (FFd >= 0) close(FFd);
  }
  int ReadFd() const { return FFd >= 0 ? FFd : STDIN_FILENO; }
  int WriteFd() const { return FFd >= 0 ? FFd : STDERR_FILENO; }

 private:
  int FFd;
};

}  // namespace

bool ReadHiddenLine(const std::string& Prompt, std::string& Line) {
  TTerminal t;
  const bool modes = tcgetattr(t.ReadFd(), &gSavedModes) == 0;
  if (modes) {
    gQuietFd = t.ReadFd();
    struct sigaction handler {};
    handler.sa_handler = RestoreAndRaise;
    sigemptyset(&handler.sa_mask);
    sigaction(SIGINT, &handler, &gSavedInterrupt);
    sigaction(SIGTERM, &handler, &gSavedTerminate);
    termios quiet = gSavedModes;
    quiet.c_lflag &= static_cast<tcflag_t>(~(ECHO | ECHONL));
    tcsetattr(t.ReadFd(), TCSAFLUSH, &quiet);
  }
  // Asked only once echo is off, so nothing typed after the prompt shows.
  WriteAll(t.WriteFd(), Prompt);
  Line.clear();
  bool gotLine = false;
  for (char c;;) {
    const ssize_t n = read(t.ReadFd(), &c, 1);
    if (n <= 0) break;  // end of input (Ctrl+D on an empty line): Cancel
    if (c == '\n') {
      gotLine = true;
      break;
    }
    Line += c;
  }
  if (modes) {
    tcsetattr(t.ReadFd(), TCSAFLUSH, &gSavedModes);
    sigaction(SIGINT, &gSavedInterrupt, nullptr);
    sigaction(SIGTERM, &gSavedTerminate, nullptr);
    gQuietFd = -1;
  }
  WriteAll(t.WriteFd(), "\n");
  if (!gotLine && Line.empty()) return false;
  if (!Line.empty() && Line.back() == '\r') Line.pop_back();
  return true;
}

}  // namespace velmorak::zvdb
