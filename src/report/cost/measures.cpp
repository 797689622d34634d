// Code measures of one front-end file: comments and literals stripped, decision points counted,
// meaningful lines hashed, auxiliary files told from their path. Each is one linear pass.
#include <array>
#include <cstring>

#include "report/cost/cost.hpp"
#include "report/cost/lines.hpp"
#include "core/text.hpp"
#include "core/unicode.hpp"

namespace tiravelon::cost {

namespace {

bool word_start(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$'; }
bool word_char(unsigned char c) { return word_start(c) || (c >= '0' && c <= '9'); }

/// Whether the text before `pos`, its trailing whitespace left out, ends with a dot.
bool after_dot(std::string_view text, size_t pos) {
  std::string_view before = unicode::trim_end(text.substr(0, pos));
  return before.ends_with('.');
}

// The count b must lie between 1 and 63, because shifting a 64-bit value by 64 is undefined; the
// rounds use 13, 16, 17, 21 and 32.
uint64_t rotl(uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

struct Sip {
  uint64_t v0 = 0x736f6d6570736575ULL, v1 = 0x646f72616e646f6dULL, v2 = 0x6c7967656e657261ULL,
           v3 = 0x7465646279746573ULL;
  void round() {
    v0 += v1;
    v1 = rotl(v1, 13);
    v1 ^= v0;
    v0 = rotl(v0, 32);
    v2 += v3;
    v3 = rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = rotl(v1, 17);
    v1 ^= v2;
    v2 = rotl(v2, 32);
  }
  // Takes in one 64-bit word. The word enters v3 before the round and v0 after it; both steps and
  // their order are part of SipHash.
  void block(uint64_t m) {
    v3 ^= m;
    round();
    v0 ^= m;
  }
};

// Puts the byte at the lowest address in the lowest bits, so hashes do not depend on the machine's
// byte order or on alignment. Here n may go from 0, which gives 0, to 8.
uint64_t load_le(const unsigned char* p, size_t n) {
  uint64_t m = 0;
  for (size_t i = 0; i < n; ++i) m |= static_cast<uint64_t>(p[i]) << (8 * i);
  return m;
}

}  // namespace

// Reduces each literal to its two quotes and drops comments, so that complexity() finds no keyword
// or operator inside them. For example, a = "if"; // for becomes a = ""; with its trailing space.
std::string strip(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    const char c = text[i];
    if (c == '"' || c == '\'' || c == '`') {
      out.push_back(c);
      size_t j = i + 1;
      while (j < n) {
        const char d = text[j];
        if (d == c) break;
        // A quoted string ends at the line feed even without its closing quote, so a stray quote
        // cannot swallow the rest of the file. Only a backtick literal runs on over several lines.
        if (d == '\n') {
          out.push_back('\n');
          if (c != '`') break;
        } else if (d == '\\') {
          ++j;  // the escaped byte goes with the backslash, a line feed included
        }
        ++j;
      }
      out.push_back(c);
      // A backslash as the last byte leaves j at n + 1, which this test brings back to n.
      i = j < n ? j + 1 : n;
      continue;
    }
    if (c == '/' && i + 1 < n && text[i + 1] == '/') {
      size_t nl = text.find('\n', i + 2);
      if (nl == std::string_view::npos) break;
      // Stops on the line feed itself, so the next turn copies it and the following line stays
      // separate.
      i = nl;
      continue;
    }
    if (c == '/' && i + 1 < n && text[i + 1] == '*') {
      size_t close = text.find("*/", i + 2);
      size_t end = close == std::string_view::npos ? n : close;
      for (size_t k = i + 2; k < end; ++k) {
        if (text[k] == '\n') out.push_back('\n');
      }
      i = close == std::string_view::npos ? n : close + 2;
      continue;
    }
    out.push_back(c);
    ++i;
  }
  return out;
}

// Starts at 1 and adds one per decision point: if (a && b) c = d ? 1 : 2; gives 1 + 1 for the
// keyword + 1 for && + 1 for the question mark = 4.
uint64_t complexity(std::string_view text) {
  static constexpr std::array<std::string_view, 5> KEYWORDS = {"if", "for", "while", "case", "catch"};
  const std::string s = strip(text);
  const size_t n = s.size();
  uint64_t count = 1;
  size_t i = 0;
  while (i < n) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (word_start(c)) {
      size_t j = i + 1;
      while (j < n && word_char(static_cast<unsigned char>(s[j]))) ++j;
      std::string_view word(s.data() + i, j - i);
      for (std::string_view k : KEYWORDS) {
        // Whole words are compared, so "notify" does not count, and a name after a dot, as in
        // promise.catch(), is a member rather than a keyword.
        if (word == k && !after_dot(s, i)) {
          ++count;
          break;
        }
      }
      i = j;
      continue;
    }
    const char next = i + 1 < n ? s[i + 1] : '\0';
    if ((c == '&' && next == '&') || (c == '|' && next == '|') || (c == '?' && next == '?')) {
      ++count;
      i += 2;
      continue;
    }
    if (c == '?' && (i + 1 >= n || (next != '.' && next != ':'))) ++count;
    ++i;
  }
  return count;
}

uint64_t siphash13(std::string_view bytes) {
  Sip s;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t len = bytes.size();
  size_t i = 0;
  for (; i + 8 <= len; i += 8) s.block(load_le(p + i, 8));
  // The last word holds the 0 to 7 remaining bytes and, in its top byte, the length modulo 256.
  // For 13 bytes, one full block is followed by a word with 5 bytes and the value 13.
  const uint64_t last = load_le(p + i, len - i) | (static_cast<uint64_t>(len & 0xff) << 56);
  s.block(last);
  s.v2 ^= 0xff;
  s.round();
  s.round();
  s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

std::unordered_set<uint64_t> significant_lines(std::string_view text) {
  std::unordered_set<uint64_t> out;
  std::string norm;
  for_each_line(text, [&](std::string_view line) {
    // Pieces between runs of whitespace, joined by one space.
    norm.clear();
    size_t pos = 0;
    bool gap = false;
    while (pos < line.size()) {
      size_t begin = pos;
      char32_t ch = unicode::decode(line, pos);
      if (unicode::is_white_space(ch)) {
        // Leading whitespace sets no gap, and a trailing gap is never written, so indentation does
        // not change the hash.
        gap = !norm.empty();
        continue;
      }
      if (gap) norm.push_back(' ');
      gap = false;
      norm.append(line.substr(begin, pos - begin));
    }
    // Counts bytes after normalization: "const  x = 1;" shrinks to 12 bytes and is kept, while
    // anything shorter is dropped.
    if (norm.size() < 12) return;
    if (norm.starts_with("import ") || norm.starts_with("//") || norm.starts_with("*") || norm.starts_with("/*")) return;
    // This byte never occurs in valid UTF-8 and so marks the end of the line. It is added after
    // the length test and must stay, or the hashes change.
    norm.push_back('\xff');
    out.insert(siphash13(norm));
  });
  return out;
}

bool is_aux(std::string_view path) {
  const std::string p = ascii_lower(path);
  const std::string_view name = file_name(p);
  // These are substring tests on the lower-cased path. The slash before "test/" matters:
  // src/latest/a.ts contains "test/" but not "/test/", and starts_with covers a folder at the
  // root.
  auto has = [&](std::string_view needle) { return p.find(needle) != std::string::npos; };
  return has(".test.") || has(".spec.") || has(".stories.") || has("__tests__/") || has("__mocks__/") ||
         p.starts_with("test/") || p.starts_with("tests/") || has("/test/") || has("/tests/") || has("cypress/") ||
         has("e2e/") || p.ends_with(".d.ts") || name.find(".config.") != std::string_view::npos ||
         name.starts_with("setuptests") || name == "gulpfile.js" || name == "gruntfile.js";
}

}  // namespace tiravelon::cost
