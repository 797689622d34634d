// The second half of the fact pack: business domains grouped by name root and shared database,
// the front ends (service-like units whose names carry no business word), the citable facts and
// the files to read first.
#include <algorithm>
#include <array>
#include <numeric>

#include <fmt/format.h>

#include "report/brief/indices.hpp"
#include "report/insight/attrs.hpp"
#include "core/text.hpp"
#include "core/unicode.hpp"

namespace tiravelon::brief::detail {

namespace {

/// Words that say what a unit is rather than what business it serves: dropped as whole words,
/// stripped as suffixes.
constexpr std::array<std::string_view, 26> GENERIC_WORDS = {
    "api",      "apis",    "app",  "apps", "client", "service", "services", "svc",  "server",
    "web",      "processor", "worker", "host", "ui",   "frontend", "backend", "core", "src",
    "main",     "the",     "http", "grpc", "rest", "srv",    "lib",     "common"};

/// Entry-point files, tried in this order, when a unit records no host file.
constexpr std::array<std::string_view, 6> ENTRY_POINTS = {"Program.cs", "Startup.cs", "Global.asax.cs",
                                                          "main.go",    "main.py",    "index.js"};

/// Excerpts the pack keeps.
constexpr size_t MAX_EXCERPTS = 16;

bool generic(std::string_view word) {
  return std::find(GENERIC_WORDS.begin(), GENERIC_WORDS.end(), word) != GENERIC_WORDS.end();
}

bool ascii_digits(std::string_view word) {
  return std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; });
}

/// The business word of a unit's name, singular and lower-cased; empty when it has none.
std::string stem(std::string_view name) {
  for (std::string word : unicode::split_words(name)) {
    if (unicode::char_count(word) < 3 || generic(word) || ascii_digits(word)) continue;
    for (std::string_view suffix : GENERIC_WORDS) {
      if (word.size() >= suffix.size() + 3 && std::string_view(word).ends_with(suffix)) {
        word.resize(word.size() - suffix.size());
        break;
      }
    }
    if (word.size() >= 5 && word.ends_with("ies")) return word.substr(0, word.size() - 3) + "y";
    if (word.size() >= 4 && word.ends_with('s') && !word.ends_with("ss")) word.pop_back();
    return word;
  }
  return {};
}

/// Union-find over candidate positions; the root of a group is always its smallest position.
struct Dsu {
  std::vector<size_t> parent;
  explicit Dsu(size_t n) : parent(n) { std::iota(parent.begin(), parent.end(), size_t{0}); }
  size_t find(size_t i) {
    size_t root = i;
    while (parent[root] != root) root = parent[root];
    while (parent[i] != root) i = std::exchange(parent[i], root);
    return root;
  }
  void unite(size_t i, size_t j) {
    const size_t a = find(i);
    const size_t b = find(j);
    if (a != b) parent[std::max(a, b)] = std::min(a, b);
  }
};

/// What may follow a name root of at least ROOT_LENGTH bytes in another form of the same word.
constexpr std::array<std::string_view, 5> ROOT_ENDINGS = {"s", "es", "er", "ing", "ment"};
constexpr size_t ROOT_LENGTH = 4;

/// Whether two name roots are one word in two forms ("ship" and "shipment").
bool same_root(std::string_view a, std::string_view b) {
  const std::string_view s = a.size() <= b.size() ? a : b;
  const std::string_view l = a.size() <= b.size() ? b : a;
  if (s.size() < ROOT_LENGTH || !l.starts_with(s)) return false;
  const std::string_view rest = l.substr(s.size());
  return rest.empty() || std::find(ROOT_ENDINGS.begin(), ROOT_ENDINGS.end(), rest) != ROOT_ENDINGS.end();
}

std::string root_basis(std::string_view root) { return fmt::format("racine de nom « {} »", root); }

/// The sorted distinct targets that the units of `units` reach through `of` (unit to targets).
std::vector<std::string> targets_of(const std::map<std::string_view, std::vector<std::string_view>>& of,
                                    std::span<const std::string> units) {
  std::vector<std::string_view> found;
  for (const std::string& u : units) {
    if (auto it = of.find(u); it != of.end()) found.insert(found.end(), it->second.begin(), it->second.end());
  }
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  return {found.begin(), found.end()};
}

