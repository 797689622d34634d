#include "discover/antipatterns/antipatterns.hpp"

#include <array>

#include "core/unicode.hpp"
#include "discover/antipatterns/go.hpp"
#include "discover/antipatterns/java.hpp"
#include "discover/antipatterns/js.hpp"
#include "discover/antipatterns/python.hpp"
#include "discover/code/specs.hpp"

namespace tiravelon::antipatterns {

std::unique_ptr<code::SmellVisitor> rules(Node root, std::string_view text, code::Lang lang) {
  switch (lang) {
    case code::Lang::typescript:
    case code::Lang::tsx:
    case code::Lang::javascript:
      return std::make_unique<js::Rules>(lang, text);
    case code::Lang::python:
      return python::rules(root, text);
    case code::Lang::go:
      return go::rules(root, text);
    case code::Lang::java:
      return java::rules(root, text);
    case code::Lang::csharp:
    case code::Lang::markup:
      break;
  }
  return nullptr;
}

void walk_named(Node root, code::SmellVisitor& visitor) {
  // No anonymous node of the parsed grammars holds a named one (Python's "is not" and "not in"
  // hold only their two keywords), so every rule's node and ancestors are among the named ones.
  code::syntax::walk(
      root,
      [&](Node node, std::span<const Node> ancestors) {
        visitor.visit(node, ancestors);
        return true;
      },
      /*named_only=*/true);
}

std::vector<Smell> from_tree(Node root, std::string_view text, code::Lang lang) {
  std::unique_ptr<code::SmellVisitor> visitor = rules(root, text, lang);
  if (!visitor || root.null()) return {};
  walk_named(root, *visitor);
  std::vector<Smell> found = visitor->finish();
  code::sort_and_thin(found);
  return found;
}

std::string short_(std::string_view code) {
  // Only the first 60 characters of the trimmed first line can show, so the scan stops once a
  // 61st that is not white space proves the line longer: a minified line costs no more than a
  // short one.
  constexpr size_t KEEP = 60;
  size_t pos = 0;
  while (pos < code.size() && code[pos] != '\n') {
    size_t next = pos;
    if (!unicode::is_white_space(unicode::decode(code, next))) break;
    pos = next;
  }
  std::string kept;                 // the first KEEP characters, invalid bytes as U+FFFD
  std::array<size_t, KEEP + 1> ends{};  // byte length of `kept` after each character
  size_t count = 0;
  size_t last_solid = 0;  // characters up to the last one that is not white space
  bool longer = false;
  while (pos < code.size() && code[pos] != '\n') {
    char32_t c = unicode::decode(code, pos);
    ++count;
    if (count <= KEEP) {
      unicode::append_utf8(kept, c);
      ends[count] = kept.size();
    }
    if (!unicode::is_white_space(c)) {
      last_solid = count;
      if (count > KEEP) {
        longer = true;
        break;
      }
    }
  }
  if (!longer && last_solid <= KEEP) return kept.substr(0, ends[last_solid]);
  return kept.substr(0, ends[KEEP - 1]) + "…";
}

std::string shown(std::string_view source) { return unicode::lossy(source); }

const Regex& sql_pattern() {
  // "select\s+.*\s+from" with the middle ending on a character that is not white space (or
  // empty): the same texts match, but a long run of white space is no longer tried once for
  // every place where the middle could end inside it.
  static const Regex SQL(
      "(?i)\\b(select\\s(?:.*\\S)?\\s+from\\s|delete\\s+from\\s|(insert|replace)\\s(?:.*\\S)?\\s+values\\s|"
      "update\\s(?:.*\\S)?\\s+set\\s)");
  return SQL;
}

TSFieldId field_id(const TSLanguage* lang, std::string_view name) {
  return ts_language_field_id_for_name(lang, name.data(), static_cast<uint32_t>(name.size()));
}

std::string_view trim_chars(std::string_view s, std::string_view chars) {
  size_t from = s.find_first_not_of(chars);
  if (from == std::string_view::npos) return {};
  size_t to = s.find_last_not_of(chars);
  return s.substr(from, to - from + 1);
}

std::string without_line_feeds(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c == '\n') c = ' ';
  }
  return out;
}

}  // namespace tiravelon::antipatterns
