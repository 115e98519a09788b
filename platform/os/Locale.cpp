// Locale: the portable half — the rank tables built once from the backend's
// single-character comparison, the casing helpers, and the fixed Western
// European tables with the level-by-level comparison that the POSIX backend
// uses in place of CompareStringA.
#include "platform/os/Locale.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>

namespace velmorak::os {

namespace {
#include "platform/os/LocaleTables1252.inc"

// Ranks of the user-default locale, in the form the archive masks use: each
// character's rank (how many characters sort before it), the inverse table,
// and the upper- and lower-case mappings expressed in ranks.
struct TRankTables {
  std::array<std::uint8_t, 256> Rank{};
  std::array<std::uint8_t, 256> Inverse{};
  std::array<std::uint8_t, 256> UpperRank{};
  std::array<std::uint8_t, 256> LowerRank{};
  bool IsPermutation = false;
};

const TRankTables& RankTables() {
  static TRankTables tables;
  static std::once_flag once;
  std::call_once(once, [] {
    std::array<int, 256> rank{};
    for (int c = 0; c < 256; ++c)
      for (int d = 0; d < 256; ++d)
        if (detail::SystemCompareChar(static_cast<unsigned char>(d), static_cast<unsigned char>(c), false) <
            0)
          ++rank[c];
    std::array<bool, 256> seen{};
    bool permutation = true;
    for (int c = 0; c < 256; ++c) {
      if (rank[c] > 255 || seen[rank[c]]) {
        permutation = false;
        break;
      }
      seen[rank[c]] = true;
    }
    for (int c = 0; c < 256; ++c) tables.Rank[c] = static_cast<std::uint8_t>(std::min(rank[c], 255));
    if (permutation) {
      for (int c = 0; c < 256; ++c) tables.Inverse[tables.Rank[c]] = static_cast<std::uint8_t>(c);
      for (int c = 0; c < 256; ++c) {
        tables.UpperRank[tables.Rank[c]] =
            tables.Rank[detail::SystemUpperChar(static_cast<unsigned char>(c))];
        tables.LowerRank[tables.Rank[c]] =
            tables.Rank[detail::SystemLowerChar(static_cast<unsigned char>(c))];
      }
    }
    tables.IsPermutation = permutation;
  });
  return tables;
}

int Sign(int v) {
  return (v > 0) - (v < 0);
}

}  // namespace

int CompareAnsiChar(unsigned char a, unsigned char b, bool ignoreCase) {
  const TRankTables& t = RankTables();
  if (!t.IsPermutation) return Sign(detail::SystemCompareChar(a, b, ignoreCase));
  if (!ignoreCase) return Sign(int(t.Rank[a]) - int(t.Rank[b]));
  return Sign(int(t.UpperRank[t.Rank[a]]) - int(t.UpperRank[t.Rank[b]]));
}

int AnsiCompareStr(std::string_view a, std::string_view b) {
  return Sign(detail::SystemCompareString(a, b, false));
}
int AnsiCompareText(std::string_view a, std::string_view b) {
  return Sign(detail::SystemCompareString(a, b, true));
}
int AnsiCompareBuffers(const char* a, std::size_t sizeA, const char* b, std::size_t sizeB, bool ignoreCase) {
  return Sign(detail::SystemCompareBuffers(a, sizeA, b, sizeB, ignoreCase));
}

unsigned char AnsiUpperChar(unsigned char c) {
  return detail::SystemUpperChar(c);
}
unsigned char AnsiLowerChar(unsigned char c) {
  return detail::SystemLowerChar(c);
}

std::string AnsiUpperCase(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(detail::SystemUpperChar(static_cast<unsigned char>(c)));
  return out;
}
std::string AnsiLowerCase(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(detail::SystemLowerChar(static_cast<unsigned char>(c)));
  return out;
}

const TLocaleTables1252& LocaleTables1252() {
  static const TLocaleTables1252 tables{kRank1252,         kRankNoCase1252,   kRankBase1252,
                                        kIgnorable1252,    kUpper1252,        kLower1252,
                                        kOem850ToAnsi1252, kAnsi1252ToOem850, kAnsi1252ToUnicode};
  return tables;
}

namespace {

// The hyphen and the apostrophe weigh only when everything else is equal
// ("coop" < "co-op"), as in a word sort.
bool IsSpecial1252(std::uint8_t c) {
  return c == '-' || c == '\'';
}

// æ, Æ, œ, Œ and ß weigh as the two letters they join.
bool IsLigature1252(std::uint8_t c) {
  return c == 0xE6 || c == 0xC6 || c == 0x9C || c == 0x8C || c == 0xDF;
}

// The characters of a string that weigh in the letter levels, one at a time
// and without copying: characters the locale ignores and the special ones
// left out, ligatures as the letters they join (æ as "ae", ß as "ss").
class TWeighedChars {
 public:
  explicit TWeighedChars(std::string_view S) : FS(S) {}
  // False at the end.
  bool Next(std::uint8_t& C) {
    if (FPending) {
      C = FPending;
      FPending = 0;
      return true;
    }
    while (FAt < FS.size()) {
      const std::uint8_t c = static_cast<std::uint8_t>(FS[FAt++]);
      if (kIgnorable1252[c] || IsSpecial1252(c)) continue;
      switch (c) {
        case 0xE6:
          C = 'a', FPending = 'e';
          break;
        case 0xC6:
          C = 'A', FPending = 'E';
          break;
        case 0x9C:
          C = 'o', FPending = 'e';
          break;
        case 0x8C:
          C = 'O', FPending = 'E';
          break;
        case 0xDF:
          C = 's', FPending = 's';
          break;
        default:
          C = c;
          break;
      }
      return true;
    }
    return false;
  }

