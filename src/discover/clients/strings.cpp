// Evaluation of URL expressions and reduction of URLs to path templates, on source text alone.
#include "discover/clients/strings.hpp"

#include <vector>

#include "core/regex.hpp"
#include "core/text.hpp"
#include "core/unicode.hpp"
#include "discover/clients/patterns.hpp"

namespace tiravelon::clients {

namespace {

constexpr unsigned MAX_DEPTH = 5;

bool is_quote(char c) { return c == '"' || c == '\'' || c == '`'; }
bool is_open(char c) { return c == '(' || c == '[' || c == '{'; }
bool is_close(char c) { return c == ')' || c == ']' || c == '}'; }

// Whether every character of `text` is a Unicode letter or digit, or one of `extra`.
bool all_word(std::string_view text, std::string_view extra) {
  size_t pos = 0;
  while (pos < text.size()) {
    if (extra.find(text[pos]) != std::string_view::npos) {
      ++pos;
      continue;
    }
    if (!unicode::is_alphanumeric(unicode::decode(text, pos))) return false;
  }
  return true;
}

// The pieces of `text` between the '+' signs that stand outside quotes and brackets.
std::vector<std::string_view> concatenation(std::string_view text) {
  std::vector<std::string_view> pieces;
  char quote = 0;
  long depth = 0;  // may go below zero, and then no '+' splits
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (is_quote(c)) {
      quote = c;
    } else if (is_open(c)) {
      ++depth;
    } else if (is_close(c)) {
      --depth;
    } else if (c == '+' && depth == 0) {
      pieces.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  pieces.push_back(text.substr(start));
  return pieces;
}

// The value of `name` in `source`, evaluated one level deeper; nothing when unknown.
std::optional<std::string> lookup(std::string_view name, std::string_view source, size_t before,
                                  endpoints::Family language, unsigned depth) {
  if (name.empty()) return std::nullopt;
  auto value = assignment(name, source, before);
  if (!value) return std::nullopt;
  return evaluate(*value, source, before, language, depth + 1);
}

// `body` with every `marker`...'}' hole replaced by the value of the name inside it, or "{}".
std::string interpolate(std::string_view body, std::string_view marker, std::string_view source, size_t before,
                        endpoints::Family language, unsigned depth) {
  std::string out;
  std::string_view rest = body;
  while (true) {
    size_t at = rest.find(marker);
    if (at == std::string_view::npos) {
      out += rest;
      break;
    }
    out += rest.substr(0, at);
    std::string_view after = rest.substr(at + marker.size());
    size_t close = after.find('}');
    if (close == std::string_view::npos) break;  // an unclosed hole drops the rest
    std::string_view inner = after.substr(0, close);
    inner = unicode::trim(inner.substr(0, inner.find_first_of(":,")));  // C# format and alignment
    std::optional<std::string> value;
    if (all_word(inner, "._")) value = lookup(strip_prefixes(inner, "this."), source, before, language, depth);
    out += value ? *value : std::string(PLACEHOLDER);
    rest = after.substr(close + 1);
  }
  return out;
}

}  // namespace

size_t top_level_end(std::string_view text) {
  size_t depth = 0;
  char quote = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quote) {
      if (c == '\\' && quote != '`') {
        if (++i >= text.size()) return text.size();
      } else if (c == quote) {
        quote = 0;
      }
    } else if (is_quote(c)) {
      quote = c;
    } else if (is_open(c)) {
      ++depth;
    } else if (is_close(c)) {
      if (depth == 0) return i;
      --depth;
    } else if ((c == ',' || c == ';') && depth == 0) {
      return i;
    }
  }
  return text.size();
}

size_t call_len(std::string_view text) {
  size_t depth = 1;
  char quote = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (is_quote(c)) {
      quote = c;
    } else if (is_open(c)) {
      ++depth;
    } else if (is_close(c) && --depth == 0) {
      return i;
    }
  }
  return text.size();
}

std::optional<std::string_view> literal(std::string_view text, char prefix, std::string_view quotes) {
  if (text.size() < 3 || text[0] != prefix) return std::nullopt;
  char quote = text[1];
  if (quotes.find(quote) == std::string_view::npos || text.back() != quote) return std::nullopt;
  return text.substr(2, text.size() - 3);
}

std::optional<std::string_view> assignment(std::string_view name, std::string_view source, size_t before) {
  const Regex* re = Regex::cached(R"(\b)" + Regex::escape(name) + R"(\s*(?::=|=)\s*([^=;\n][^;\n]*))");
  if (!re) return std::nullopt;
  auto matches = re->find_all(source);
  const Match* chosen = nullptr;
  for (const Match& m : matches) {
    if (m.start() < before) chosen = &m;
  }
  if (!chosen && matches.size() == 1) chosen = &matches.front();
  if (!chosen) return std::nullopt;
  std::string_view value = unicode::trim(chosen->group(1));
  return unicode::trim(value.substr(0, top_level_end(value)));
}

