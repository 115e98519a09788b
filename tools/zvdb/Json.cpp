// Json: a recursive-descent reader; see the header.
#include "tools/zvdb/Json.h"

#include <cctype>
#include <stdexcept>

#include "platform/classes/SysUtils.h"

namespace velmorak::json {

// Turns JSON text into a Value tree and quotes strings for output. Parse builds a Parser over the
// caller's text. Its Document reads one value through the recursive Parse and its helpers, which
// all advance the single offset p_, and then requires that only whitespace remain. Objects keep
// their members in input order, duplicates included, so Find's linear search returns the first
// match. Numbers are kept as their written text once std::stod accepts them, and String decodes
// escapes to UTF-8 through AppendUtf8.
const Value* Value::Find(const std::string& name) const {
  for (const auto& [k, v] : members)
    if (k == name) return &v;
  return nullptr;
}

// Looks only at the text: "-0" and "42" count as integers, while "1e3" and "2.0" do not, although
// their values are whole.
bool Value::IsInteger() const {
  return kind == Number && text.find_first_of(".eE") == std::string::npos;
}

// The range of cp picks the length: one byte below 0x80, two below 0x800, three below 0x10000,
// else four. For U+00E9 this gives 0xC0|3 = 0xC3, then 0x80|0x29 = 0xA9.
void AppendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | cp >> 6);
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | cp >> 12);
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | cp >> 18);
    out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

namespace {

class Parser {
 public:
  // Only a reference to the text is kept, so the string must outlive the Parser.
  explicit Parser(const std::string& s) : s_(s) {}

  Value Document() {
    Value v = Parse(0);
    Space();
    if (p_ != s_.size()) Fail("text after the end of the document");
    return v;
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const {
    // Counts bytes, not characters, so a column on a line holding multi-byte UTF-8 runs past the
    // visible position.
    int line = 1, col = 1;
    for (std::size_t i = 0; i < p_ && i < s_.size(); ++i) {
      if (s_[i] == '\n')
        ++line, col = 1;
      else
        ++col;
    }
    throw Exception(Format("JSON error at line %d, column %d: %s", line, col, what.c_str()));
  }
  void Space() {
    while (p_ < s_.size() && (s_[p_] == ' ' || s_[p_] == '\t' || s_[p_] == '\n' || s_[p_] == '\r')) ++p_;
  }
  bool Take(char c) {
    Space();
    if (p_ < s_.size() && s_[p_] == c) {
      ++p_;
      return true;
    }
    return false;
  }
  void Expect(char c) {
    if (!Take(c)) Fail(std::string("'") + c + "' expected");
  }
  // Skips no whitespace, since Parse calls Space first. Parse calls this only while p_ is below
  // s_.size(), so compare stays in range.
  bool Word(const char* w) {
    const std::size_t n = std::char_traits<char>::length(w);
    if (s_.compare(p_, n, w) == 0) {
      p_ += n;
      return true;
    }
    return false;
  }

  Value Parse(int depth) {
    // Each object or array level adds one, so input nested deeper than 200 fails with a message
    // instead of exhausting the stack.
    if (depth > 200) Fail("nesting too deep");
    Space();
    if (p_ >= s_.size()) Fail("value expected");
    Value v;
    const char c = s_[p_];
    if (c == '{') {
      ++p_;
      v.kind = Value::Object;
      // An empty container is accepted only right after its opening bracket. With "[1,]", the
      // element Parse meets ']' and fails with "value expected". With {"a":1,}, the member-name
      // check fails.
      if (Take('}')) return v;
      do {
        Space();
        if (p_ >= s_.size() || s_[p_] != '"') Fail("member name expected");
        std::string name = String();
        Expect(':');
        v.members.push_back({std::move(name), Parse(depth + 1)});
      } while (Take(','));
      Expect('}');
    } else if (c == '[') {
      ++p_;
      v.kind = Value::Array;
      if (Take(']')) return v;
      do v.items.push_back(Parse(depth + 1));
      while (Take(','));
      Expect(']');
    } else if (c == '"') {
      v.kind = Value::String;
      v.text = String();
    } else if (Word("true")) {
      v.kind = Value::Bool;
      v.boolean = true;
    } else if (Word("false")) {
      v.kind = Value::Bool;
    } else if (Word("null")) {
      v.kind = Value::Null;
    } else if (c == '-' || std::isdigit(static_cast<unsigned char>(c))) {
      const std::size_t start = p_;
      if (s_[p_] == '-') ++p_;
      // Scans a loose run of digits, dots, signs and exponent letters, then lets std::stod judge
      // it. "-12.5e3" is consumed whole. "1-2" stops after one character, so used differs from the
      // length and the number is refused.
      while (p_ < s_.size() && (std::isdigit(static_cast<unsigned char>(s_[p_])) || s_[p_] == '.' ||
                                s_[p_] == 'e' || s_[p_] == 'E' || s_[p_] == '+' || s_[p_] == '-'))
        ++p_;
      v.kind = Value::Number;
      v.text = s_.substr(start, p_ - start);
      try {
        std::size_t used = 0;
        std::stod(v.text, &used);
        if (used != v.text.size()) Fail("bad number");
      } catch (const std::logic_error&) {
        Fail("bad number");
      }
    } else {
      Fail("value expected");
    }
    return v;
  }

  std::uint32_t Hex4() {
    if (p_ + 4 > s_.size()) Fail("bad \\u escape");
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      const char h = s_[p_++];
      v <<= 4;
      if (h >= '0' && h <= '9')
        v |= static_cast<std::uint32_t>(h - '0');
      else if (h >= 'a' && h <= 'f')
        v |= static_cast<std::uint32_t>(h - 'a' + 10);
      else if (h >= 'A' && h <= 'F')
        v |= static_cast<std::uint32_t>(h - 'A' + 10);
      else
        Fail("bad \\u escape");
    }
    return v;
  }
  std::string String() {
    ++p_;  // the opening quote
    std::string out;
    for (;;) {
      if (p_ >= s_.size()) Fail("unterminated string");
      const char c = s_[p_++];
      if (c == '"') return out;
      // The cast keeps UTF-8 bytes of 0x80 and above, which are negative as a signed char, from
      // being counted as control characters; they are copied unchanged.
      if (static_cast<unsigned char>(c) < 0x20) Fail("control character in a string");
      if (c != '\\') {
        out += c;
        continue;
      }
      if (p_ >= s_.size()) Fail("unterminated string");
      switch (const char e = s_[p_++]) {
        case '"':
          out += '"';
          break;
        case '\\':
          out += '\\';
          break;
        case '/':
          out += '/';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          std::uint32_t cp = Hex4();
          if (cp >= 0xD800 && cp < 0xDC00 && p_ + 1 < s_.size() && s_[p_] == '\\' && s_[p_ + 1] == 'u') {
            p_ += 2;
            const std::uint32_t lo = Hex4();
            if (lo < 0xDC00 || lo > 0xDFFF) Fail("bad surrogate pair");
            cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
          }
          AppendUtf8(out, cp);
          break;
        }
        default:
          Fail(std::string("bad escape \\") + e);
      }
    }
  }

  const std::string& s_;
  std::size_t p_ = 0;
};

}  // namespace

Value Parse(const std::string& text) {
  return Parser(text).Document();
}

std::string Quote(const std::string& utf8) {
  std::string out = "\"";
  for (const char c : utf8) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20)
          out += Format("\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
        else
          out += c;
    }
  }
  return out + "\"";
}

}  // namespace velmorak::json
