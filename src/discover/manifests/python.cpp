// Python manifests: "pyproject.toml" (project and Poetry tables), requirements files and
// "setup.py". Names are cut out of requirement strings; versions, extras and markers stay
// together as written.

#include <tuple>
#include <utility>

#include "core/unicode.hpp"
#include "discover/manifests/lines.hpp"
#include "discover/manifests/readers.hpp"
#include "discover/manifests/toml_text.hpp"

namespace tiravelon::manifests {
namespace {

// Readers whose file kind alone marks a project pass true; `pyproject` passes false and raises the
// flag once it finds a project or Poetry table.
Manifest pypi(bool is_project) {
  Manifest manifest;
  manifest.ecosystem = "pypi";
  manifest.is_project = is_project;
  return manifest;
}

// A rest of nothing but white space gives no value rather than an empty string, so a bare
// "requests" leaves `spec` unset.
std::optional<std::string> trimmed_rest(std::string_view rest) {
  rest = unicode::trim(rest);
  if (rest.empty()) return std::nullopt;
  return std::string(rest);
}

/// The requirement strings of a TOML array, each positioned where its name stands in the array.
std::vector<Dep> pep508_array(std::string_view text, const TomlText& offsets,
                              const toml::node* value, std::string_view scope) {
  std::vector<Dep> out;
  // A missing key arrives as null and a value of another type fails `as_array`; both give an empty
  // list.
  const toml::array* array = value != nullptr ? value->as_array() : nullptr;
  if (array == nullptr) return out;
  for (const toml::node& item : *array) {
    const auto* string = item.as_string();
    if (string == nullptr) continue;
    // The name must start at byte 0 of `s`, because `pep508_name` reads a prefix and
    // `s.substr(name->size())` below cuts by its length.
    const std::string_view s = unicode::trim_start(string->get());
    const std::optional<std::string_view> name = pep508_name(s);
    if (!name) continue;
    // Searching from the item itself keeps a mention earlier in the file (a comment, another
    // table) from taking the position.
    const size_t from = offsets.inner_offset(item.source().begin);
    // `s` views the parsed string, not the file, so the position has to be searched for in `text`.
    // For "requests[socks]>=2.0" `from` already stands on the 'r'; leading blanks inside the
    // quotes are stepped over by the search.
    const size_t at = text.find(*name, from);
    if (at == std::string_view::npos) continue;
    Dep dep;
    dep.name = std::string(*name);
    dep.spec = trimmed_rest(s.substr(name->size()));
    dep.scope = scope;
    std::tie(dep.line, dep.column) = offsets.lines().chars(at);
    out.push_back(std::move(dep));
  }
  return out;
}

void append(std::vector<Dep>& to, std::vector<Dep> from) {
  for (Dep& dep : from) to.push_back(std::move(dep));
}

}  // namespace

// The result is a view at the start of `text`, so callers get the remainder by cutting off its
// size: "zope.interface>=5" stops at '>' and gives 14 bytes.
std::optional<std::string_view> pep508_name(std::string_view text) {
  size_t end = 0;
  while (end < text.size()) {
    const char c = text[end];
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '-' || c == '_';
    if (!ok) break;
    ++end;
  }
  if (end == 0) return std::nullopt;
  return text.substr(0, end);
}

Manifest pyproject(std::string_view text) {
  Manifest manifest = pypi(false);
  const std::optional<toml::table> root = parse_toml(text);
  if (!root) return manifest;
  const TomlText offsets(text);

  if (const toml::table* project = (*root)["project"].as_table()) {
    manifest.is_project = true;
    if (const auto* name = (*project)["name"].as_string()) manifest.name = name->get();
    append(manifest.deps, pep508_array(text, offsets, project->get("dependencies"), "prod"));
    if (const toml::table* groups = (*project)["optional-dependencies"].as_table()) {
      // The TOML table iterates in key order, so groups are listed by name, not as the file orders
      // them.
      for (const auto& [key, group] : *groups) {
        append(manifest.deps, pep508_array(text, offsets, &group, "optional"));
      }
    }
  }

  const toml::table* tool = (*root)["tool"].as_table();
  // Runs even when a project table was found: the dependencies of both are kept, while the project
  // table's name wins.
  if (const toml::table* poetry = tool != nullptr ? (*tool)["poetry"].as_table() : nullptr) {
    manifest.is_project = true;
    if (!manifest.name) {
      if (const auto* name = (*poetry)["name"].as_string()) manifest.name = name->get();
    }
    if (const toml::table* deps = (*poetry)["dependencies"].as_table()) {
      for (const auto& [key, value] : *deps) {
        // Poetry states the required interpreter version under this key; it is not a package.
        if (key.str() == "python") continue;
        Dep dep;
        dep.name = std::string(key.str());
        // An entry written as an inline table, such as {version = "1.0"}, is still listed, with
        // `spec` unset.
        if (const auto* spec = value.as_string()) dep.spec = spec->get();
        dep.scope = "prod";
        std::tie(dep.line, dep.column) = offsets.lines().chars(offsets.inner_offset(key.source().begin));
        manifest.deps.push_back(std::move(dep));
      }
    }
  }
  return manifest;
}

Manifest requirements(std::string_view text) {
  Manifest manifest = pypi(true);
  for (const Line& line : lines_of(text)) {
    const std::string_view code = unicode::trim(line.text.substr(0, line.text.find('#')));
    // Option lines ("-r base.txt") must go before the name is read, since '-' is a valid name
    // character and "-r" would pass as a package.
    if (code.empty() || code.starts_with('-')) continue;
    const std::optional<std::string_view> name = pep508_name(code);
    if (!name) continue;
    const std::string_view rest = code.substr(name->size());
    // A VCS reference (git+https://…), a URL or a local path names no package.
    if (rest.starts_with('+') || rest.starts_with(':') || rest.starts_with('/')) continue;
    Dep dep;
    dep.name = std::string(*name);
    dep.spec = trimmed_rest(rest);
    dep.scope = "prod";
    dep.line = line.number;
    dep.column = column_of(line.text, *name);
    manifest.deps.push_back(std::move(dep));
  }
  return manifest;
}

Manifest setup_py() { return pypi(true); }

}  // namespace tiravelon::manifests
