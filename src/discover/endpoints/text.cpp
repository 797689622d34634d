// Comment blanking, brace matching and route joining: the small text operations every
// pattern-based extractor relies on to search code without matching inside comments.
#include "discover/endpoints/endpoints.hpp"

namespace tiravelon::endpoints {

namespace {

bool is_quote(char c) { return c == '"' || c == '\'' || c == '`'; }

// Spaces from `from` up to (not including) the next line feed or the end; returns that place.
size_t blank_line(std::string& out, size_t from) {
  size_t end = out.find('\n', from);
  if (end == std::string::npos) end = out.size();
  for (size_t k = from; k < end; ++k) out[k] = ' ';
  return end;
}

}  // namespace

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
  std::string out(text);
  const bool hash = family == Family::python;
  const size_t n = out.size();
  size_t i = 0;
  char quote = 0;  // the byte that opened the current string, or 0 outside strings
  while (i < n) {
    char b = out[i];
    if (quote) {
      if (b == '\\') {
        i += 2;
      } else {
        if (b == quote || (b == '\n' && quote != '`')) quote = 0;
        ++i;
      }
      continue;
    }
    if (is_quote(b)) {
      quote = b;
      ++i;
    } else if (hash && b == '#') {
      i = blank_line(out, i);
    } else if (!hash && b == '/' && i + 1 < n && out[i + 1] == '/') {
      i = blank_line(out, i);
    } else if (!hash && b == '/' && i + 1 < n && out[i + 1] == '*') {
      size_t close = text.find("*/", i + 2);
      size_t end = close == std::string_view::npos ? n : close + 2;
      for (size_t k = i; k < end; ++k) {
        if (out[k] != '\n') out[k] = ' ';
      }
      i = end;
    } else {
      ++i;
    }
  }
  return out;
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
