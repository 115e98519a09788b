// ZvdbCommands: the zvdb tool as a function, so tests drive it without a
// process. Arguments are as on the command line after the program name, in
// UTF-8. Returns the exit status: 0 success, 1 failure (one line on err),
// 2 a command line the tool cannot run (one line on err).
//
// The login prompt and the shell read their lines from In; InIsTerminal
// says whether In is a terminal (the prompt then asks there with echo off,
// and the shell shows its "zvdb> " prompt and goes on after an error).
#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace velmorak {

int RunZvdb(const std::vector<std::string>& args, std::istream& in, bool inIsTerminal, std::ostream& out,
            std::ostream& err);
// With the process's standard input.
int RunZvdb(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace velmorak
