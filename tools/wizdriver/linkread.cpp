// linkread: prints what shell link files hold, read back through the shell's
// own link object (IShellLinkA loaded with IPersistFile::Load), one line a
// file: the target, a tab, the working directory, in UTF-8. The end-to-end
// checks compare them with what the installation must have saved.
//
//   linkread FILE.lnk...
//
// A file that is not a readable link prints "unreadable" and makes the exit
// status 1.
#include <shlobj.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "tools/wizdriver/WideText.h"

namespace {

// The link's ANSI texts, in UTF-8.
std::string FromAnsi(const char* text) {
  const int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  std::wstring w(n > 0 ? static_cast<std::size_t>(n) : 1, L'\0');
  MultiByteToWideChar(CP_ACP, 0, text, -1, w.data(), n);
  w.resize(w.size() - 1);
  return Narrow(w);
}

bool Read(const wchar_t* file, std::string& target, std::string& directory) {
  IShellLinkA* link = nullptr;
  IPersistFile* persist = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                              reinterpret_cast<void**>(&link))))
    return false;
  bool ok = SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist))) &&
            SUCCEEDED(persist->Load(file, STGM_READ));
  if (ok) {
    char path[MAX_PATH + 1] = {}, dir[MAX_PATH + 1] = {};
    // The path as stored, not resolved against the file system.
    ok = SUCCEEDED(link->GetPath(path, MAX_PATH + 1, nullptr, SLGP_RAWPATH)) &&
         SUCCEEDED(link->GetWorkingDirectory(dir, MAX_PATH + 1));
    target = FromAnsi(path);
    directory = FromAnsi(dir);
  }
  if (persist) persist->Release();
  link->Release();
  return ok;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    std::string target, directory;
    if (Read(argv[i], target, directory)) {
      printf("%s\t%s\n", target.c_str(), directory.c_str());
    } else {
      printf("unreadable\n");
      status = 1;
    }
  }
  CoUninitialize();
  return argc < 2 ? 2 : status;
}
