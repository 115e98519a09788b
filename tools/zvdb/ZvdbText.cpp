// ZvdbText: the text boundary of the zvdb tool (UTF-8 outside, ANSI inside),
// its value forms, base 64 and the shell's word splitting.
#include <cstring>
#include <exception>

#include "platform/classes/CodePages.h"
#include "tools/zvdb/Json.h"
#include "tools/zvdb/ZvdbInternal.h"

namespace velmorak::zvdb {

// Every text error in the tool leaves through here as a thrown ToolError, so the call never
// returns; ToAnsi ends with it and needs no return.
void Fail(const std::string& Message) {
  throw ToolError(Message);
}

namespace {

// Length of the UTF-8 sequence at s[i], or 0 when it is not a well-formed
// one (stray continuation byte, overlong form, surrogate, beyond U+10FFFF).
std::size_t SequenceLength(const std::string& s, std::size_t i) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  if (c < 0x80) return 1;
  std::size_t n;
  std::uint32_t cp;
  // Lead bytes 0xC0 and 0xC1 fall to the else branch because they could only begin overlong
  // two-byte forms; 0xF5 and above would exceed U+10FFFF.
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2, cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3, cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4, cp = c & 0x07;
  } else {
    return 0;
  }
  // Checked before the continuation bytes are read, so a lead byte near the end never reads past
  // the string.
  if (i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    cp = cp << 6 | (b(i + k) & 0x3F);
  }
  // Example: E0 80 80 decodes to 0, below 0x800, so it is overlong; ED A0 80 decodes to 0xD800, a
  // surrogate.
  if ((n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000) || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
    return 0;
  return n;
}

// The empty string counts as valid.
bool IsValidUtf8(const std::string& s) {
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t n = SequenceLength(s, i);
    if (!n) return false;
    i += n;
  }
  return true;
}

}  // namespace

std::string ToAnsi(const std::string& Utf8, const std::string& What) {
  std::string ansi = Utf8ToAnsi(Utf8);
  // The conversion is accepted only when converting back gives exactly the input.
  if (AnsiToUtf8(ansi) == Utf8) return ansi;
  // Something did not survive the way there and back: name the first
  // character that does not.
  for (std::size_t i = 0; i < Utf8.size();) {
    const std::size_t n = SequenceLength(Utf8, i);
    // Broken UTF-8 is reported before any character check, prefixed with What so the user sees
    // which value failed.
    if (!n) Fail(What + ": the text is not valid UTF-8");
    const std::string c = Utf8.substr(i, n);
    if (AnsiToUtf8(Utf8ToAnsi(c)) != c) Fail(What + ": '" + c + "' is not in the ANSI code page");
    i += n;
  }
  // Each character converts alone but not the whole (cannot happen with a
  // single-byte code page); refuse rather than store something else.
  Fail(What + ": the text does not convert to the ANSI code page");
}

std::string ToUtf8(const std::string& Ansi) {
  return AnsiToUtf8(Ansi);
}

std::string MessageText(const std::exception& E) {
  const std::string m = E.what();
  // A message that is not valid UTF-8 is taken as ANSI text and converted, so the tool prints
  // UTF-8 either way.
  return IsValidUtf8(m) ? m : AnsiToUtf8(m);
}

std::string ToBase64(const std::string& Bytes) {
  static const char* kB64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Each group of three bytes gives four characters, and a short last group is padded with '=';
  // "M" (0x4D) gives v = 0x4D0000, indices 19 and 16, so "TQ==".
  for (std::size_t i = 0; i < Bytes.size(); i += 3) {
    std::uint32_t v = static_cast<std::uint32_t>(static_cast<std::uint8_t>(Bytes[i])) << 16;
    if (i + 1 < Bytes.size()) v |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(Bytes[i + 1])) << 8;
    if (i + 2 < Bytes.size()) v |= static_cast<std::uint8_t>(Bytes[i + 2]);
    out += kB64[v >> 18 & 63];
    out += kB64[v >> 12 & 63];
    out += i + 1 < Bytes.size() ? kB64[v >> 6 & 63] : '=';
    out += i + 2 < Bytes.size() ? kB64[v & 63] : '=';
  }
  return out;
}

std::string WideToUtf8(const std::wstring& Wide) {
  std::string out;
  for (std::size_t i = 0; i < Wide.size(); ++i) {
    std::uint32_t cp = static_cast<std::uint32_t>(Wide[i]);
    // With a two-byte wchar_t, a high surrogate followed by a low one forms one code point: D83D
    // DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and ++i consumes the low half.
    if (sizeof(wchar_t) == 2 && cp >= 0xD800 && cp <= 0xDBFF && i + 1 < Wide.size() &&
        static_cast<std::uint32_t>(Wide[i + 1]) >= 0xDC00 &&
        static_cast<std::uint32_t>(Wide[i + 1]) <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<std::uint32_t>(Wide[++i]) - 0xDC00);
    } else if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
      cp = 0xFFFD;
    }
    json::AppendUtf8(out, cp);
  }
  return out;
}

// Quoted and unquoted pieces join into one word until whitespace: a'b c'"d" yields the single word
// "ab cd".
std::vector<std::string> SplitWords(const std::string& Line) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  for (std::size_t i = 0; i < Line.size(); ++i) {
    const char c = Line[i];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      if (inWord) words.push_back(word), word.clear(), inWord = false;
    } else if (c == '#' && !inWord) {
      break;
    } else if (c == '\'') {
      const std::size_t end = Line.find('\'', i + 1);
      if (end == std::string::npos) Fail("unterminated quote ' in the line");
      word += Line.substr(i + 1, end - i - 1);
      i = end;
      // Set even for '', so an empty quoted string still yields an empty word.
      inWord = true;
    } else if (c == '"') {
      std::size_t k = i + 1;
      for (;; ++k) {
        if (k >= Line.size()) Fail("unterminated quote \" in the line");
        if (Line[k] == '"') break;
        // Inside double quotes a backslash escapes only ", \, $ and `; before any other character
        // both stay, so "a\n" keeps the backslash.
        if (Line[k] == '\\' && k + 1 < Line.size() && std::strchr("\"\\$`", Line[k + 1])) ++k;
        word += Line[k];
      }
      i = k;
      inWord = true;
    } else if (c == '\\') {
      // A trailing backslash adds nothing but still starts a word.
      if (i + 1 < Line.size()) word += Line[++i];
      inWord = true;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(word);
  return words;
}

// FSaved is initialized from the shared FormatSettings before the body changes them to '.'
// decimals, no thousands separator, year-month-day dates joined to times by 'T', and
// "true"/"false".
TValueForms::TValueForms() : FSaved(FormatSettings()) {
  TFormatSettings& s = FormatSettings();
  s.DecimalSeparator = '.';
  s.ThousandSeparator = '\0';
  s.DateSeparator = '-';
  s.TimeSeparator = ':';
  s.ShortDateFormat = "yyyy/mm/dd";
  s.LongTimeFormat = "hh:nn:ss.zzz";
  s.DateTimeSeparator = 'T';
  s.TrueBoolStr = "true";
  s.FalseBoolStr = "false";
}

TValueForms::~TValueForms() {
  // Restores the saved settings when the object ends, also during exception unwinding.
  FormatSettings() = FSaved;
}

}  // namespace velmorak::zvdb
