// "Cargo.toml": the package name, the three dependency tables, their per-target variants and the
// workspace dependency table.

#include <tuple>
#include <utility>

#include "discover/manifests/readers.hpp"
#include "discover/manifests/toml_text.hpp"

namespace tiravelon::manifests {
namespace {

struct Collected {
  const toml::table* table;
  std::string_view scope;
};

}  // namespace

Manifest cargo(std::string_view text) {
  Manifest manifest;
  manifest.ecosystem = "cargo";
  manifest.is_project = false;
  const std::optional<toml::table> root = parse_toml(text);
  if (!root) return manifest;
  const TomlText offsets(text);

  // A workspace-only file accompanies the packages of its members and is no project itself.
  if (const toml::table* package = (*root)["package"].as_table()) {
    manifest.is_project = true;
    if (const auto* name = (*package)["name"].as_string()) manifest.name = name->get();
  }

  // Every table of one kind, its per-target variants right after it, kind by kind.
  std::vector<Collected> tables;
  const toml::table* targets = (*root)["target"].as_table();
  for (const auto& [kind, scope] : {std::pair<std::string_view, std::string_view>{"dependencies", "prod"},
                                    {"dev-dependencies", "dev"},
                                    {"build-dependencies", "build"}}) {
    if (const toml::table* table = (*root)[kind].as_table()) tables.push_back({table, scope});
    if (targets == nullptr) continue;
    for (const auto& [target, value] : *targets) {
      const toml::table* target_table = value.as_table();
      if (target_table == nullptr) continue;
      if (const toml::table* table = (*target_table)[kind].as_table()) {
        tables.push_back({table, scope});
      }
    }
  }
  if (const toml::table* workspace = (*root)["workspace"].as_table()) {
    if (const toml::table* table = (*workspace)["dependencies"].as_table()) {
      tables.push_back({table, "workspace"});
    }
  }

  for (const Collected& collected : tables) {
    for (const auto& [key, value] : *collected.table) {
      Dep dep;
      dep.name = std::string(key.str());
      size_t offset = offsets.inner_offset(key.source().begin);
      if (const auto* version = value.as_string()) {
        dep.spec = version->get();
      } else if (const toml::table* detail = value.as_table()) {
        if (const auto* version = (*detail)["version"].as_string()) dep.spec = version->get();
        // A renamed dependency is the package it names, found where that name is written.
        if (const toml::node* package = detail->get("package"); package && package->is_string()) {
          dep.name = package->as_string()->get();
          offset = offsets.inner_offset(package->source().begin);
        }
      }
      dep.scope = collected.scope;
      std::tie(dep.line, dep.column) = offsets.lines().chars(offset);
      manifest.deps.push_back(std::move(dep));
    }
  }
  return manifest;
}

}  // namespace tiravelon::manifests
