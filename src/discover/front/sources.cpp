// Which files are front-end sources, the script text of single-file components, and the small
// text helpers the rest of the area shares.
#include <algorithm>
#include <array>

#include "core/regex.hpp"
#include "core/text.hpp"
#include "core/unicode.hpp"
#include "discover/endpoints/endpoints.hpp"
#include "discover/front/calls.hpp"
#include "discover/front/front.hpp"
#include "discover/front/patterns.hpp"

namespace tiravelon::front {

bool is_front_source(std::string_view path) {
  static constexpr std::array<std::string_view, 10> EXTENSIONS = {"js",  "ts",  "jsx", "tsx", "mjs",
                                                                  "cjs", "mts", "cts", "vue", "svelte"};
  std::string lower = ascii_lower(path);
  size_t dot = lower.rfind('.');
  if (dot == std::string::npos) return false;
  std::string_view extension = std::string_view(lower).substr(dot + 1);
  return std::find(EXTENSIONS.begin(), EXTENSIONS.end(), extension) != EXTENSIONS.end();
}

std::string script_view(std::string_view path, std::string_view text) {
  size_t dot = path.rfind('.');
  std::string_view extension = dot == std::string_view::npos ? std::string_view() : path.substr(dot + 1);
  if (dot == std::string_view::npos || (extension != "vue" && extension != "svelte")) return std::string(text);
  std::string out(text.size(), ' ');
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') out[i] = '\n';
  }
  // A block runs from its opening tag to the first closing tag after it, in any letter case. The
  // closing tag is searched on its own, so a long block costs one linear search, and when an
  // opening tag has no closing tag no later one has either.
  size_t pos = 0;
  while (auto open = pattern(Pattern::script_open).find(text, pos)) {
    auto close = pattern(Pattern::script_close).find(text, open->end());
    if (!close) break;
    std::copy(text.begin() + open->end(), text.begin() + close->start(), out.begin() + open->end());
    pos = close->end();
  }
  if (!unicode::is_valid_utf8(out)) return std::string();
  return out;
}

std::shared_ptr<const Regex> cached_regex(std::string_view pattern) { return Regex::cached(pattern); }

Braces::Braces(std::string_view text) : text_(text) {
  std::vector<size_t> open;  // indexes into pairs_ of the braces not closed yet
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '{') {
      open.push_back(pairs_.size());
      pairs_.emplace_back(i, text.size());
    } else if (text[i] == '}' && !open.empty()) {
      pairs_[open.back()].second = i;
      open.pop_back();
    }
  }
}

size_t Braces::close(size_t open) const {
  auto it = std::lower_bound(pairs_.begin(), pairs_.end(), std::pair(open, size_t{0}));
  if (it != pairs_.end() && it->first == open) return it->second;
  if (open >= text_.size()) return text_.size();
  return open + 1 + endpoints::matching_brace(text_.substr(open + 1));
}

size_t line_at(std::string_view text, size_t offset) {
  offset = std::min(offset, text.size());
  return 1 + static_cast<size_t>(std::count(text.begin(), text.begin() + offset, '\n'));
}

bool identifier_chars(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size()) {
    if (text[pos] == '_' || text[pos] == '$') {
      ++pos;
      continue;
    }
    if (!unicode::is_alphanumeric(unicode::decode(text, pos))) return false;
  }
  return true;
}

}  // namespace tiravelon::front
