#include "discover/services/context.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "core/unicode.hpp"

namespace tiravelon::services {

void Ctx::link(EdgeType kind, std::string_view from, std::string_view to, std::string_view rule,
               Confidence confidence, Place evidence, Attrs attrs) {
  if (from == to) return;
  links.push_back(Link{.kind = kind,
                       .from = std::string(from),
                       .to = std::string(to),
                       .rule = rule,
                       .confidence = confidence,
                       .evidence = {evidence},
                       .attrs = std::move(attrs)});
}

const UnitInfo* Ctx::owner(std::span<const UnitInfo> units, uint64_t repo, std::string_view path) {
  const UnitInfo* best = nullptr;
  for (const UnitInfo& u : units) {
    if (u.repo != repo) continue;
    bool encloses = u.dir.empty() ||
                    (path.size() > u.dir.size() && path.starts_with(u.dir) && path[u.dir.size()] == '/');
    if (!encloses) continue;
    if (!best || u.dir.size() >= best->dir.size()) best = &u;
  }
  return best;
}

std::string Ctx::resource(uint64_t repo, std::string_view name, std::string_view kind) {
  auto known = repo_names.find(repo);
  if (known == repo_names.end()) {
    std::string_view name;
    for (const Source& s : sources) {
      if (s.repo == repo) {
        name = s.repo_name;
        break;
      }
    }
    known = repo_names.emplace(repo, name).first;
  }
  std::string_view repo_name = known->second;
  std::string id = fmt::format("resource:{}:{}", repo_name, name);
  if (!resources.contains(id)) {
    Node n{.id = id,
           .type = NodeType::resource,
           .name = std::string(name),
           .parent = "repo:" + std::string(repo_name),
           .attrs = {}};
    n.attrs["kind"] = std::string(kind);
    resources.emplace(id, std::move(n));
  }
  return id;
}

const yaml::Yaml::Map* nonempty_map(const yaml::Yaml* node) {
  if (!node) return nullptr;
  const yaml::Yaml::Map* m = node->as_map();
  return m && !m->entries.empty() ? m : nullptr;
}

const yaml::Yaml::Seq* nonempty_seq(const yaml::Yaml* node) {
  if (!node) return nullptr;
  const yaml::Yaml::Seq* s = node->as_seq();
  return s && !s->items.empty() ? s : nullptr;
}

const yaml::Yaml::Scalar* scalar_of(const yaml::Yaml* node) { return node ? node->as_scalar() : nullptr; }

const yaml::Yaml* step(const yaml::Yaml* node, std::string_view key) {
  return nonempty_map(node) ? node->get(key) : nullptr;
}

uint32_t chars_before(std::string_view text, size_t bytes) {
  return static_cast<uint32_t>(unicode::char_count(text.substr(0, std::min(bytes, text.size()))));
}

}  // namespace tiravelon::services
