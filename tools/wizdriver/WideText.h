// The driver tools' one conversion of Windows' wide texts to UTF-8, the form
// their output and logs take. The tools stand outside the product and link
// none of its libraries.
#pragma once

#include <windows.h>

#include <string>

inline std::string Narrow(const std::wstring& w) {
  if (w.empty()) return {};
  const int n =
      WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
  return s;
}
