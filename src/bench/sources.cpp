// The corpus list file, `sources.toml`: one `[[source]]` table (or inline array) per checkout.

#include <exception>

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <toml++/toml.h>

#include "bench/bench.hpp"
#include "discover/manifests/toml_depth.hpp"

namespace tiravelon::bench {

namespace {

// Turns the corpus list into Source values, or into one error that says where the text is wrong.
// parse_sources checks the nesting, parses the text and hands each entry to source_of, which
// accepts a table read by key or an array read by position. Both forms go through fill, whose
// index is a position in FIELDS, so that array and the switch in fill must stay in step. The first
// failure stops the reading, and no partial list is returned.
Error toml_error(const toml::source_position& at, std::string_view message) {
  return Error(fmt::format("TOML parse error at line {}, column {}: {}", at.line, at.column, message));
}

/// What a node is, as the reader's messages say it.
std::string unexpected(const toml::node& node) {
  if (auto* s = node.as_string()) {
    // Dumping through JSON adds the quotes and escapes; the replace handler substitutes invalid
    // UTF-8 where the default one would throw.
    return "string " + nlohmann::json(s->get()).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }
  if (auto* i = node.as_integer()) return fmt::format("integer `{}`", i->get());
  if (auto* f = node.as_floating_point()) return fmt::format("floating point `{}`", f->get());
  if (auto* b = node.as_boolean()) return fmt::format("boolean `{}`", b->get());
  if (node.is_table()) return "map";
  if (node.is_array()) return "sequence";
  // What remains is a TOML date, time or date-time, all worded alike.
  return "datetime";
}

Error invalid_type(const toml::node& node, std::string_view expected) {
  return toml_error(node.source().begin, fmt::format("invalid type: {}, expected {}", unexpected(node), expected));
}

Result<std::string> string_of(const toml::node& node) {
  if (auto* s = node.as_string()) return s->get();
  return std::unexpected(invalid_type(node, "a string"));
}

// One item that is not a string fails the whole list, with the position of that item; an empty
// array gives an empty list.
Result<std::vector<std::string>> strings_of(const toml::node& node) {
  const toml::array* a = node.as_array();
  if (a == nullptr) return std::unexpected(invalid_type(node, "a sequence"));
  std::vector<std::string> out;
  for (const toml::node& item : *a) {
    auto s = string_of(item);
    if (!s) return std::unexpected(std::move(s.error()));
    out.push_back(std::move(*s));
  }
  return out;
}

/// The fields of a source in their order; the first three are required.
constexpr std::string_view FIELDS[] = {"name", "url", "commit", "closed", "scope"};

/// Fills field `index` of `source` from `node`.
Result<void> fill(Source& source, size_t index, const toml::node& node) {
  // Index 3 is "closed", the one field that holds a list; the others are single strings.
  if (index == 3) {
    auto list = strings_of(node);
    if (!list) return std::unexpected(std::move(list.error()));
    source.closed = std::move(*list);
    return {};
  }
  auto text = string_of(node);
  if (!text) return std::unexpected(std::move(text.error()));
  switch (index) {
    case 0: source.name = std::move(*text); break;
    case 1: source.url = std::move(*text); break;
    case 2: source.commit = std::move(*text); break;
    // Reached for index 4, "scope". A field added to FIELDS would also land here unless it gets
    // its own case.
    default: source.scope = std::move(*text); break;
  }
  return {};
}

Result<Source> source_of(const toml::node& entry) {
  Source source;
  if (const toml::array* a = entry.as_array()) {
    // The three required fields come first, so an array needs at least three elements: ["a", "b"]
    // is refused with "invalid length 2".
    if (a->size() < 3) {
      return std::unexpected(
          toml_error(entry.source().begin, fmt::format("invalid length {}, expected struct Source", a->size())));
    }
    // Elements past the fifth are ignored. An array of three sets name, url and commit and leaves
    // closed and scope as a new Source has them.
    for (size_t i = 0; i < a->size() && i < std::size(FIELDS); ++i) {
      if (auto ok = fill(source, i, *a->get(i)); !ok) return std::unexpected(std::move(ok.error()));
    }
    return source;
  }
  const toml::table* t = entry.as_table();
  if (t == nullptr) return std::unexpected(invalid_type(entry, "struct Source"));
  for (size_t i = 0; i < std::size(FIELDS); ++i) {
    // Lookup goes by known name, so other keys in the table are passed over without an error.
    const toml::node* value = t->get(FIELDS[i]);
    if (value == nullptr) {
      // Only the first three fields are required; the error points at the start of the entry, as
      // an absent key has no position.
      if (i < 3) return std::unexpected(toml_error(entry.source().begin, fmt::format("missing field `{}`", FIELDS[i])));
      continue;
    }
    if (auto ok = fill(source, i, *value); !ok) return std::unexpected(std::move(ok.error()));
  }
  return source;
}

}  // namespace

Result<std::vector<Source>> parse_sources(std::string_view text) {
  // The reader recurses once per level of nesting: text nested past the limits is refused first.
  if (!manifests::toml_within_limits(text)) {
    // The check answers only yes or no, so the error is placed at the start of the text.
    return std::unexpected(toml_error({1, 1}, "document nested too deeply"));
  }
  toml::table doc;
  try {
    doc = toml::parse(text);
  } catch (const toml::parse_error& e) {
    // This handler must precede the one for std::exception, its base class, or the parser's line
    // and column would be lost.
    return std::unexpected(toml_error(e.source().begin, e.description()));
  } catch (const std::exception& e) {
    return std::unexpected(Error(e.what()));
  }
  const toml::node* list = doc.get("source");
  if (list == nullptr) return std::unexpected(toml_error({1, 1}, "missing field `source`"));
  // Repeated `[[source]]` headers parse to an array of tables, so both spellings arrive here as an
  // array. A single `[source]` table does not, and is refused as "invalid type: map, expected a
  // sequence".
  const toml::array* entries = list->as_array();
  if (entries == nullptr) return std::unexpected(invalid_type(*list, "a sequence"));
  std::vector<Source> out;
  for (const toml::node& entry : *entries) {
    auto source = source_of(entry);
    if (!source) return std::unexpected(std::move(source.error()));
    out.push_back(std::move(*source));
  }
  return out;
}

}  // namespace tiravelon::bench
