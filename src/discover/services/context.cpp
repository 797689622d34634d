/*
 * Holds what the service readers share: tables that find a unit by folder, project or Dockerfile,
 * an index of source paths, and the lists where links and resources gather. A reader asks the
 * context for these tables, which are built on first use and kept until the span they were built
 * from changes. It then records what it finds through the link and resource methods. The tables
 * point at the units instead of copying them, so the units must stay in place while a lookup
 * result is in use.
 */
#include "discover/services/context.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "core/text.hpp"
#include "core/unicode.hpp"

namespace tiravelon::services {

void Ctx::link(EdgeType kind, std::string_view from, std::string_view to, std::string_view rule,
               Confidence confidence, Place evidence, Attrs attrs) {
  // A unit that refers to itself yields no link. Repeated links are not merged here: each call
  // with two different ends appends one.
  if (from == to) return;
  links.push_back(Link{.kind = kind,
                       .from = std::string(from),
                       .to = std::string(to),
                       .rule = rule,
                       .confidence = confidence,
                       .evidence = {evidence},
                       .attrs = std::move(attrs)});
}

namespace {

// The repository part of a unit id: between its first and second ':'.
std::string_view id_repo(std::string_view id) {
  // "x:shop:src/api" gives "shop". Without a second ':' the whole remainder is returned, and
  // without a first one the result is empty.
  size_t first = id.find(':');
  if (first == std::string_view::npos) return {};
  std::string_view rest = id.substr(first + 1);
  return rest.substr(0, rest.find(':'));
}

// "Shop.Api-Host" becomes "Shop_Api_Host", so "A.B" and "A-B" share one key.
std::string project_type(std::string_view project) {
  std::string p(project);
  std::replace(p.begin(), p.end(), '.', '_');
  std::replace(p.begin(), p.end(), '-', '_');
  return p;
}

// The type of `none` is not deduced from the argument, which lets callers pass a plain nullptr.
template <class Map, class K>
auto found_or(const Map& map, const K& key, typename Map::mapped_type none) {
  auto it = map.find(key);
  return it == map.end() ? none : it->second;
}

}  // namespace

Units::Units(std::span<const UnitInfo> all) : all_(all) {
  std::map<uint64_t, size_t> dockerfiles;  // repository → units holding a Dockerfile
  for (const UnitInfo& u : all) {
    // When several units share a folder, the first is kept for at() and the last for owner() and
    // deepest().
    first_at_.try_emplace({u.repo, u.dir}, &u);
    last_at_.insert_or_assign({u.repo, u.dir}, &u);
    for (const std::string& project : u.projects) {
      List& list = projects_[{u.repo, project}];
      // Units are visited one at a time, so comparing with the last entry is enough to list a unit
      // once when it repeats a project name.
      if (list.empty() || list.back() != &u) list.push_back(&u);
      project_types_.try_emplace({u.repo, project_type(project)}, &u);
    }
    if (u.dockerfile) ++dockerfiles[u.repo];
    if (!u.dir.empty()) folders_[file_name(u.dir)].push_back(&u);
  }
  // A second pass, because the test for a repository's only Dockerfile needs the finished counts.
  // With a single one in "src/api" of repository "Shop", the unit is listed under "api" and
  // "shop"; the name comparison avoids listing it twice under one key.
  for (const UnitInfo& u : all) {
    if (!u.dockerfile) continue;
    std::string_view folder = file_name(u.dir);
    dockerfile_matches_[std::string(folder)].push_back(&u);
    std::string repo = ascii_lower(id_repo(u.id));
    if (dockerfiles[u.repo] == 1 && repo != folder) dockerfile_matches_[repo].push_back(&u);
  }
}

// For "src/api/main.cs" this tries "src/api", then "src", then the unit at the repository root.
// The path itself is not tried as a folder.
const UnitInfo* Units::owner(uint64_t repo, std::string_view path) const {
  // Every non-empty directory enclosing the path ends where one of its '/' stands; the longest
  // is met first from the right.
  for (size_t k = path.size(); k-- > 1;) {
    if (path[k] != '/') continue;
    if (const UnitInfo* u = found_or(last_at_, Key{repo, path.substr(0, k)}, nullptr)) return u;
  }
  return found_or(last_at_, Key{repo, std::string_view{}}, nullptr);
}

const UnitInfo* Units::at(uint64_t repo, std::string_view dir) const {
  return found_or(first_at_, Key{repo, dir}, nullptr);
}

// Unlike owner(), this tries the path itself first and never falls back to the root unit, so an
// empty path gives null.
const UnitInfo* Units::deepest(uint64_t repo, std::string_view path) const {
  if (path.empty()) return nullptr;
  if (const UnitInfo* u = found_or(last_at_, Key{repo, path}, nullptr)) return u;
  for (size_t k = path.size(); k-- > 1;) {
    if (path[k] != '/') continue;
    if (const UnitInfo* u = found_or(last_at_, Key{repo, path.substr(0, k)}, nullptr)) return u;
  }
  return nullptr;
}

std::span<const UnitInfo* const> Units::with_project(uint64_t repo, std::string_view project) const {
  auto it = projects_.find(Key{repo, project});
  if (it == projects_.end()) return {};
  return it->second;
}

const UnitInfo* Units::with_project_type(uint64_t repo, std::string_view type) const {
  auto it = project_types_.find(std::pair{repo, std::string(type)});
  return it == project_types_.end() ? nullptr : it->second;
}

std::span<const UnitInfo* const> Units::dockerfile_matches(std::string_view base) const {
  auto it = dockerfile_matches_.find(base);
  if (it == dockerfile_matches_.end()) return {};
  return it->second;
}

std::span<const UnitInfo* const> Units::in_folder_named(std::string_view name) const {
  auto it = folders_.find(name);
  if (it == folders_.end()) return {};
  return it->second;
}

PathIndex::PathIndex(std::span<const Source> sources) {
  // emplace keeps the first source when a path occurs twice; the value is the source's position in
  // the span.
  for (uint64_t i = 0; i < sources.size(); ++i) paths_.emplace(std::pair{sources[i].repo, sources[i].path}, i);
}

std::optional<uint64_t> PathIndex::find(uint64_t repo, std::string_view path) const {
  auto it = paths_.find({repo, path});
  if (it == paths_.end()) return std::nullopt;
  return it->second;
}

bool PathIndex::covers(uint64_t repo, std::string_view path) const {
  if (paths_.contains({repo, path})) return true;
  // Every path below the folder sorts together, right from the folder's name and a slash.
  std::string folder = std::string(path) + "/";
  // The slash keeps "src/api-old/x" from counting as inside "src/api". An empty path searches for
  // "/", so it does not stand for the whole repository.
  auto it = paths_.lower_bound({repo, folder});
  return it != paths_.end() && it->first.first == repo && it->first.second.starts_with(folder);
}

const Units& Ctx::lookups() const {
  // Only the address and the count are compared: a unit edited in place leaves the old tables in
  // use. A rebuild may invalidate references returned earlier.
  if (!lookups_ || lookups_->all().data() != units.data() || lookups_->all().size() != units.size()) {
    lookups_ = std::make_shared<const Units>(units);
  }
  return *lookups_;
}

const PathIndex& Ctx::paths() const {
  if (!paths_ || indexed_sources_.data() != sources.data() || indexed_sources_.size() != sources.size()) {
    paths_ = std::make_shared<const PathIndex>(sources);
    indexed_sources_ = sources;
  }
  return *paths_;
}

std::string Ctx::resource(uint64_t repo, std::string_view name, std::string_view kind) {
  auto known = repo_names.find(repo);
  if (known == repo_names.end()) {
    // Hides the parameter of the same name inside this block. A repository without sources gets an
    // empty name, which is remembered too.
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
  // The id leaves out the kind, so the first call decides it: a later call with the same name and
  // another kind returns the same id and changes nothing.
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

// Accepts null and returns null for a missing key, so calls can be nested to walk down a document
// without checks between them.
const yaml::Yaml* step(const yaml::Yaml* node, std::string_view key) {
  return nonempty_map(node) ? node->get(key) : nullptr;
}

// Turns a byte offset into a count of characters for columns: in "é=x" the '=' is at byte 2 but
// has one character before it. Offsets past the end count the whole text.
uint32_t chars_before(std::string_view text, size_t bytes) {
  return static_cast<uint32_t>(unicode::char_count(text.substr(0, std::min(bytes, text.size()))));
}

}  // namespace tiravelon::services
