/*
 * Builds an ordered reading path through a map of software units: orchestrators first, then units
 * nothing calls, then units that several others call or depend on. `start_here` makes these three
 * passes over the same cards and gives each step a title, a reason, evidence and a short list of
 * files to open. The set `placed` links the passes: the first two record the units they took, and
 * the last skips them, so the passes must stay in this order. `reading_list` picks the files of
 * one unit from the node index and from the links by which the unit exposes interfaces. Both sort
 * before they cut, so the limits drop the weakest candidates.
 */
#include <algorithm>
#include <cstdint>
#include <tuple>

#include <fmt/format.h>

#include "report/insight/attrs.hpp"
#include "report/insight/prepared.hpp"
#include "core/i18n.hpp"
#include "core/text.hpp"
#include "discover/code/paths.hpp"

namespace tiravelon::insight {

namespace {

// Files that say where a unit starts or how it is configured, the most telling first.
constexpr std::string_view ENTRY_FILES[] = {
    "mauiprogram.cs", "apphost.cs",     "global.asax.cs", "startup.cs",      "program.cs",  "routeconfig.cs",
    "webapiconfig.cs", "web.config",    "app.config",     "appsettings.json", "main.go",     "application.yml"};

// Per-platform heads of a multi-platform app repeat what the shared start-up says.
constexpr std::string_view PLATFORM_FOLDERS[] = {"ios",       "tizen",   "macos",      "android",
                                                 "windows",   "platforms", "maccatalyst"};

constexpr size_t MAX_ENTRY_STEPS = 5;
constexpr size_t MAX_CORE_STEPS = 3;
constexpr size_t MAX_ENTRY_FILES = 3;
constexpr size_t MAX_INTERFACE_FILES = 3;
constexpr size_t MAX_READ_FIRST = 6;

// The rank is the position in ENTRY_FILES, so a smaller number is more telling:
// "src/shop/program.cs" gives 4 and "startup.cs" gives 3. The comparison is exact, so the path
// must already be lower-cased.
std::optional<size_t> entry_rank(std::string_view low_path) {
  const std::string_view name = file_name(low_path);
  for (size_t i = 0; i < std::size(ENTRY_FILES); ++i) {
    if (ENTRY_FILES[i] == name) return i;
  }
  return std::nullopt;
}

// Compares whole path segments: "platforms/ios/program.cs" matches, "iosshared/program.cs" does
// not. Callers pass the path below the unit, so that a unit whose own folder is called "android"
// does not have its files taken for platform heads.
bool in_platform_folder(std::string_view rest) {
  for (std::string_view segment : split(rest, '/')) {
    if (std::find(std::begin(PLATFORM_FOLDERS), std::end(PLATFORM_FOLDERS), segment) != std::end(PLATFORM_FOLDERS)) {
      return true;
    }
  }
  return false;
}

// One candidate start-up file. The first four fields are the sort key, in that order; `rel` is a
// view into the id of `node`, so the nodes must outlive it.
struct EntryFile {
  bool platform;
  size_t depth;
  size_t rank;
  std::string_view rel;
  const Node* node;
};

// A repository-relative path, lower-cased, without the unit's folder in front (`prefix`, its path
// lower-cased and followed by '/'; empty for a unit at the repository root).
std::string_view below_unit(std::string_view low, std::string_view prefix) {
  // A path outside the unit's folder comes back whole. The result is a view into `low` and is
  // valid only as long as that text.
  if (!prefix.empty() && low.starts_with(prefix)) low.remove_prefix(prefix.size());
  return low;
}

// Collects facts in falling order of use: the recorded host file, then start-up and configuration
// files, then the files that declare the most interfaces. The final cut relies on this order.
std::vector<Fact> reading_list(std::string_view unit, const Ix& ix, const Prepared& rel) {
  std::vector<Fact> out;
  std::set<std::string_view> listed;  // files that already have a fact
  const Node* u = ix.node(unit);
  const std::string_view path = text_attr(u, "path").value_or(".");
  const std::string prefix = path == "." ? std::string() : ascii_lower(path) + "/";
  // Test material is no place to start, even where it holds a file named like an entry file (a
  // test's application.yml). Folders above the unit's own do not count: they hold all of it.
  auto in_tests = [&](std::string_view repo_path) {
    // The lower-cased temporary lives until the end of this expression, which covers the call to
    // `is_test_path`. Keeping the view from `below_unit` in a variable would leave it dangling.
    return code::is_test_path(below_unit(ascii_lower(repo_path), prefix));
  };

  if (auto host_file = text_attr(u, "host_file"); host_file && !in_tests(*host_file)) {
    const std::string_view parent = u->parent ? std::string_view(*u->parent) : std::string_view{};
    // File ids have the shape file:<repo name>:<path>. The loop over the unit's files relies on
    // the same shape when it takes the path with `after_second_colon`.
    const std::string file_id = fmt::format("file:{}:{}", repo_name(parent), *host_file);
    Evidence at{.repo = std::string(parent),
                .commit = std::nullopt,
                .path = std::string(*host_file),
                .line = static_cast<uint32_t>(std::min<uint64_t>(count_attr(u, "host_line").value_or(1), UINT32_MAX)),
                .column = 1,
                .hash = std::string(text_attr(ix.node(file_id), "hash").value_or(""))};
    out.push_back(Fact{trf("{} : point d'entrée du programme", *host_file), {std::move(at)}});
    listed.insert(*host_file);
  }

  std::vector<EntryFile> entries;
  if (auto files = ix.files_of_unit.find(unit); files != ix.files_of_unit.end()) {
    for (const Node* f : files->second) {
      // `rel_path` keeps its letter case for display and for the lookup in `listed`; `low` serves
      // only for matching.
      const std::string_view rel_path = after_second_colon(f->id);
      const std::string low = ascii_lower(rel_path);
      const auto rank = entry_rank(low);
      // Views of an MVC app are pages, not its start-up.
      if (!rank || low.find("/views/") != std::string::npos) continue;
      const std::string_view rest = below_unit(low, prefix);
      if (code::is_test_path(rest)) continue;
      // With the prefix "src/shop/", the file "src/shop/Config/Startup.cs" has the rest
      // "config/startup.cs", so its depth is 1 and its rank 3. Depth is counted below the unit, so
      // a deeply nested unit is not penalised.
      entries.push_back({in_platform_folder(rest), static_cast<size_t>(std::count(rest.begin(), rest.end(), '/')),
                         *rank, rel_path, f});
    }
  }
  // Shared files come before platform heads, then shallow before deep, and only then does the rank
  // count: "program.cs" at depth 0 beats "config/startup.cs" at depth 1 although its rank is
  // worse. The path breaks the last ties, which keeps the output stable.
  std::stable_sort(entries.begin(), entries.end(), [](const EntryFile& a, const EntryFile& b) {
    return std::tie(a.platform, a.depth, a.rank, a.rel) < std::tie(b.platform, b.depth, b.rank, b.rel);
  });
  for (size_t i = 0; i < entries.size() && i < MAX_ENTRY_FILES; ++i) {
    const EntryFile& e = entries[i];
    // The host file may turn up again here. It is skipped but still uses one of the
    // MAX_ENTRY_FILES places, since the loop counts candidates and not facts.
    if (!listed.insert(e.rel).second) continue;
    Fact f{trf("{} : démarrage ou configuration", e.rel), {}};
    // The fact stays in the list without evidence when none can be made for the file.
    if (auto at = file_evidence(e.node, 1)) f.evidence.push_back(std::move(*at));
    out.push_back(std::move(f));
  }

  // The interface declarations found in one file. `path` and `first` point into the evidence of an
  // edge, so the edges must outlive the group.
  struct Group {
    std::string_view path;
    size_t links = 0;
    const Evidence* first = nullptr;  // the declaration of the group's first link
  };
  std::map<std::string_view, Group> by_path;
  for (const Edge* e : Prepared::in(rel.exposures, unit)) {
    // The declaration outside the unit's tests; an interface declared only there offers no file.
    auto at = std::find_if(e->evidence.begin(), e->evidence.end(), [&](const Evidence& x) { return !in_tests(x.path); });
    if (at == e->evidence.end()) continue;
    Group& g = by_path[at->path];
    // A null `first` marks a group just created by the map. It starts at 0 links because the
    // increment below counts this link too.
    if (g.first == nullptr) g = {at->path, 0, &*at};
    ++g.links;
  }
  std::vector<Group> groups;
  for (const auto& [p, g] : by_path) groups.push_back(g);
  // The groups arrive in path order from the map, and the stable sort keeps that order among files
  // with equal counts.
  std::stable_sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) { return a.links > b.links; });
  for (size_t i = 0; i < groups.size() && i < MAX_INTERFACE_FILES; ++i) {
    out.push_back(Fact{fmt::format("{} : {}", groups[i].path,
                                   labelled(groups[i].links, "interface exposée", "interfaces exposées")),
                       {*groups[i].first}});
  }