// Candidates are grouped when their name roots are one word (every pair of them is a reason,
// named after the shorter root) and when they share a database (each candidate and the next one
// among its users is a reason, named after the database, in place of a name root given to the
// same pair). Both are settled root by root and user by user, never pair by pair: a sample copied
// many times has many candidates of each root.
void domains(Brief& out, const insight::Insights& insights, const Indices& x) {
  std::vector<const insight::Card*> candidates;
  for (const insight::Card& c : insights.cards) {
    if (c.kind == "worker" || c.kind == "service" || c.kind == "gateway" || c.kind == "app") candidates.push_back(&c);
  }
  std::vector<std::string> stems;
  std::map<std::string_view, std::vector<size_t>> positions;
  for (const insight::Card* c : candidates) stems.push_back(stem(c->name));
  for (size_t i = 0; i < candidates.size(); ++i) positions[candidates[i]->unit].push_back(i);
  std::map<std::string_view, std::vector<size_t>> by_stem;
  for (size_t i = 0; i < candidates.size(); ++i) {
    if (!stems[i].empty()) by_stem[stems[i]].push_back(i);
  }

  Dsu dsu(candidates.size());
  // Root to the number of pairs that it names.
  std::map<std::string_view, uint64_t> root_pairs;
  for (const auto& [root, at] : by_stem) {
    if (root.size() < ROOT_LENGTH) continue;
    uint64_t pairs = at.size() * (at.size() - 1) / 2;
    for (size_t i : at) dsu.unite(at.front(), i);
    for (std::string_view ending : ROOT_ENDINGS) {
      auto longer = by_stem.find(fmt::format("{}{}", root, ending));
      if (longer == by_stem.end()) continue;
      pairs += at.size() * longer->second.size();
      dsu.unite(at.front(), longer->second.front());
    }
    if (pairs > 0) root_pairs.emplace(root, pairs);
  }
  std::map<std::pair<size_t, size_t>, std::string> shared;
  for (const auto& [r, users] : x.users) {
    if (x.resource_kind(r) != "database") continue;
    std::vector<size_t> sharing;
    for (std::string_view u : users) {
      if (auto p = positions.find(u); p != positions.end()) sharing.insert(sharing.end(), p->second.begin(), p->second.end());
    }
    std::sort(sharing.begin(), sharing.end());
    for (size_t k = 0; k + 1 < sharing.size(); ++k) {
      dsu.unite(sharing[k], sharing[k + 1]);
      shared.insert_or_assign(std::pair{sharing[k], sharing[k + 1]}, fmt::format("base partagée {}", x.ix.name(r)));
    }
  }
  // A root still names its group when some pair it names was given no database.
  for (const auto& [pair, text] : shared) {
    const std::string& a = stems[pair.first];
    const std::string& b = stems[pair.second];
    if (!a.empty() && !b.empty() && same_root(a, b)) --root_pairs[std::min(a, b)];
  }
  std::map<size_t, std::set<std::string>> basis;
  for (const auto& [root, pairs] : root_pairs) {
    if (pairs > 0) basis[dsu.find(by_stem[root].front())].insert(root_basis(root));
  }
  for (const auto& [pair, text] : shared) basis[dsu.find(pair.first)].insert(text);

  // Unit to the resources other than brokers that it uses, and to what it publishes to.
  std::map<std::string_view, std::vector<std::string_view>> resources, topics;
  for (const auto& [r, users] : x.users) {
    if (x.resource_kind(r) == "broker") continue;
    for (std::string_view u : users) resources[u].push_back(r);
  }
  for (const auto& [t, publishers] : x.publishers) {
    for (std::string_view u : publishers) topics[u].push_back(t);
  }

  std::map<size_t, std::vector<size_t>> groups;
  for (size_t i = 0; i < candidates.size(); ++i) groups[dsu.find(i)].push_back(i);
  for (const auto& [root, members] : groups) {
    const std::string* label = nullptr;
    for (size_t m : members) {
      const std::string& s = stems[m];
      if (!s.empty() && (label == nullptr || s.size() < label->size() || (s.size() == label->size() && s < *label))) {
        label = &s;
      }
    }
    if (label == nullptr) {
      for (size_t m : members) out.frontends.push_back(candidates[m]->unit);
      continue;
    }
    Domain d;
    d.label = *label;
    d.id = fmt::format("domain:{}", d.label);
    for (size_t m : members) d.units.push_back(candidates[m]->unit);
    for (const std::string& u : d.units) {
      if (auto e = x.exposed.find(u); e != x.exposed.end()) d.endpoints.insert(d.endpoints.end(), e->second.begin(), e->second.end());
    }
    std::sort(d.endpoints.begin(), d.endpoints.end());
    d.resources = targets_of(resources, d.units);
    d.topics = targets_of(topics, d.units);
    if (auto texts = basis.find(root); texts != basis.end()) d.basis.assign(texts->second.begin(), texts->second.end());
    out.domains.push_back(std::move(d));
  }
  std::stable_sort(out.domains.begin(), out.domains.end(), [](const Domain& a, const Domain& b) {
    if (a.units.size() != b.units.size()) return a.units.size() > b.units.size();
    return a.label < b.label;
  });
}

