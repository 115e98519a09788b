// zvdb: the database tool. See ZvdbCommands.h and `zvdb help`.
//
// Its text is UTF-8. On Windows the arguments are taken as the wide command
// line (the narrow one is in the ANSI code page) and the console shows
// UTF-8 while the tool runs.
#include <iostream>
#include <string>
#include <vector>

#include "tools/zvdb/ZvdbCommands.h"

#ifdef _WIN32
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include "tools/zvdb/ZvdbInternal.h"
#endif

int main(int argc, char** argv) {
#ifdef _WIN32
  (void)argc;
  (void)argv;
  std::vector<std::string> args;
  int count = 0;
  if (LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
    for (int i = 1; i < count; ++i) args.push_back(velmorak::zvdb::WideToUtf8(wide[i]));
    LocalFree(wide);
  }
  const UINT outputCodePage = GetConsoleOutputCP();
  SetConsoleOutputCP(CP_UTF8);
  const int status = velmorak::RunZvdb(args, std::cout, std::cerr);
  std::cout.flush();
  SetConsoleOutputCP(outputCodePage);
  return status;
#else
  std::vector<std::string> args(argv + 1, argv + argc);
  return velmorak::RunZvdb(args, std::cout, std::cerr);
#endif
}