  // The parts can yield 1 + 3 + 3 = 7 facts. The cut to 6 then drops the last interface file, the
  // one with the fewest links.
  if (out.size() > MAX_READ_FIRST) out.resize(MAX_READ_FIRST);
  return out;
}

// Sort key for entry points, smaller first. A worker gets 3 through the fallback and so comes last
// among the entry kinds.
size_t kind_rank(std::string_view kind) {
  if (kind == "gateway") return 0;
  if (kind == "app") return 1;
  if (kind == "service") return 2;
  return 3;
}

// The line `Ix::cited` picks of each link, in order.
std::vector<Evidence> cited_lines(std::span<const Edge* const> links) {
  std::vector<Evidence> out;
  for (const Edge* e : links) {
    // A link for which no line is picked adds nothing, so the result can be shorter than `links`.
    if (const Evidence* at = Ix::cited(e->evidence)) out.push_back(*at);
  }
  return out;
}

// The links a map of units to the link that stands for each holds, in unit order.
std::vector<const Edge*> links_of(const std::map<std::string_view, const Edge*>& by_unit) {
  std::vector<const Edge*> out;
  for (const auto& [unit, link] : by_unit) out.push_back(link);
  return out;
}

std::string outgoing_text(size_t m) {
  if (m == 0) return tr_text("aucune dépendance sortante");
  return labelled(m, "dépendance sortante", "dépendances sortantes");
}

}  // namespace

