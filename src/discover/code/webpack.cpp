/*
 * Reduces a folder expression to a path by mutual recursion: webpack_path recognises the form of
 * one expression, and call folds the arguments of a path function, handing those that are not
 * literals back to webpack_path. Constants are looked up in the configuration's text and their
 * initialisers evaluated the same way. A failure at any level makes the whole expression yield
 * nothing.
 */
#include "discover/code/webpack.hpp"

#include <fmt/format.h>

#include "core/regex.hpp"
#include "core/unicode.hpp"
#include "discover/code/relpath.hpp"

namespace tiravelon::code {

namespace {

bool is_quote(char c) { return c == '"' || c == '\''; }

// The text between the quotes of a string literal, or nothing.
std::optional<std::string_view> literal(std::string_view expr) {
  if (expr.size() >= 2 && is_quote(expr.front()) && is_quote(expr.back())) {
    return expr.substr(1, expr.size() - 2);
  }
  return std::nullopt;
}

bool is_name(std::string_view expr) {
  for (size_t i = 0; i < expr.size();) {
    char32_t c = unicode::decode(expr, i);
    if (!(unicode::is_alphanumeric(c) || c == '$' || c == '_')) return false;
  }
  return true;
}

std::optional<std::string> call(std::string_view args, std::string_view config_text,
                                 std::string_view config_dir, uint8_t depth) {
  std::optional<std::string> acc;
  bool any = false;
  for (std::string_view piece : split_top(args)) {
    any = true;
    std::string_view arg = unicode::trim(piece);
    if (auto inner = literal(arg)) {
      while (inner->starts_with("./")) inner->remove_prefix(2);
      // Each literal is applied to the path gathered so far, the first one to the configuration's
      // folder. With folder "web", the arguments `__dirname, "src", "./ui"` give "web", "web/src"
      // and "web/src/ui".
      auto joined = normalize(acc ? std::string_view(*acc) : config_dir, *inner);
      if (!joined) return std::nullopt;
      acc = std::move(joined);
    } else {
      auto value = webpack_path(arg, config_text, config_dir, static_cast<uint8_t>(depth + 1));
      if (!value) return std::nullopt;
      acc = std::move(value);
    }
  }
  if (!any) return std::nullopt;
  return acc;
}

}  // namespace

// "a, [b, c]," gives "a" and " [b, c]": the inner comma sits at depth 1, and the blank rest after
// the last comma is left out.
std::vector<std::string_view> split_top(std::string_view text) {
  std::vector<std::string_view> pieces;
  long depth = 0;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '(' || c == '[' || c == '{') {
      ++depth;
    } else if (c == ')' || c == ']' || c == '}') {
      --depth;
    } else if (c == ',' && depth == 0) {
      pieces.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  std::string_view last = text.substr(start);
  if (!unicode::trim(last).empty()) pieces.push_back(last);
  return pieces;
}

std::optional<std::string> webpack_path(std::string_view expr, std::string_view config_text,
                                        std::string_view config_dir, uint8_t depth) {
  // The depth grows with each nested argument and each constant followed, so a constant defined by
  // itself ends here instead of recursing without limit.
  if (depth > 10) return std::nullopt;
  expr = unicode::trim(expr);
  while (expr.ends_with(',')) expr.remove_suffix(1);
  if (expr.empty()) return std::nullopt;
  if (expr == "__dirname") return std::string(config_dir);
  if (auto inner = literal(expr)) return normalize(config_dir, *inner);
  for (std::string_view head : {std::string_view("path.resolve("), std::string_view("path.join(")}) {
    if (expr.starts_with(head) && expr.size() > head.size() && expr.ends_with(')')) {
      return call(expr.substr(head.size(), expr.size() - head.size() - 1), config_text, config_dir,
                  depth);
    }
  }
  if (is_name(expr)) {
    // The name is escaped because it may hold '$', which has a meaning of its own in a pattern.
    // The first declaration in the text is taken, whatever its scope, and its value is read up to
    // a semicolon or the end of the line.
    auto pattern = Regex::try_new(
        fmt::format("\\b(?:const|let|var)\\s+{}\\s*=\\s*([^;\\n]+)", Regex::escape(expr)));
    if (!pattern) return std::nullopt;
    auto m = pattern->find(config_text);
    if (!m) return std::nullopt;
    return webpack_path(m->group(1), config_text, config_dir, static_cast<uint8_t>(depth + 1));
  }
  return std::nullopt;
}

}  // namespace tiravelon::code
