#include "discover/manifests/text.hpp"

#include <algorithm>

#include "core/text.hpp"
#include "core/unicode.hpp"

namespace tiravelon::manifests {

namespace {

constexpr std::string_view COMMENT_OPEN = "<!--";
constexpr std::string_view COMMENT_CLOSE = "-->";

/// Whether the character starting at byte `pos` is white space; `pos` moves past it.
bool white_at(std::string_view text, size_t& pos) { return unicode::is_white_space(unicode::decode(text, pos)); }

/// The first byte at or after `pos` that is not white space (any Unicode white space).
size_t skip_white(std::string_view text, size_t pos) {
  while (pos < text.size()) {
    size_t next = pos;
    if (!white_at(text, next)) break;
    pos = next;
  }
  return pos;
}

/// The bytes that may stand before an attribute name: the ASCII separators of markup.
bool is_attr_separator(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

}  // namespace

std::string blank_xml_comments(std::string_view text) {
  std::string out(text);
  size_t p = 0;
  while (true) {
    size_t open = text.find(COMMENT_OPEN, p);
    if (open == std::string_view::npos) break;
    // The close is searched from the '<' itself, so "<!-->" is a whole comment.
    size_t close = text.find(COMMENT_CLOSE, open);
    size_t end = close == std::string_view::npos ? text.size() : close + COMMENT_CLOSE.size();
    for (size_t i = open; i < end; ++i) {
      if (out[i] != '\n' && out[i] != '\r') out[i] = ' ';
    }
    p = end;
  }
  return out;
}

std::vector<XmlElement> xml_elements(std::string_view text, std::string_view name) {
  std::vector<XmlElement> found;
  std::string open = "<";
  open += name;
  std::string close = "</";
  close += name;
  close += '>';
  // Start tags come in text order, so the search for the closing tag that follows each one
  // moves forward only: nested elements of one name cost one pass, not one pass each.
  ForwardFinder closes(text, close);
  size_t p = 0;
  while (true) {
    size_t s = text.find(open, p);
    if (s == std::string_view::npos) return found;
    size_t a = s + open.size();
    if (a >= text.size()) return found;
    size_t after = a;
    if (!(text[a] == '/' || text[a] == '>' || white_at(text, after))) {
      p = a;  // the beginning of a longer name
      continue;
    }
    size_t g = text.find('>', s);
    if (g == std::string_view::npos) return found;
    std::string_view inner;
    if (text[g - 1] != '/') {
      size_t c = closes.find(g + 1);
      if (c != std::string_view::npos) inner = text.substr(g + 1, c - (g + 1));
    }
    found.push_back({text.substr(s, g - s), s, inner});
    p = g;  // go on inside this element, so nested ones are listed too
  }
}

std::vector<XmlElement> xml_elements_inside(std::string_view text, const XmlElement& outer,
                                            std::span<const XmlElement> all, std::string_view name) {
  if (outer.inner.empty()) return {};
  const size_t begin = static_cast<size_t>(outer.inner.data() - text.data());
  const size_t end = begin + outer.inner.size();
  // The scan of the inner text alone meets the elements starting in it, in the same order: none
  // starting before `begin` reaches into it, since each start tag ends at the first '>' and
  // `begin` follows `outer`'s. It stops at the first whose start tag does not end inside; the
  // ends of start tags rise with their starts.
  auto first = std::partition_point(all.begin(), all.end(), [&](const XmlElement& e) { return e.offset < begin; });
  auto last = std::partition_point(first, all.end(), [&](const XmlElement& e) { return e.offset + e.tag.size() < end; });
  std::vector<XmlElement> out(first, last);
  const size_t close = name.size() + 3;  // "</" name ">"
  for (XmlElement& e : out) {
    if (!e.inner.empty() && static_cast<size_t>(e.inner.data() - text.data()) + e.inner.size() + close > end) e.inner = {};
  }
  return out;
}

std::optional<std::pair<std::string, size_t>> xml_attr(std::string_view tag, std::string_view name) {
  if (name.empty()) return std::nullopt;
  size_t p = 0;
  size_t eq = 0;
  while (true) {
    size_t i = tag.find(name, p);
    if (i == std::string_view::npos) return std::nullopt;
    p = i + name.size();
    if (i > 0 && !is_attr_separator(tag[i - 1])) continue;  // the tail of a longer word
    size_t q = skip_white(tag, p);
    if (q < tag.size() && tag[q] == '=') {
      eq = q;
      break;
    }
  }
  size_t v = skip_white(tag, eq + 1);
  if (v >= tag.size() || (tag[v] != '"' && tag[v] != '\'')) return std::nullopt;
  size_t end = tag.find(tag[v], v + 1);
  if (end == std::string_view::npos) return std::nullopt;
  return std::pair{std::string(tag.substr(v + 1, end - v - 1)), v + 1};
}

}  // namespace tiravelon::manifests
