// Helpers of the zvdb tests: the tool run in-process with string streams
// (standard input a pipe or, as the tool is told, a terminal), files written
// as text, and the first column of a CSV dump.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "DbTestSupport.h"
#include "tools/zvdb/ZvdbCommands.h"

namespace velmorak::dbtest {

struct ToolRun {
  int status;
  std::string out, err;
  std::string unread;  // what the tool left of its standard input
};

inline ToolRun Zvdb(const std::vector<std::string>& args, const std::string& input = "",
                    bool terminal = false) {
  std::istringstream in(input);
  std::ostringstream out, err;
  const int status = RunZvdb(args, in, terminal, out, err);
  std::string unread;
  if (in) unread.assign(std::istreambuf_iterator<char>(in), {});
  return {status, out.str(), err.str(), unread};
}

inline void Write(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// The first column of a CSV dump's rows (the header left out), joined by
// blanks: "1 3 5".
inline std::string FirstColumn(const std::string& csv) {
  std::istringstream lines(csv);
  std::string line, ids;
  std::getline(lines, line);  // the field names
  while (std::getline(lines, line)) {
    if (!ids.empty()) ids += ' ';
    ids.append(line, 0, line.find(','));
  }
  return ids;
}

}  // namespace velmorak::dbtest
