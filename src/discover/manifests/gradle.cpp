// Gradle build scripts, read line by line: one quoted "group:artifact[:version]" right after a
// known dependency configuration. Platforms, project dependencies, version catalogs and named
// arguments are not coordinates and give nothing.

#include <string>
#include <vector>

#include "core/unicode.hpp"
#include "discover/manifests/lines.hpp"
#include "discover/manifests/readers.hpp"
#include "discover/manifests/userinfo.hpp"

namespace tiravelon::manifests {

namespace {

struct Configuration {
  std::string_view name;
  std::string_view scope;
};

/// Tried in this order; the first that yields a dependency ends the line.
constexpr Configuration CONFIGURATIONS[] = {
    {"implementation", "prod"},      {"api", "prod"},
    {"compileOnly", "provided"},     {"runtimeOnly", "prod"},
    {"testImplementation", "dev"},   {"testRuntimeOnly", "dev"},
    {"annotationProcessor", "build"},
};

/// The quoted text after `name`, white space and opening parentheses; nothing otherwise.
std::optional<std::string_view> quoted_after(std::string_view t, std::string_view name) {
  if (!t.starts_with(name)) return std::nullopt;
  std::string_view rest = unicode::trim_start(t.substr(name.size()));
  while (rest.starts_with('(')) rest.remove_prefix(1);
  rest = unicode::trim_start(rest);
  if (rest.empty() || (rest[0] != '\'' && rest[0] != '"')) return std::nullopt;
  size_t close = rest.find(rest[0], 1);
  if (close == std::string_view::npos) return std::nullopt;
  return rest.substr(1, close - 1);
}

std::vector<std::string_view> split_colons(std::string_view s) {
  std::vector<std::string_view> pieces;
  while (true) {
    size_t colon = s.find(':');
    pieces.push_back(s.substr(0, colon));
    if (colon == std::string_view::npos) return pieces;
    s.remove_prefix(colon + 1);
  }
}

}  // namespace

Manifest gradle(std::string_view text) {
  Manifest m;
  m.ecosystem = "maven";
  m.is_project = true;
  for (const Line& line : lines_of(text)) {
    std::string_view t = unicode::trim_start(line.text);
    for (const Configuration& conf : CONFIGURATIONS) {
      auto coordinate = quoted_after(t, conf.name);
      if (!coordinate) continue;
      // A URL written where a coordinate belongs keeps no credentials.
      std::string clean = without_userinfo(*coordinate);
      auto pieces = split_colons(clean);
      if (pieces.size() < 2) continue;
      Dep d;
      d.name = std::string(pieces[0]) + ":" + std::string(pieces[1]);
      if (pieces.size() >= 3) d.spec = std::string(pieces[2]);
      d.scope = conf.scope;
      d.line = line.number;
      d.column = column_of(line.text, *coordinate);
      m.deps.push_back(std::move(d));
      break;
    }
  }
  return m;
}

}  // namespace tiravelon::manifests