void facts(Brief& out, const Indices& x) {
  std::set<std::string_view> ids;
  for (const Vital& v : out.vital) ids.insert(v.id);
  for (const Domain& d : out.domains) {
    for (const auto* list : {&d.units, &d.endpoints, &d.resources, &d.topics}) ids.insert(list->begin(), list->end());
  }
  for (const Journey& j : out.journeys) {
    for (const explore::Hop& h : j.steps) {
      ids.insert(h.from);
      ids.insert(h.to);
    }
  }
  ids.insert(out.frontends.begin(), out.frontends.end());
  for (std::string_view id : ids) {
    const Node* n = x.ix.node(id);
    if (n == nullptr) continue;
    FactRef f{name_of(n->type), x.ix.name(id), std::nullopt};
    if (auto t = x.target_evidence.find(id); t != x.target_evidence.end()) {
      f.evidence = *t->second;
    } else if (auto s = x.source_evidence.find(id); s != x.source_evidence.end()) {
      f.evidence = *s->second;
    }
    out.facts.emplace(std::string(id), std::move(f));
  }
}

/// "{repository}" and "{rest}" of an id "{prefix}{repository}:{rest}"; nothing without a ':'.
std::optional<std::pair<std::string_view, std::string_view>> split_id(std::string_view id, std::string_view prefix) {
  const std::string_view rest = id.substr(prefix.size());
  const size_t colon = rest.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  return std::pair{rest.substr(0, colon), rest.substr(colon + 1)};
}

void excerpts(Brief& out, const Graph& graph, const Indices& x) {
  auto add = [&](std::string repo, std::string path, std::string why) {
    if (out.excerpts.size() >= MAX_EXCERPTS) return;
    for (const Excerpt& e : out.excerpts) {
      if (e.repo == repo && e.path == path) return;
    }
    out.excerpts.push_back(Excerpt{std::move(repo), std::move(path), std::move(why)});
  };
  for (const Node& n : graph.nodes) {
    if (n.type != NodeType::file || !n.id.starts_with("file:")) continue;
    const auto parts = split_id(n.id, "file:");
    if (!parts) continue;
    const auto [repo, path] = *parts;
    if (path.find('/') == std::string_view::npos && path.size() >= 6 && ascii_lower(path).starts_with("readme")) {
      add(fmt::format("repo:{}", repo), std::string(path), "présentation du repo");
    }
  }
  for (const Vital& v : out.vital) {
    const Node* unit = x.ix.node(v.id);
    if (unit == nullptr || !v.id.starts_with("unit:")) continue;
    const auto parts = split_id(v.id, "unit:");
    if (!parts) continue;
    const auto [repo, unit_path] = *parts;
    const std::string why = fmt::format("démarrage de {}", v.name);
    if (auto host = insight::text_attr(unit, "host_file")) {
      add(fmt::format("repo:{}", repo), std::string(*host), why);
      continue;
    }
    for (std::string_view entry : ENTRY_POINTS) {
      const std::string path = unit_path == "." ? std::string(entry) : fmt::format("{}/{}", unit_path, entry);
      if (x.ix.node(fmt::format("file:{}:{}", repo, path)) != nullptr) {
        add(fmt::format("repo:{}", repo), path, why);
        break;
      }
    }
  }
  for (const Journey& j : out.journeys) {
    for (const explore::Hop& h : j.steps) {
      if (h.evidence.empty()) continue;
      add(h.evidence.front().repo, h.evidence.front().path, fmt::format("{} : {}", h.from_name, h.what));
    }
  }
}

}  // namespace

void complete(Brief& out, const Graph& graph, const insight::Insights& insights, const Indices& x) {
  domains(out, insights, x);
  facts(out, x);
  excerpts(out, graph, x);
}

}  // namespace tiravelon::brief::detail