std::optional<std::string> evaluate(std::string_view expression, std::string_view source, size_t before,
                                    endpoints::Family language, unsigned depth) {
  using endpoints::Family;
  std::string_view t = unicode::trim(expression);
  if (t.empty() || depth >= MAX_DEPTH) return std::nullopt;

  auto pieces = concatenation(t);
  if (pieces.size() > 1) {
    std::string joined;
    for (std::string_view piece : pieces) {
      auto value = evaluate(piece, source, before, language, depth + 1);
      joined += value ? *value : std::string(PLACEHOLDER);
    }
    // An unknown base (a variable holding the server address) leaves the whole URL unknown.
    if (joined.starts_with(PLACEHOLDER)) return std::nullopt;
    return joined;
  }

  if (language == Family::python) {
    if (auto raw = literal(t, 'r', "\"'")) return std::string(*raw);
  }
  if (language == Family::csharp) {
    auto body = literal(t, '$', "\"");
    if (!body) body = literal(t, '@', "\"");
    if (body) return interpolate(*body, "{", source, before, language, depth);
  }
  if (language == Family::javascript && t.size() >= 2 && t.front() == '`' && t.back() == '`') {
    return interpolate(t.substr(1, t.size() - 2), "${", source, before, language, depth);
  }
  if (language == Family::python) {
    if (auto body = literal(t, 'f', "\"'")) return interpolate(*body, "{", source, before, language, depth);
  }
  if (t.size() >= 2 && is_quote(t.front()) && t.back() == t.front()) return std::string(t.substr(1, t.size() - 2));

  constexpr std::string_view SPRINTF = "fmt.Sprintf(";
  if (t.starts_with(SPRINTF) && t.size() > SPRINTF.size() && t.back() == ')') {
    std::string_view args = t.substr(SPRINTF.size(), t.size() - SPRINTF.size() - 1);
    auto format = evaluate(args.substr(0, top_level_end(args)), source, before, language, depth + 1);
    if (!format) return std::nullopt;
    std::string out;
    size_t last = 0;
    for (const Match& m : pattern(Pattern::printf_verb).find_all(*format)) {
      out.append(*format, last, m.start() - last);
      out += PLACEHOLDER;
      last = m.end();
    }
    out.append(*format, last);
    return out;
  }

  std::string_view name = strip_prefixes(strip_prefixes(t, "this."), "self.");
  if (!all_word(name, "_")) return std::nullopt;  // a member access, a call or an operator
  return lookup(name, source, before, language, depth);
}

std::optional<std::string> url_path(std::string_view url) {
  std::string_view s = url.substr(0, url.find_first_of("?#"));
  for (size_t pos = 0; pos < s.size();) {
    size_t at = pos;
    if (unicode::is_white_space(unicode::decode(s, pos))) {
      s = s.substr(0, at);
      break;
    }
  }
  while (!s.empty() && is_quote(s.back())) s.remove_suffix(1);

  // A placeholder glued to the end of the last segment is a query or suffix from a variable; one
  // after a '/' is a path parameter and stays.
  if (s.size() > 2 && s.ends_with(PLACEHOLDER) && s[s.size() - 3] != '/' && !s.ends_with("{}{}") &&
      s.substr(0, s.size() - 2).find('/') != std::string_view::npos) {
    s.remove_suffix(2);
  }

  std::string_view path;
  if (size_t scheme = s.find("://"); scheme != std::string_view::npos) {
    std::string_view rest = s.substr(scheme + 3);
    if (size_t slash = rest.find('/'); slash != std::string_view::npos) {
      path = rest.substr(slash);
    } else if (rest.find(PLACEHOLDER) != std::string_view::npos && !rest.starts_with(PLACEHOLDER)) {
      return std::nullopt;  // the path may go on inside the unknown part of the host
    } else {
      path = "/";
    }
  } else {
    if (s.starts_with(PLACEHOLDER)) return std::nullopt;
    path = s;
  }

  std::string joined;
  bool first = true;
  for (std::string_view segment : split(path, '/')) {
    if (!first) joined += '/';
    first = false;
    bool param = !segment.empty() && (segment.front() == ':' || (segment.front() == '{' && segment.back() == '}'));
    joined += param ? PLACEHOLDER : segment;
  }
  std::string_view body = joined;
  while (body.starts_with('/')) body.remove_prefix(1);
  return "/" + std::string(body);
}

}  // namespace tiravelon::clients
