// Comment blanking, brace matching and route joining: the small text operations every
// pattern-based extractor relies on to search code without matching inside comments.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "discover/endpoints/endpoints.hpp"
#include "discover/endpoints/families.hpp"

namespace tiravelon::endpoints {

namespace {

constexpr uint64_t ONES = 0x0101010101010101ULL;
constexpr uint64_t HIGHS = 0x8080808080808080ULL;

// The high bit of every byte of `word` that equals `c`. Borrows can only mark bytes above a true
// match, so the lowest bit set is always exact.
constexpr uint64_t bytes_equal(uint64_t word, char c) {
  uint64_t x = word ^ (ONES * static_cast<uint8_t>(c));
  return (x - ONES) & ~x & HIGHS;
}

// The first place at or after `from` holding one of `set`, or the size of `s`. Code runs long
// between quotes and comment marks, so eight bytes are tested at a time.
template <size_t N>
size_t find_any(std::string_view s, size_t from, const std::array<char, N>& set) {
  const size_t n = s.size();
  if constexpr (std::endian::native == std::endian::little) {
    for (; from + 8 <= n; from += 8) {
      uint64_t word;
      std::memcpy(&word, s.data() + from, 8);
      uint64_t hits = 0;
      for (char c : set) hits |= bytes_equal(word, c);
      if (hits) return from + static_cast<size_t>(std::countr_zero(hits)) / 8;
    }
  }
  for (; from < n; ++from) {
    if (std::find(set.begin(), set.end(), s[from]) != set.end()) return from;
  }
  return n;
}

// Spaces from `from` up to (not including) the next line feed or the end; returns that place.
size_t blank_line(std::string& out, size_t from) {
  size_t end = out.find('\n', from);
  if (end == std::string::npos) end = out.size();
  std::memset(out.data() + from, ' ', end - from);
  return end;
}

// Spaces over `[from, end)` except its line feeds.
void blank_block(std::string& out, size_t from, size_t end) {
  while (from < end) {
    const char* lf = static_cast<const char*>(std::memchr(out.data() + from, '\n', end - from));
    size_t stop = lf ? static_cast<size_t>(lf - out.data()) : end;
    std::memset(out.data() + from, ' ', stop - from);
    from = stop + 1;
  }
}

}  // namespace

size_t skip_string(std::string_view s, size_t from, char quote) {
  const size_t n = s.size();
  while (from < n) {
    from = find_any(s, from, std::array<char, 3>{quote, '\\', '\n'});
    if (from >= n) break;
    char b = s[from];
    if (b == '\\') {
      from += 2;
    } else if (b == quote || quote != '`') {
      return from + 1;
    } else {
      ++from;
    }
  }
  return from;
}

bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool is_name_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
         static_cast<unsigned char>(c) >= 0x80;
}

std::optional<Family> family_of(code::Lang lang) {
  switch (lang) {
    case code::Lang::typescript:
    case code::Lang::tsx:
    case code::Lang::javascript: return Family::javascript;
    case code::Lang::python: return Family::python;
    case code::Lang::go: return Family::go;
    case code::Lang::csharp: return Family::csharp;
    case code::Lang::java: return Family::java;
    case code::Lang::markup: return std::nullopt;
  }
  return std::nullopt;
}

std::string blank_comments(std::string_view text, Family family) {
  std::string out;
  blank_comments_into(text, family, out);
  return out;
}

void blank_comments_into(std::string_view text, Family family, std::string& out) {
  out.assign(text);
  const bool hash = family == Family::python;
  const char lead = hash ? '#' : '/';
  const size_t n = out.size();
  size_t i = 0;
  while ((i = find_any(text, i, std::array<char, 4>{'"', '\'', '`', lead})) < n) {
    if (text[i] != lead) {
      i = skip_string(text, i + 1, text[i]);
    } else if (hash || (i + 1 < n && text[i + 1] == '/')) {
      i = blank_line(out, i);
    } else if (i + 1 < n && text[i + 1] == '*') {
      size_t close = text.find("*/", i + 2);
      size_t end = close == std::string_view::npos ? n : close + 2;
      blank_block(out, i, end);
      i = end;
    } else {
      ++i;
    }
  }
}

size_t matching_brace(std::string_view text) {
  size_t depth = 1;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '{') {
      ++depth;
    } else if (text[i] == '}' && --depth == 0) {
      return i;
    }
  }
  return text.size();
}

std::string join_route(std::string_view prefix, std::string_view path) {
  while (!prefix.empty() && prefix.front() == '/') prefix.remove_prefix(1);
  while (!prefix.empty() && prefix.back() == '/') prefix.remove_suffix(1);
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  std::string r = "/";
  if (prefix.empty()) {
    r += path;
  } else if (path.empty()) {
    r += prefix;
  } else {
    r += prefix;
    r += '/';
    r += path;
  }
  while (r.size() > 1 && r.back() == '/') r.pop_back();
  return r;
}

}  // namespace tiravelon::endpoints
