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

/// Whether two name roots are one word in two forms ("ship" and "shipment").
bool same_root(std::string_view a, std::string_view b) {
  const std::string_view s = a.size() <= b.size() ? a : b;
  const std::string_view l = a.size() <= b.size() ? b : a;
  if (s.size() < 4 || !l.starts_with(s)) return false;
  const std::string_view rest = l.substr(s.size());
  return rest.empty() || rest == "s" || rest == "es" || rest == "er" || rest == "ing" || rest == "ment";
}

bool any_of_units(const IdSet& set, std::span<const std::string> units) {
  return std::any_of(units.begin(), units.end(), [&](const std::string& u) { return set.contains(u); });
}

void domains(Brief& out, const insight::Insights& insights, const Indices& x) {
  std::vector<const insight::Card*> candidates;
  for (const insight::Card& c : insights.cards) {
    if (c.kind == "worker" || c.kind == "service" || c.kind == "gateway" || c.kind == "app") candidates.push_back(&c);
  }
  std::vector<std::string> stems;
  for (const insight::Card* c : candidates) stems.push_back(stem(c->name));

  Dsu dsu(candidates.size());
  std::map<std::pair<size_t, size_t>, std::string> basis;
  for (size_t i = 0; i < candidates.size(); ++i) {
    for (size_t j = i + 1; j < candidates.size(); ++j) {
      if (stems[i].empty() || stems[j].empty() || !same_root(stems[i], stems[j])) continue;
      dsu.unite(i, j);
      basis.insert_or_assign(std::pair{i, j}, fmt::format("racine de nom « {} »", std::min(stems[i], stems[j])));
    }
  }
  for (const auto& [r, users] : x.users) {
    if (x.resource_kind(r) != "database") continue;
    std::vector<size_t> sharing;
    for (size_t i = 0; i < candidates.size(); ++i) {
      if (users.contains(candidates[i]->unit)) sharing.push_back(i);
    }
    for (size_t k = 0; k + 1 < sharing.size(); ++k) {
      dsu.unite(sharing[k], sharing[k + 1]);
      basis.insert_or_assign(std::pair{sharing[k], sharing[k + 1]}, fmt::format("base partagée {}", x.ix.name(r)));
    }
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
    for (const auto& [r, users] : x.users) {
      if (x.resource_kind(r) != "broker" && any_of_units(users, d.units)) d.resources.emplace_back(r);
    }
    for (const auto& [t, publishers] : x.publishers) {
      if (any_of_units(publishers, d.units)) d.topics.emplace_back(t);
    }
    std::set<std::string> texts;
    for (const auto& [pair, text] : basis) {
      const bool both = std::binary_search(members.begin(), members.end(), pair.first) &&
                        std::binary_search(members.begin(), members.end(), pair.second);
      if (both) texts.insert(text);
    }
    d.basis.assign(texts.begin(), texts.end());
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