// Returns the steps in reading order: every orchestrator without a limit, then at most
// MAX_ENTRY_STEPS entry points, then at most MAX_CORE_STEPS shared units.
std::vector<Step> start_here(std::span<const Card> cards, const Ix& ix, const Prepared& rel) {
  std::vector<Step> steps;
  // Holds views of the cards' unit ids. Only the last pass reads it; the entry pass needs no
  // check, since its kinds leave out orchestrators.
  std::set<std::string_view> placed;
  // Each reason cites a line of every link it counts.
  auto add = [&](const Card& c, std::string title, std::string why, std::vector<Evidence> evidence) {
    steps.push_back(
        {c.unit, c.name, std::move(title), std::move(why), std::move(evidence), reading_list(c.unit, ix, rel)});
  };

  for (const Card& c : cards) {
    if (c.kind != "orchestrator") continue;
    placed.insert(c.unit);
    const size_t n = Prepared::in(rel.depends, c.unit).size();
    std::string why =
        n >= 1 ? trf("Il déclare les services lancés et les ressources qu'ils reçoivent : la topologie du système en "
                     "un fichier. Il en référence {}.",
                     labelled(n, "unité", "unités"))
               : tr_text("Il déclare les services lancés et les ressources qu'ils reçoivent : la topologie du système "
                         "en un fichier.");
    auto referenced = rel.depends_link.find(c.unit);
    add(c, trf("Vue d'ensemble · {}", c.role), std::move(why),
        referenced == rel.depends_link.end() ? std::vector<Evidence>() : cited_lines(links_of(referenced->second)));
  }

  std::vector<const Card*> entries;
  for (const Card& c : cards) {
    // A worker with no callers is an entry point only if it consumes nothing either; otherwise
    // messages from elsewhere set it going.
    const bool entry_kind = c.kind == "app" || c.kind == "gateway" || c.kind == "service" ||
                            (c.kind == "worker" && rel.consumed_by(c.unit) == 0);
    if (entry_kind && rel.callers(ix, c.unit).empty()) entries.push_back(&c);
  }
  // Gateways lead, then apps, services and workers. Within a kind, the unit with more inputs and
  // outputs together comes first, then the name decides.
  std::stable_sort(entries.begin(), entries.end(), [](const Card* a, const Card* b) {
    const size_t ra = kind_rank(a->kind), rb = kind_rank(b->kind);
    if (ra != rb) return ra < rb;
    const size_t wa = a->inputs.size() + a->outputs.size(), wb = b->inputs.size() + b->outputs.size();
    if (wa != wb) return wa > wb;
    return a->name < b->name;
  });
  // Units cut here are not marked as placed, yet cannot come back as cores: they have no callers,
  // and a core needs at least two links.
  if (entries.size() > MAX_ENTRY_STEPS) entries.resize(MAX_ENTRY_STEPS);
  for (const Card* c : entries) {
    placed.insert(c->unit);
    const std::string outgoing = outgoing_text(c->outputs.size());
    const size_t r = c->inputs.size();
    std::string why;
    if (c->kind == "gateway") {
      why = trf("Reçoit les requêtes extérieures et les route : {}, {}.",
                labelled(r, "route exposée", "routes exposées"), outgoing);
    } else if (r >= 1) {
      why = fmt::format("{}, {}.", labelled(r, "route exposée", "routes exposées"), outgoing);
    } else {
      why = trf("Rien ne l'appelle ; {}.", outgoing);
    }
    // The routes and outgoing targets counted are the card's, each proved there.
    std::vector<Evidence> evidence;
    for (const std::vector<Fact>* facts : {&c->inputs, &c->outputs}) {
      for (const Fact& f : *facts) evidence.insert(evidence.end(), f.evidence.begin(), f.evidence.end());
    }
    add(*c, trf("Porte d'entrée · {}", c->role), std::move(why), std::move(evidence));
  }

  // A candidate for the last pass. `service` is true when the links are calls and false when they
  // are library dependencies, which selects the wording of the step.
  struct Core {
    const Card* card;
    size_t count;
    bool service;
    std::vector<const Edge*> links;  // one per calling or dependent unit
  };
  std::vector<Core> cores;
  for (const Card& c : cards) {
    if (placed.contains(c.unit)) continue;
    Core core{&c, 0, true, {}};
    if (c.kind == "infra" || c.kind == "worker" || c.kind == "service") {
      core.links = links_of(rel.callers(ix, c.unit));
    } else if (c.kind == "library") {
      core.service = false;
      for (std::string_view dependent : rel.dependents(c.unit)) {
        auto row = rel.depends_link.find(dependent);
        if (row == rel.depends_link.end()) continue;
        // `depends_link` is keyed by the dependent unit, then by the unit it depends on. A
        // dependent without a recorded link is left out.
        if (auto link = row->second.find(c.unit); link != row->second.end()) core.links.push_back(link->second);
      }
    } else {
      continue;
    }
    // Counting the links kept, not the dependents listed, ties the number in the sentence to the
    // links its evidence is drawn from.
    core.count = core.links.size();
    if (core.count >= 2) cores.push_back(std::move(core));
  }
  std::stable_sort(cores.begin(), cores.end(), [](const Core& a, const Core& b) {
    if (a.count != b.count) return a.count > b.count;
    return a.card->name < b.card->name;
  });
  if (cores.size() > MAX_CORE_STEPS) cores.resize(MAX_CORE_STEPS);
  for (const Core& core : cores) {
    if (core.service) {
      add(*core.card, trf("Service central · {}", core.card->role), trf("{} unités l'appellent.", core.count),
          cited_lines(core.links));
    } else {
      add(*core.card, trf("Cœur partagé · {}", core.card->role), trf("{} unités en dépendent.", core.count),
          cited_lines(core.links));
    }
  }
  return steps;
}

}  // namespace tiravelon::insight
