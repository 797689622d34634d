// Development-server configuration files, balanced tables, and the rules of one proxy table.
#include <map>

#include "core/text.hpp"
#include "core/unicode.hpp"
#include "discover/devproxy/devproxy.hpp"
#include "discover/devproxy/patterns.hpp"

namespace tiravelon::devproxy {

namespace {

constexpr size_t MAX_TARGET_NAMES = 64;

// A list of prefixes and the stretch of the table where their port is looked for.
struct Candidate {
  // Prefixes are owned copies, while `region` only points into the scanned table, so the text must
  // outlive the candidate.
  std::vector<std::string> prefixes;
  std::string_view region;
};

// `part` must be a view into `text` itself: the subtraction has a meaning only when both pointers
// lie in the same buffer.
size_t offset_in(std::string_view text, std::string_view part) { return static_cast<size_t>(part.data() - text.data()); }

// Three readings are tried in order: keyed entries, then `context` entries, and last a bare
// `target`, which becomes one rule for "/". As soon as one key is found, the other two are not
// tried.
std::vector<Candidate> candidates(std::string_view block) {
  std::vector<Candidate> out;
  std::vector<Match> keys = pattern(Pattern::key).find_all(block);
  if (!keys.empty()) {
    for (size_t i = 0; i < keys.size(); ++i) {
      // A key's region stops where the next key starts, so that an entry without an address cannot
      // borrow its neighbour's.
      size_t end = i + 1 < keys.size() ? keys[i + 1].start() : block.size();
      // A key such as "^/api" is kept as "/api"; whatever else of a pattern it holds stays as
      // written.
      std::string_view key = keys[i].group(1);
      while (key.starts_with('^')) key.remove_prefix(1);
      out.push_back(Candidate{{std::string(key)}, block.substr(keys[i].end(), end - keys[i].end())});
    }
    return out;
  }
  for (const Match& m : pattern(Pattern::context).find_all(block)) {
    Candidate c;
    if (m.has(1)) {
      for (std::string_view piece : split(m.group(1), ',')) {
        piece = unicode::trim(piece);
        while (!piece.empty() && (piece.front() == '"' || piece.front() == '\'')) piece.remove_prefix(1);
        while (!piece.empty() && (piece.back() == '"' || piece.back() == '\'')) piece.remove_suffix(1);
        if (piece.starts_with('/')) c.prefixes.emplace_back(piece);
      }
    } else {
      c.prefixes.emplace_back(m.group(2));
    }
    // The first '}' after the match ends the region, which keeps the next entry's target out;
    // without one it runs to the end of the block.
    size_t close = block.find('}', m.end());
    size_t end = close == std::string_view::npos ? block.size() : close + 1;
    c.region = block.substr(m.start(), end - m.start());
    out.push_back(std::move(c));
  }
  if (out.empty() && block.find("target") != std::string_view::npos) out.push_back(Candidate{{"/"}, block});
  return out;
}

// The identifier a candidate's target names, or nothing.
std::optional<std::string_view> target_name(std::string_view region) {
  if (auto m = pattern(Pattern::target_ident).find(region)) return m->group(1);
  // The shorthand property has no separate value, so the variable looked up is itself called
  // `target`.
  if (pattern(Pattern::target_short).is_match(region)) return "target";
  return std::nullopt;
}

// The port that identifier `name` holds: its declaration in `text`, or else a parameter default.
std::optional<std::pair<uint16_t, size_t>> identifier_port(std::string_view text, std::string_view name) {
  // An identifier may hold '$', which unescaped would be an anchor in both expressions.
  std::string escaped = Regex::escape(name);
  auto declaration = Regex::try_new(R"((?m)\b(?:const|let|var)\s+)" + escaped + R"(\s*=\s*([^;\n]*))");
  auto parameter = Regex::try_new(R"([(,]\s*)" + escaped + R"(\s*(?::\s*[\w<>\[\]| ]+)?=\s*([^,)\n]*))");
  if (!declaration || !parameter) return std::nullopt;
  // The parameter default is tried only when no declaration matches; a declaration whose value
  // gives no local port ends the search.
  auto m = declaration->find(text);
  if (!m) m = parameter->find(text);
  if (!m) return std::nullopt;
  return local_port(text, m->group(1));
}

}  // namespace

bool is_dev_config(std::string_view path) {
  size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // The stem stops at the first dot: "vite.config.ts" gives "vite" and passes, while
  // "vitest.config.ts" gives "vitest" and does not.
  std::string_view stem = name.substr(0, name.find('.'));
  if ((stem == "vite" || stem == "webpack" || stem == "vue") && name.find(".config.") != std::string_view::npos &&
      ends_with_any(name, {".js", ".ts", ".mjs", ".mts", ".cjs", ".cts"})) {
    return true;
  }
  if (name.starts_with("proxy.conf.") && ends_with_any(name, {".json", ".js"})) return true;
  if (name.starts_with("setupProxy.") && path.find("/src/") != std::string_view::npos) return true;
  return name == "package.json";
}

// `start` must lie inside `text`. Only brackets of the opening kind are counted, and those inside
// quotes are passed over.
std::string_view block(std::string_view text, size_t start) {
  const char open = text[start] == '[' ? '[' : '{';
  const char close = open == '[' ? ']' : '}';
  size_t depth = 0;
  char quote = 0;
  for (size_t i = start; i < text.size(); ++i) {
    char c = text[i];
    if (quote) {
      if (c == '\\') {
        // The escaped character is skipped, so that \" does not end the string.
        ++i;
      } else if (c == quote) {
        quote = 0;
      }
    } else if (c == '"' || c == '\'' || c == '`') {
      quote = c;
    } else if (c == open) {
      ++depth;
    } else if (c == close && depth > 0 && --depth == 0) {
      // In "{a:{b}}x" the depth goes 1, 2, 1, 0 and the first seven characters are returned.
      // Testing `depth > 0` first keeps the unsigned count from wrapping.
      return text.substr(start, i + 1 - start);
    }
  }
  // A table that never closes is taken to the end of the text.
  return text.substr(start);
}

std::optional<std::pair<uint16_t, size_t>> local_port(std::string_view text, std::string_view value) {
  auto m = pattern(Pattern::local_url).find(value);
  if (!m) return std::nullopt;
  auto port = port_number(m->group(1));
  if (!port) return std::nullopt;
  // The match is counted from the start of `value`; adding that view's own place makes the offset
  // one in `text`.
  return std::pair{*port, offset_in(text, value) + m->start()};
}

std::vector<Proxy> table_rules(size_t file, std::string_view text, std::string_view block) {
  std::vector<Proxy> out;
  // Each identifier is looked up in the whole text once; a table naming more of them than any
  // configuration does is read no further than that, so it cannot cost its size squared.
  std::map<std::string_view, std::optional<std::pair<uint16_t, size_t>>> by_name;
  for (Candidate& c : candidates(block)) {
    // An address written in the entry wins over an identifier. Offsets count from `text`, so a
    // caller passing a stretch of a file must add where the stretch starts.
    auto port = local_port(text, c.region);
    if (!port) {
      auto name = target_name(c.region);
      if (!name) continue;
      auto known = by_name.find(*name);
      if (known == by_name.end()) {
        // Past the limit only new names are skipped; known names and written addresses still give
        // rules.
        if (by_name.size() >= MAX_TARGET_NAMES) continue;
        // A failed lookup is stored too, so it is not repeated.
        known = by_name.emplace(*name, identifier_port(text, *name)).first;
      }
      port = known->second;
    }
    if (!port) continue;
    out.push_back(Proxy{std::nullopt, std::move(c.prefixes), file, port->second, port->first});
  }
  return out;
}

}  // namespace tiravelon::devproxy
