#include "discover/manifests/toml_depth.hpp"

#include <array>

namespace tiravelon::manifests {

namespace {

// The index just past the string that opens at `i` (a quote); past the text when unclosed. A
// single-line string also ends at a line feed, which the reader refuses anyway.
size_t skip_string(std::string_view t, size_t i) {
  const char quote = t[i];
  const bool escapes = quote == '"';
  const std::string_view triple = escapes ? "\"\"\"" : "'''";
  if (t.substr(i, 3) == triple) {
    for (size_t j = i + 3; j < t.size(); ++j) {
      if (escapes && t[j] == '\\') {
        ++j;
      } else if (t.substr(j, 3) == triple) {
        // Up to two more quotes may close the string as part of its content.
        size_t end = j + 3;
        for (int extra = 0; extra < 2 && end < t.size() && t[end] == quote; ++extra) ++end;
        return end;
      }
    }
    return t.size();
  }
  for (size_t j = i + 1; j < t.size(); ++j) {
    if (escapes && t[j] == '\\') {
      ++j;
    } else if (t[j] == quote) {
      return j + 1;
    } else if (t[j] == '\n') {
      return j;
    }
  }
  return t.size();
}

}  // namespace

bool toml_within_limits(std::string_view t) {
  std::array<size_t, TOML_MAX_NESTING> frames{};  // levels each open array or inline table adds
  size_t open = 0;        // arrays and inline tables open
  size_t below = 0;       // the sum of `frames[0..open)`
  size_t header = 0;      // parts of the current table header
  size_t key = 0;         // parts of the key whose '=' was met last, until its value opens or ends
  size_t run = 1;         // parts of the key being read: its dots plus one
  bool assigned = false;  // outside brackets: a '=' met since the line began
  const auto fits = [&] { return run <= TOML_MAX_KEY_PARTS && header + below + key + run <= TOML_MAX_DEPTH; };

  size_t i = 0;
  while (i < t.size()) {
    const char c = t[i];
    switch (c) {
      case '#':
        while (i < t.size() && t[i] != '\n') ++i;
        continue;
      case '"':
      case '\'':
        i = skip_string(t, i);
        continue;
      case '.':
        ++run;
        if (!fits()) return false;
        break;
      case '=':
        key = run;
        run = 1;
        if (open == 0) assigned = true;
        break;
      case ',':
        key = 0;
        run = 1;
        break;
      case '[':
        if (open == 0 && !assigned) {
          // A table header, "[a.b]" or "[[a.b]]": its parts are the depth of what follows it.
          header = 1;
          size_t j = i + 1;
          while (j < t.size() && t[j] != ']' && t[j] != '\n') {
            if (t[j] == '"' || t[j] == '\'') {
              j = skip_string(t, j);
              continue;
            }
            if (t[j] == '.' && ++header > TOML_MAX_KEY_PARTS) return false;
            ++j;
          }
          if (header > TOML_MAX_DEPTH) return false;
          key = 0;
          run = 1;
          i = j;
          continue;
        }
        [[fallthrough]];
      case '{':
        if (open == frames.size()) return false;
        frames[open] = key + 1;
        below += frames[open];
        ++open;
        key = 0;
        run = 1;
        if (!fits()) return false;
        break;
      case ']':
      case '}':
        if (open > 0) below -= frames[--open];
        key = 0;
        run = 1;
        break;
      case '\n':
        if (open == 0) {
          assigned = false;
          key = 0;
        }
        run = 1;
        break;
      default:
        break;
    }
    ++i;
  }
  return true;
}

}  // namespace tiravelon::manifests