 private:
  std::string_view FS;
  std::size_t FAt = 0;
  std::uint8_t FPending = 0;  // the second letter of a ligature
};

// Characters that are neither ignored, nor special, nor ligatures: each
// weighs as itself, once, at every level.
const std::array<bool, 256> kPlainWeight1252 = [] {
  std::array<bool, 256> plain{};
  for (int c = 0; c < 256; ++c) {
    const auto u = static_cast<std::uint8_t>(c);
    plain[u] = !kIgnorable1252[u] && !IsSpecial1252(u) && !IsLigature1252(u);
  }
  return plain;
}();

// The special characters of a string with their positions, one at a time.
class TSpecialChars {
 public:
  explicit TSpecialChars(std::string_view S) : FS(S) {}
  bool Next(std::size_t& Pos, std::uint8_t& C) {
    while (FAt < FS.size()) {
      const std::uint8_t c = static_cast<std::uint8_t>(FS[FAt++]);
      if (kIgnorable1252[c] || !IsSpecial1252(c)) continue;
      Pos = FAt - 1, C = c;
      return true;
    }
    return false;
  }

 private:
  std::string_view FS;
  std::size_t FAt = 0;
};

// At the first difference of two texts that share what precedes it: -1 or
// 1 when the letter level decides there at once (a text that ended against
// a plain letter, or two plain letters of different weight), else 0.
int DecideAtDifference(bool endA, std::uint8_t ca, bool endB, std::uint8_t cb) {
  if (endA) return kPlainWeight1252[cb] ? -1 : 0;
  if (endB) return kPlainWeight1252[ca] ? 1 : 0;
  if (kPlainWeight1252[ca] && kPlainWeight1252[cb] && kRankBase1252[ca] != kRankBase1252[cb])
    return kRankBase1252[ca] < kRankBase1252[cb] ? -1 : 1;
  return 0;
}

}  // namespace

// Keys are compared where they are, with no copy: this runs for every key
// comparison of the database's text indexes.
int CompareAnsi1252(std::string_view a, std::string_view b, bool ignoreCase) {
  // A shared start weighs alike in both strings at every level and moves
  // their special characters equally, so the order is that of what follows
  // it. Most keys then differ in characters that weigh as themselves: when
  // those are different letters, or one string ends there, the letter level
  // decides at once.
  const std::size_t shorter = std::min(a.size(), b.size());
  std::size_t i = 0;
  while (i < shorter && a[i] == b[i]) ++i;
  const bool moreA = i < a.size(), moreB = i < b.size();
  if (!moreA && !moreB) return 0;
  const std::uint8_t ca = moreA ? static_cast<std::uint8_t>(a[i]) : 0;
  const std::uint8_t cb = moreB ? static_cast<std::uint8_t>(b[i]) : 0;
  if (const int decided = DecideAtDifference(!moreA, ca, !moreB, cb)) return decided;
  a.remove_prefix(i);
  b.remove_prefix(i);

  // Level by level: the letters alone, then with their accents, then with
  // their case; the first level that tells the strings apart decides, and
  // within a level a string that ends first sorts first.
  const std::uint8_t* levels[3] = {kRankBase1252, kRankNoCase1252, kRank1252};
  const int count = ignoreCase ? 2 : 3;
  for (int level = 0; level < count; ++level) {
    const std::uint8_t* rank = levels[level];
    TWeighedChars x(a), y(b);
    for (;;) {
      std::uint8_t cx = 0, cy = 0;
      const bool hx = x.Next(cx), hy = y.Next(cy);
      if (!hx || !hy) {
        if (hx != hy) return hx ? 1 : -1;
        break;
      }
      if (rank[cx] != rank[cy]) return rank[cx] < rank[cy] ? -1 : 1;
    }
  }
  TSpecialChars x(a), y(b);
  for (;;) {
    std::size_t px = 0, py = 0;
    std::uint8_t cx = 0, cy = 0;
    const bool hx = x.Next(px, cx), hy = y.Next(py, cy);
    if (!hx || !hy) return hx == hy ? 0 : (hx ? 1 : -1);
    // A special character further along the string sorts first.
    if (px != py) return px > py ? -1 : 1;
    if (cx != cy) return kRank1252[cx] < kRank1252[cy] ? -1 : 1;
  }
}

int CompareAnsi1252Buffers(const char* a, std::size_t sizeA, const char* b, std::size_t sizeB,
                           bool ignoreCase) {
  // The shared start and the two ends in one pass; then the shortcut of
  // CompareAnsi1252, which would find this same start again.
  const std::size_t bound = std::min(sizeA, sizeB);
  std::size_t i = 0;
  // Eight bytes at a time while they are alike and hold no NUL.
  constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
  for (; i + 8 <= bound; i += 8) {
    std::uint64_t x, y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    // The lowest bit set marks the first differing byte, or the first NUL.
    const std::uint64_t stop = (x ^ y) | ((x - kOnes) & ~x & kHighs);
    if (stop != 0) {
#if defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
      i += static_cast<std::size_t>(__builtin_ctzll(stop)) / 8;
#endif
      break;
    }
  }
  while (i < bound && a[i] == b[i] && a[i] != 0) ++i;
  const auto ca = static_cast<std::uint8_t>(i < sizeA ? a[i] : 0);  // 0: the text ended
  const auto cb = static_cast<std::uint8_t>(i < sizeB ? b[i] : 0);
  if (ca == cb) return 0;
  if (const int decided = DecideAtDifference(ca == 0, ca, cb == 0, cb)) return decided;
  // What follows the shared start orders the texts as the whole would.
  const std::size_t restA = ca ? strnlen(a + i, sizeA - i) : 0, restB = cb ? strnlen(b + i, sizeB - i) : 0;
  return CompareAnsi1252(std::string_view(a + i, restA), std::string_view(b + i, restB), ignoreCase);
}

}  // namespace velmorak::os
