// Outgoing calls linked to the interfaces they reach: the client calls of server-side code and the
// call sites of front-end code, each placed on an exposed interface of another unit (through an
// API-gateway route where one forwards it), or left as an unresolved item that says why.
#include <algorithm>
#include <array>
#include <bit>
#include <deque>
#include <future>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <type_traits>

#include "core/i18n.hpp"
#include "core/ids.hpp"
#include "core/parallel.hpp"
#include "core/unicode.hpp"
#include "discover/stages/client_calls.hpp"
#include "discover/front/calls.hpp"
#include "discover/clients/by_size.hpp"
#include "discover/front/front.hpp"
#include "discover/legacy/legacy.hpp"
#include "discover/memo.hpp"
#include "discover/stages/files_read.hpp"
#include "discover/state.hpp"
#include "platform/parallel.hpp"

namespace tiravelon::discover {

namespace {

constexpr std::string_view OUTSIDE_UNITS = "fichier hors de toute unité";
constexpr std::string_view OWN_UNIT = "vise une interface de sa propre unité (client de démonstration ou de test)";
constexpr std::string_view NOT_DECLARED = "aucune interface des services déclarés pour cette unité ne correspond";
constexpr std::string_view TIED = "{} interfaces correspondent également, sans moyen de trancher";
constexpr std::string_view NOWHERE = "aucune interface servie dans la cible ne correspond";
constexpr std::array<std::string_view, 4> MESSAGES = {OWN_UNIT, NOT_DECLARED, TIED, NOWHERE};

constexpr std::string_view GATEWAY_RULE = "spring.gateway-route@1";
constexpr std::string_view FEIGN_RULE = "spring.feign-client@1";
constexpr std::string_view PATH_PROXIMITY = "proximité de chemin";

std::string_view rule_of(const clients::Call& call) {
  if (call.protocol == "grpc") return "grpc.client-stub@1";
  if (call.protocol == "soap") return "wcf.client-proxy@1";
  if (call.service) return FEIGN_RULE;
  return "http.route-match@1";
}

// Line and column of byte offsets in one text, from a table of its line starts made once.
class Lines {
 public:
  explicit Lines(std::string_view text) : text_(text) {
    starts_.push_back(0);
    for (size_t i = text.find('\n'); i != std::string_view::npos; i = text.find('\n', i + 1)) starts_.push_back(i + 1);
  }
  /// 1-based line and column (in characters), as `manifests::position_of` gives them.
  std::pair<uint32_t, uint32_t> at(size_t offset) const {
    offset = std::min(offset, text_.size());
    size_t line = static_cast<size_t>(std::upper_bound(starts_.begin(), starts_.end(), offset) - starts_.begin());
    size_t start = starts_[line - 1];
    return {static_cast<uint32_t>(line),
            static_cast<uint32_t>(unicode::char_count(text_.substr(start, offset - start)) + 1)};
  }

 private:
  std::string_view text_;
  std::vector<size_t> starts_;
};

// The line tables of the files, made when a file is first asked for.
class Positions {
 public:
  explicit Positions(std::span<const endpoints::Input> inputs) : inputs_(inputs) {}
  std::pair<uint32_t, uint32_t> at(size_t file, size_t offset) {
    auto it = lines_.find(file);
    if (it == lines_.end()) it = lines_.emplace(file, Lines(inputs_[file].text)).first;
    return it->second.at(offset);
  }

 private:
  std::span<const endpoints::Input> inputs_;
  std::map<size_t, Lines> lines_;
};

// One exposed interface as the matching reads it.
struct Target {
  const ExposedInterface* iface = nullptr;
  std::optional<clients::RouteTemplate> route;  ///< for "http"
  uint32_t unit = 0;  ///< the serving unit's number among the names the matching asks about
};

// Where a serving unit lies: its repository's name (null when the unit is unknown) and the
// segments of its folder (none at the repository's root).
struct UnitPlace {
  const std::string* repo = nullptr;
  std::vector<std::string_view> dir;
};

// Interfaces with their scores, and the single best of them (null when none or tied).
using Scored = std::vector<std::pair<size_t, const ExposedInterface*>>;

const ExposedInterface* pick(const Scored& scored) {
  auto chosen = clients::most_specific(std::span<const Scored::value_type>(scored));
  return chosen ? *chosen : nullptr;
}

// A set of the names that the matching asks a reach about (the units that serve an interface and
// the gateways), by their numbers among them: a sorted list while it holds few, one bit per name
// once that takes less room. Its form follows from its size alone, so its bytes stand for it.
class Marks {
 public:
  /// The union of `ids` (in any order, repeats allowed) and of `sets`, among `size` names.
  static Marks of(std::vector<uint32_t> ids, std::span<const Marks* const> sets, size_t size) {
    Marks m;
    size_t bound = ids.size();
    bool dense = false;
    for (const Marks* s : sets) {
      bound += s->count_;
      dense = dense || !s->words_.empty();
    }
    if (!dense && !is_dense(bound, size)) {
      for (const Marks* s : sets) ids.insert(ids.end(), s->ids_.begin(), s->ids_.end());
      std::sort(ids.begin(), ids.end());
      ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
      m.count_ = ids.size();
      m.ids_ = std::move(ids);
      return m;
    }
    m.words_.assign((size + 63) / 64, 0);
    for (uint32_t id : ids) m.words_[id / 64] |= uint64_t{1} << (id % 64);
    for (const Marks* s : sets) {
      for (uint32_t id : s->ids_) m.words_[id / 64] |= uint64_t{1} << (id % 64);
      for (size_t k = 0; k < s->words_.size(); ++k) m.words_[k] |= s->words_[k];
    }
    for (uint64_t w : m.words_) m.count_ += static_cast<size_t>(std::popcount(w));
    if (!is_dense(m.count_, size)) {
      m.any([&](uint32_t id) {
        m.ids_.push_back(id);
        return false;
      });
      m.words_.clear();
    }
    return m;
  }

  bool contains(uint32_t id) const {
    if (!words_.empty()) return (words_[id / 64] >> (id % 64) & 1) != 0;
    return std::binary_search(ids_.begin(), ids_.end(), id);
  }

  /// Whether `f` holds for one of the names, asked in the order of their numbers until it does.
  template <class F>
  bool any(F&& f) const {
    if (words_.empty()) return std::any_of(ids_.begin(), ids_.end(), f);
    for (size_t k = 0; k < words_.size(); ++k) {
      for (uint64_t w = words_[k]; w != 0; w &= w - 1) {
        if (f(static_cast<uint32_t>(k * 64 + static_cast<size_t>(std::countr_zero(w))))) return true;
      }
    }
    return false;
  }

  /// Adds the set to `key`: two sets of one numbering are equal when they add the same.
  void add_to(KeyBuilder& key) const {
    const bool dense = !words_.empty();
    const char* bytes = dense ? reinterpret_cast<const char*>(words_.data()) : reinterpret_cast<const char*>(ids_.data());
    key.number(dense ? 1 : 0).field(std::string_view(bytes, dense ? words_.size() * 8 : ids_.size() * 4));
  }

 private:
  // A list of `count` numbers takes more room than one bit for each of `size` names.
  static bool is_dense(size_t count, size_t size) { return count * 32 > size; }

  std::vector<uint32_t> ids_;    ///< while sparse
  std::vector<uint64_t> words_;  ///< once dense
  size_t count_ = 0;
};

// What one calling unit may reach: itself and the units that depend on it, and the targets they
// declare; of both, the names that the matching asks about.
struct Reach {
  Marks own;
  Marks declared;
  bool declares = false;  ///< they declare some target, asked about or not
};

// What the calls of one file give: their edges by id (a second call making the same edge only
// adds its place to it) and their unresolved items, in call order.
struct Placed {
  std::map<std::string, Edge> edges;
  std::vector<Unresolved> unresolved;
};

// Adds what one file's calls gave to what the files before it gave: an edge that an earlier file
// made too (two files of one id) only gains the places of the later calls, as when every call is
// placed in turn; the second place of a gateway edge is the route, cited by its first call alone.
// A part that is the scan's own is moved from.
template <class Part>
void absorb(Placed& into, Part&& part) {
  constexpr bool shared = std::is_const_v<std::remove_reference_t<Part>>;
  for (auto& [id, e] : part.edges) {
    auto [it, made] = into.edges.try_emplace(id);
    if (!made) {
      for (size_t k = 0; k < e.evidence.size(); ++k) {
        if (k != 1 || e.rule != GATEWAY_RULE) it->second.evidence.push_back(e.evidence[k]);
      }
    } else if constexpr (shared) {
      it->second = e;
    } else {
      it->second = std::move(e);
    }
  }
  if constexpr (shared) {
    into.unresolved.insert(into.unresolved.end(), part.unresolved.begin(), part.unresolved.end());
  } else {
    std::move(part.unresolved.begin(), part.unresolved.end(), std::back_inserter(into.unresolved));
  }
}

class Placer {
 public:
  Placer(ScanState& s, std::span<const endpoints::Input> inputs)
      : s_(s), inputs_(inputs), positions_(inputs) {
    // The map holds every edge made so far and few of them say what a unit calls or depends on:
    // those are picked out on every processor, then put in their sets here.
    const std::vector<Edge>& edges = s.graph.edges;
    const std::vector<size_t> picked = parallel_filter(edges.size(), [&](size_t k) {
      const Edge& e = edges[k];
      return e.type == EdgeType::calls || (e.type == EdgeType::depends_on && e.target.starts_with("unit:"));
    }, platform::default_parallelism());
    for (size_t k : picked) {
      const Edge& e = edges[k];
      const uint32_t source = node(e.source), target = node(e.target);
      if (e.type == EdgeType::calls) {
        declares_[source].push_back(target);
      } else {
        dependents_[target].push_back(source);
      }
    }
    for (std::vector<std::vector<uint32_t>>* lists : {&declares_, &dependents_}) {
      for (std::vector<uint32_t>& l : *lists) {
        std::sort(l.begin(), l.end());
        l.erase(std::unique(l.begin(), l.end()), l.end());
      }
    }
    for (const auto& [dir, unit] : s.units) node(s.graph.nodes[unit.node].id);
    // The names that the matching asks a reach about, numbered in the order of the interfaces and
    // gateway routes, which the context key holds.
    for (const ExposedInterface& i : s.exposed) mark(i.unit);
    for (const services::GatewayRoute& r : s.gateway_routes) gateway_marks_.push_back(mark(r.gateway));
    for (size_t i = 0; i < s.files.size(); ++i) {
      if (s.files[i].text) file_of_source_.push_back(i);
    }
  }

  /// What the calls of one file give.
  Placed place_file(std::span<const clients::Call> calls) {
    prepare();
    Placed placed;
    out_ = &placed;
    for (const clients::Call& call : calls) place(call);
    out_ = nullptr;
    return placed;
  }

  /// The digest of what the placing of every file reads beyond the file's own calls and its
  /// unit's reach: the exposed interfaces in order, the gateway routes and the files that declare
  /// them, the service names, the units and the language of the messages.
  std::string context_key() const {
    KeyBuilder key;
    key.number(static_cast<uint64_t>(lang()));
    key.number(s_.exposed.size());
    for (const ExposedInterface& i : s_.exposed) key.field(i.unit).field(i.label).field(i.protocol).field(i.endpoint);
    key.number(s_.gateway_routes.size());
    for (const services::GatewayRoute& r : s_.gateway_routes) {
      key.field(r.gateway).field(r.target).field(r.id).number(r.strip).number(r.line).number(r.col);
      key.number(r.paths.size());
      for (const std::string& p : r.paths) key.field(p);
      if (r.file < file_of_source_.size()) {
        file_fields(key, file_of_source_[r.file]);
      } else {
        key.field("-");
      }
    }
    key.number(s_.service_names.size());
    for (const auto& [name, unit] : s_.service_names) key.field(name).field(unit);
    key.number(s_.units.size());
    for (const auto& [dir, unit] : s_.units) {
      key.field(s_.graph.nodes[unit.node].id).field(unit.dir).field(s_.repos[unit.repo].name);
    }
    return key.finish();
  }

  /// Looks up, for `file_key`, the unit of the file of `calls` and the digest of what it
  /// reaches; once per unit, as many files share one.
  void learn(std::span<const clients::Call> calls) {
    const std::string* unit = unit_of(calls.front().file);
    if (!unit || reach_keys_.contains(*unit)) return;
    const Reach& reach = reach_of(*unit);
    KeyBuilder key;
    key.field(*unit);
    reach.own.add_to(key);
    reach.declared.add_to(key);
    key.number(reach.declares ? 1 : 0);
    reach_keys_.emplace(*unit, key.finish());
  }

  /// The digest of what placing `calls`, the calls of one file, reads: `context` (the
  /// `context_key`), the file, its unit and what that unit reaches, and the calls. Only reads
  /// what `learn` looked up for them, so that the keys of many files can be made at once.
  std::string file_key(const std::string& context, std::span<const clients::Call> calls) const {
    const size_t file = calls.front().file;
    KeyBuilder key;
    key.field(context);
    file_fields(key, file);
    if (const std::string* unit = units_of_files_.at(file)) {
      key.field(reach_keys_.at(*unit));
    } else {
      key.field("-");
    }
    key.number(calls.size());
    for (const clients::Call& c : calls) {
      key.field(c.label).field(c.protocol).number(c.offset).field(c.service ? "s" + *c.service : "-");
    }
    return key.finish();
  }

 private:
  // What evidence and ids cite of file `file`: its path, content and repository.
  void file_fields(KeyBuilder& key, size_t file) const {
    const FileRecord& f = s_.files[file];
    const Repo& r = s_.repos[f.repo];
    key.field(f.path).field(f.hash).field(r.name).field(r.commit ? "c" + *r.commit : "-");
  }

  // What placing reads beyond the keys, made before the first file is placed: a rescan after an
  // edit places few files, or none. The route templates of the interfaces are read on every
  // processor.
  void prepare() {
    if (prepared_) return;
    prepared_ = true;
    targets_.resize(s_.exposed.size());
    parallel_chunks(s_.exposed.size(), 64, [&](size_t k) {
      const ExposedInterface& i = s_.exposed[k];
      targets_[k].iface = &i;
      if (i.protocol == "http") targets_[k].route.emplace(i.label);
    }, platform::default_parallelism());
    targets_of_.resize(marked_);
    for (size_t k = 0; k < targets_.size(); ++k) {
      targets_[k].unit = mark_of_[nodes_.find(targets_[k].iface->unit)->second];
      targets_of_[targets_[k].unit].push_back(k);
    }
    std::map<std::string_view, const Unit*, std::less<>> units;
    for (const auto& [key, unit] : s_.units) units.emplace(s_.graph.nodes[unit.node].id, &unit);
    places_.resize(marked_);
    for (const Target& t : targets_) {
      UnitPlace& place = places_[t.unit];
      if (place.repo) continue;
      auto unit = units.find(t.iface->unit);
      if (unit == units.end()) continue;
      place.repo = &s_.repos[unit->second->repo].name;
      if (!unit->second->dir.empty()) place.dir = split(unit->second->dir, '/');
    }
    for (const services::GatewayRoute& r : s_.gateway_routes) {
      std::vector<clients::RouteTemplate> patterns;
      for (const std::string& p : r.paths) patterns.emplace_back("* " + p);
      gateway_patterns_.push_back(std::move(patterns));
    }
  }

  void place(const clients::Call& call) {
    const std::string* unit = unit_of(call.file);
    if (!unit) return unresolved(call, std::string(OUTSIDE_UNITS));
    if (!call.service) return place_within(call, *unit, reach_of(*unit));
    // A Feign client names the one service it calls: that service alone is declared for its
    // requests. A name that no unit bears reaches nothing.
    auto service = s_.service_names.find(ascii_lower(*call.service));
    if (service == s_.service_names.end()) return unresolved(call, std::string(NOWHERE));
    auto named = named_reach_.find({*unit, service->second});
    if (named == named_reach_.end()) {
      std::vector<uint32_t> marks;
      if (const uint32_t m = mark_of(service->second); m != NONE) marks.push_back(m);
      Reach r{reach_of(*unit).own, Marks::of(std::move(marks), {}, marked_), true};
      named = named_reach_.emplace(std::pair{*unit, service->second}, std::move(r)).first;
    }
    place_within(call, *unit, named->second);
  }

  // Places a call of `unit` on what `reach` allows.
  void place_within(const clients::Call& call, const std::string& unit, const Reach& reach) {
    const clients::CallLabel label(call.label);
    if (call.protocol == "http" && through_gateway(call, label, reach)) return;

    Scored candidates;
    Confidence confidence = Confidence::haute;
    if (call.protocol == "http" && is_browser_asset(inputs_[call.file].path)) {
      // A page script calls the server that serves it.
      for (size_t k : targets_of(unit)) {
        const Target& t = targets_[k];
        if (t.iface->protocol != "http") continue;
        if (auto m = t.route->match(label); m.matched) candidates.emplace_back(m.score, t.iface);
      }
    }
    if (candidates.empty()) {
      collect(call, label, reach, true, candidates);
      if (candidates.empty() && reach.declares) {
        return unresolved(call, std::string(own_unit_matches(call, label, reach) ? OWN_UNIT : NOT_DECLARED));
      }
    }
    if (candidates.empty()) {
      collect(call, label, reach, false, candidates);
      confidence = Confidence::moyenne;
      if (candidates.empty()) {
        return unresolved(call, std::string(own_unit_matches(call, label, reach) ? OWN_UNIT : NOWHERE));
      }
    }

    if (const ExposedInterface* chosen = pick(candidates)) return record(call, *chosen, confidence, std::nullopt);
    size_t best = 0;
    for (const auto& c : candidates) best = std::max(best, c.first);
    Scored tied;
    const FileRecord& f = s_.files[call.file];
    const std::vector<std::string_view> path = split(f.path, '/');
    for (const auto& c : candidates) {
      if (c.first == best) tied.emplace_back(proximity(s_.repos[f.repo].name, path, *c.second), c.second);
    }
    if (const ExposedInterface* chosen = pick(tied)) return record(call, *chosen, Confidence::moyenne, PATH_PROXIMITY);
    // The French message; the item is translated as a whole when it is recorded.
    unresolved(call, replace_all(TIED, "{}", std::to_string(tied.size())));
  }

  // The unit node id of file `file`, or null; only calling files are asked for.
  const std::string* unit_of(size_t file) {
    auto [it, made] = units_of_files_.try_emplace(file, nullptr);
    if (made) it->second = s_.unit_id_of_file(file);
    return it->second;
  }

  // The number of `name` among every name a reach may hold, given one if new.
  uint32_t node(std::string_view name) {
    auto [it, made] = nodes_.try_emplace(std::string(name), static_cast<uint32_t>(mark_of_.size()));
    if (made) {
      mark_of_.push_back(NONE);
      declares_.emplace_back();
      dependents_.emplace_back();
    }
    return it->second;
  }

  // The number of `name` among the names that the matching asks about, given one if new.
  uint32_t mark(std::string_view name) {
    uint32_t& m = mark_of_[node(name)];
    if (m == NONE) m = static_cast<uint32_t>(marked_++);
    return m;
  }

  // The number of `name` among the names that the matching asks about, or NONE.
  uint32_t mark_of(std::string_view name) const {
    auto it = nodes_.find(name);
    return it == nodes_.end() ? NONE : mark_of_[it->second];
  }

  // The interfaces that `unit` serves, by their place among the targets, in order.
  std::span<const size_t> targets_of(std::string_view unit) const {
    const uint32_t m = mark_of(unit);
    if (m == NONE) return {};
    return targets_of_[m];
  }

  // The reach of `unit`.
  const Reach& reach_of(const std::string& unit) { return reach_of_node(node(unit)); }

  // The reach of node `root`, made once with that of every node it reaches, each from the reaches
  // of the nodes that depend on it; nodes that depend on one another (a cycle of dependencies)
  // share one reach, made once the nodes they reach have theirs (Tarjan's components, without
  // recursion).
  const Reach& reach_of_node(uint32_t root) {
    if (component_.size() < mark_of_.size()) {
      component_.resize(mark_of_.size(), NONE);
      order_.resize(mark_of_.size(), NONE);
      low_.resize(mark_of_.size(), NONE);
    }
    if (component_[root] != NONE) return reaches_[component_[root]];
    struct Frame {
      uint32_t node;
      size_t next;  ///< the place of the next dependent to visit
    };
    std::vector<Frame> frames;
    const auto enter = [&](uint32_t v) {
      order_[v] = low_[v] = visited_++;
      open_.push_back(v);
      frames.push_back({v, 0});
    };
    enter(root);
    while (!frames.empty()) {
      const uint32_t v = frames.back().node;
      const std::vector<uint32_t>& next = dependents_[v];
      if (frames.back().next < next.size()) {
        const uint32_t w = next[frames.back().next++];
        if (order_[w] == NONE) {
          enter(w);
        } else if (component_[w] == NONE) {
          low_[v] = std::min(low_[v], order_[w]);
        }
        continue;
      }
      frames.pop_back();
      if (!frames.empty()) low_[frames.back().node] = std::min(low_[frames.back().node], low_[v]);
      if (low_[v] == order_[v]) close_component(v);
    }
    return reaches_[component_[root]];
  }

  // Makes the reach of the component whose first visited node is `head`: the nodes above it on
  // the open stack, which the nodes they reach outside it, all closed, add their reaches to.
  void close_component(uint32_t head) {
    const auto first = std::find(open_.rbegin(), open_.rend(), head).base() - 1;
    const std::vector<uint32_t> members(first, open_.end());
    open_.erase(first, open_.end());
    const uint32_t id = static_cast<uint32_t>(reaches_.size());
    for (uint32_t m : members) component_[m] = id;
    std::vector<uint32_t> own, declared, below;
    bool declares = false;
    for (uint32_t m : members) {
      if (mark_of_[m] != NONE) own.push_back(mark_of_[m]);
      for (uint32_t t : declares_[m]) {
        declares = true;
        if (mark_of_[t] != NONE) declared.push_back(mark_of_[t]);
      }
      for (uint32_t w : dependents_[m]) {
        if (component_[w] != id) below.push_back(component_[w]);
      }
    }
    std::sort(below.begin(), below.end());
    below.erase(std::unique(below.begin(), below.end()), below.end());
    std::vector<const Marks*> own_below, declared_below;
    for (uint32_t c : below) {
      own_below.push_back(&reaches_[c].own);
      declared_below.push_back(&reaches_[c].declared);
      declares = declares || reaches_[c].declares;
    }
    reaches_.push_back(Reach{Marks::of(std::move(own), own_below, marked_),
                             Marks::of(std::move(declared), declared_below, marked_), declares});
  }

  // The score of `call` against `t`, or nothing when it does not reach it.
  static std::optional<size_t> score(const clients::Call& call, const clients::CallLabel& label, const Target& t) {
    if (t.iface->protocol != call.protocol) return std::nullopt;
    if (t.route) {
      auto m = t.route->match(label);
      return m.matched ? std::optional<size_t>(m.score) : std::nullopt;
    }
    return t.iface->label == call.label ? std::optional<size_t>(0) : std::nullopt;
  }

  void collect(const clients::Call& call, const clients::CallLabel& label, const Reach& reach, bool declared_only,
               Scored& out) const {
    if (!declared_only) {
      for (const Target& t : targets_) {
        if (reach.own.contains(t.unit)) continue;
        if (auto sc = score(call, label, t)) out.emplace_back(*sc, t.iface);
      }
      return;
    }
    // The interfaces of the declared units alone, in the order of all.
    std::vector<size_t> picked;
    reach.declared.any([&](uint32_t m) {
      if (!reach.own.contains(m)) picked.insert(picked.end(), targets_of_[m].begin(), targets_of_[m].end());
      return false;
    });
    std::sort(picked.begin(), picked.end());
    for (size_t k : picked) {
      if (auto sc = score(call, label, targets_[k])) out.emplace_back(*sc, targets_[k].iface);
    }
  }

  bool own_unit_matches(const clients::Call& call, const clients::CallLabel& label, const Reach& reach) const {
    return reach.own.any([&](uint32_t m) {
      return std::any_of(targets_of_[m].begin(), targets_of_[m].end(),
                         [&](size_t k) { return score(call, label, targets_[k]).has_value(); });
    });
  }

  // Leading path segments that the candidate's unit folder shares with the calling file, within
  // one repository.
  size_t proximity(std::string_view repo, std::span<const std::string_view> path, const ExposedInterface& iface) const {
    const UnitPlace& place = places_[targets_[static_cast<size_t>(&iface - s_.exposed.data())].unit];
    if (!place.repo || *place.repo != repo) return 0;
    const std::vector<std::string_view>& dir = place.dir;
    size_t n = 0;
    while (n < dir.size() && n < path.size() && dir[n] == path[n]) ++n;
    return n;
  }

  bool through_gateway(const clients::Call& call, const clients::CallLabel& label, const Reach& reach) {
    std::vector<std::pair<size_t, size_t>> routes;  // (score, route index)
    for (size_t i = 0; i < s_.gateway_routes.size(); ++i) {
      const uint32_t gateway = gateway_marks_[i];
      if (!reach.own.contains(gateway) && !reach.declared.contains(gateway)) continue;
      // A gateway that serves the call itself forwards nothing.
      const std::span<const size_t> served_by = targets_of_[gateway];
      bool served = std::any_of(served_by.begin(), served_by.end(), [&](size_t k) {
        return targets_[k].route && targets_[k].route->match(label).matched;
      });
      if (served) continue;
      std::optional<size_t> best;
      for (const clients::RouteTemplate& p : gateway_patterns_[i]) {
        if (auto m = p.match(label); m.matched && (!best || m.score > *best)) best = m.score;
      }
      if (best) routes.emplace_back(*best, i);
    }
    const size_t* chosen = clients::most_specific(std::span<const std::pair<size_t, size_t>>(routes));
    if (!chosen || !label.valid) return false;
    const services::GatewayRoute& route = s_.gateway_routes[*chosen];

    std::string rest;
    for (size_t k = std::min<size_t>(route.strip, label.segments.size()); k < label.segments.size(); ++k) {
      if (!rest.empty()) rest += '/';
      rest += label.segments[k];
    }
    const std::string forwarded = std::string(label.verb) + " /" + rest;
    const clients::CallLabel forwarded_label(forwarded);
    Scored candidates;
    for (size_t k : targets_of(route.target)) {
      const Target& t = targets_[k];
      if (!t.route) continue;
      if (auto m = t.route->match(forwarded_label); m.matched) candidates.emplace_back(m.score, t.iface);
    }
    const ExposedInterface* target = pick(candidates);
    if (!target) return false;

    const FileRecord& f = s_.files[call.file];
    const size_t route_file = file_of_source_[route.file];
    Edge e{.id = edge_id(file_id(s_.repos[f.repo].name, f.path), target->endpoint, EdgeType::calls, GATEWAY_RULE),
           .type = EdgeType::calls,
           .source = file_id(s_.repos[f.repo].name, f.path),
           .target = target->endpoint,
           .provenance = Provenance::resolu,
           .rule = std::string(GATEWAY_RULE),
           .confidence = Confidence::haute,
           .attrs = {},
           .evidence = {call_evidence(call)}};
    e.attrs["request"] = call.label;
    e.attrs["forwarded"] = forwarded;
    e.attrs["gateway"] = route.gateway;
    e.attrs["route"] = route.id;
    e.attrs["route_at"] = s_.files[route_file].path + ":" + std::to_string(route.line);
    e.evidence.push_back(s_.evidence(route_file, route.line, route.col));
    insert(std::move(e));
    return true;
  }

  Evidence call_evidence(const clients::Call& call) {
    auto [line, column] = positions_.at(call.file, call.offset);
    return s_.evidence(call.file, line, column);
  }

  void record(const clients::Call& call, const ExposedInterface& iface, Confidence confidence,
              std::optional<std::string_view> tie_break) {
    const FileRecord& f = s_.files[call.file];
    std::string_view rule = rule_of(call);
    std::string source = file_id(s_.repos[f.repo].name, f.path);
    Edge e{.id = edge_id(source, iface.endpoint, EdgeType::calls, rule),
           .type = EdgeType::calls,
           .source = std::move(source),
           .target = iface.endpoint,
           .provenance = Provenance::resolu,
           .rule = std::string(rule),
           .confidence = confidence,
           .attrs = {},
           .evidence = {call_evidence(call)}};
    e.attrs["request"] = call.label;
    if (tie_break) e.attrs["tie_break"] = std::string(*tie_break);
    insert(std::move(e));
  }

  // A second call making the same edge only adds its place to it.
  void insert(Edge e) {
    auto [it, made] = out_->edges.try_emplace(e.id);
    if (made) {
      it->second = std::move(e);
    } else {
      it->second.evidence.push_back(std::move(e.evidence.front()));
    }
  }

  void unresolved(const clients::Call& call, const std::string& message) {
    out_->unresolved.push_back(Unresolved{
        .kind = "client-call",
        .detail = std::string(call.protocol) + " " + call.label + " : " + tr_composed(message, MESSAGES),
        .evidence = call_evidence(call)});
  }

  ScanState& s_;
  std::span<const endpoints::Input> inputs_;
  Positions positions_;
  std::map<size_t, const std::string*> units_of_files_;
  static constexpr uint32_t NONE = UINT32_MAX;
  std::map<std::string, uint32_t, std::less<>> nodes_;  ///< every name a reach may hold, to its number
  std::vector<std::vector<uint32_t>> declares_;    ///< by node: the targets it declares
  std::vector<std::vector<uint32_t>> dependents_;  ///< by node: the nodes that depend on it
  std::vector<uint32_t> mark_of_;  ///< by node: its number among the names the matching asks about, or NONE
  size_t marked_ = 0;              ///< how many names the matching asks about
  std::vector<uint32_t> gateway_marks_;  ///< by gateway route: the number of its gateway
  std::vector<uint32_t> component_;  ///< by node: its reach among `reaches_`, or NONE
  std::vector<uint32_t> order_;      ///< by node: when it was first visited, or NONE
  std::vector<uint32_t> low_;        ///< by node: the first visited node it leads back to
  std::vector<uint32_t> open_;       ///< the visited nodes whose reach is not made
  uint32_t visited_ = 0;
  std::deque<Reach> reaches_;        ///< by component: kept in place while the placing reads them
  std::vector<Target> targets_;
  std::vector<std::vector<size_t>> targets_of_;  ///< by number of a serving unit: its targets, in order
  std::vector<UnitPlace> places_;                ///< by number of a serving unit: where it lies
  std::vector<size_t> file_of_source_;
  std::vector<std::vector<clients::RouteTemplate>> gateway_patterns_;
  std::map<std::string, std::string, std::less<>> reach_keys_;  ///< unit id to the digest of its reach
  std::map<std::pair<std::string, std::string>, Reach> named_reach_;  ///< (calling unit, named unit)
  Placed* out_ = nullptr;  ///< what the file being placed gives
  bool prepared_ = false;  ///< `prepare` was called
};

}  // namespace

bool is_browser_asset(std::string_view path) {
  std::string lower = ascii_lower(path);
  if (!lower.ends_with(".js") && !lower.ends_with(".mjs")) return false;
  std::vector<std::string_view> parts = split(lower, '/');
  parts.pop_back();
  for (std::string_view p : parts) {
    if (p == "wwwroot" || p == "public" || p == "static" || p == "assets") return true;
  }
  return false;
}

std::vector<clients::Call> merge_front_calls(std::vector<clients::Call> server, std::vector<clients::Call> front,
                                             std::span<const endpoints::Input> inputs) {
  std::set<std::pair<size_t, uint32_t>> front_lines;
  Positions positions(inputs);
  for (const clients::Call& c : front) front_lines.emplace(c.file, positions.at(c.file, c.offset).first);
  std::vector<clients::Call> calls;
  calls.reserve(server.size() + front.size());
  for (clients::Call& c : server) {
    if (!front_lines.empty() && c.protocol == "http" && front::is_front_source(inputs[c.file].path) &&
        front_lines.contains({c.file, positions.at(c.file, c.offset).first})) {
      continue;
    }
    calls.push_back(std::move(c));
  }
  for (clients::Call& c : front) calls.push_back(std::move(c));
  std::stable_sort(calls.begin(), calls.end(), [](const clients::Call& a, const clients::Call& b) {
    if (a.file != b.file) return a.file < b.file;
    if (a.offset != b.offset) return a.offset < b.offset;
    return a.label < b.label;
  });
  calls.erase(std::unique(calls.begin(), calls.end(),
                          [](const clients::Call& a, const clients::Call& b) {
                            return a.file == b.file && a.offset == b.offset && a.label == b.label;
                          }),
              calls.end());
  return calls;
}

namespace {

// The front-end call sites of the scan: they follow names across files through the imports the
// parse resolved, keyed by the line of each import's specifier.
std::vector<clients::Call> front_calls(const ScanState& s, std::span<const endpoints::Input> inputs,
                                       front::Infos facts) {
  const front::Resolve resolve = [&s](size_t file, uint32_t line) -> std::optional<size_t> {
    auto it = s.resolved_imports.find({file, line});
    if (it == s.resolved_imports.end()) return std::nullopt;
    return it->second;
  };
  const std::vector<front::Site> sites = front::sites(inputs, resolve, std::move(facts));
  return front_site_calls(std::span<const front::Site>(sites), inputs);
}

// The front-end facts of the files of the last scan that keeps its map, by path and content: a
// file's facts (its blanked text among them) depend on its path and text alone, so the rescan
// after an edit makes those of the changed files only. Never destroyed, as the parse cache.
MemoTable<front::FileInfo>& facts_cache() {
  static MemoTable<front::FileInfo>* const CACHE = new MemoTable<front::FileInfo>;
  return *CACHE;
}

std::string facts_key(const FileRecord& f) { return std::to_string(f.path.size()) + ':' + f.path + f.hash; }

// The blanked texts and the front-end facts of the files that take part, as `blanked_sources` and
// `site_facts` make them; with `keep`, taken from the cache where it holds them, and left there.
void front_facts(std::span<const endpoints::Input> inputs, std::span<const FileRecord> files, bool keep,
                 std::vector<std::string>& blanked, front::Infos& facts) {
  if (!keep) {
    blanked = front::blanked_sources(inputs);
    facts = front::site_facts(inputs, std::span<const std::string>(blanked));
    return;
  }
  constexpr size_t NONE = SIZE_MAX;
  std::vector<size_t> slot(inputs.size(), NONE);  // file index → its place among `keys`
  std::vector<std::string> keys;
  for (size_t i = 0; i < inputs.size(); ++i) {
    if (!front::takes_part(inputs[i].path)) continue;
    slot[i] = keys.size();
    keys.push_back(facts_key(files[i]));
  }
  std::vector<std::shared_ptr<const front::FileInfo>> found(keys.size());
  MemoTable<front::FileInfo>& cache = facts_cache();
  for (size_t k = 0; k < keys.size(); ++k) found[k] = cache.find(keys[k]);
  blanked.assign(inputs.size(), std::string());
  facts.assign(inputs.size(), std::nullopt);
  clients::parallel_by_size(inputs, [&](size_t i) {
    const size_t k = slot[i];
    if (k == NONE) return;
    if (!found[k]) {
      blanked[i] = front::blanked_script(inputs[i].path, inputs[i].text);
      found[k] = std::make_shared<const front::FileInfo>(front::file_facts(blanked[i]));
    } else {
      blanked[i] = found[k]->text;
    }
    facts[i] = *found[k];
  });
  MemoTable<front::FileInfo>::Entries next;
  next.reserve(keys.size());
  for (size_t k = 0; k < keys.size(); ++k) next.emplace(std::move(keys[k]), std::move(found[k]));
  cache.replace(std::move(next));
}

}  // namespace

void forget_front_facts() { facts_cache().forget(); }

// What the stage reads of the texts, in jobs of their own: the comment-blanked JavaScript and the
// facts of front-end sources, then at once the calls of server-side code (from the same blanked
// texts) and the call sites (from the facts and the resolved imports). Waited for in the order
// the jobs start one another.
struct CallTexts {
  std::vector<endpoints::Input> inputs;
  std::vector<std::string> blanked;  ///< made by the facts job, before it starts the server job
  std::future<front::Infos> facts;
  std::future<std::vector<clients::Call>> server;
  std::future<std::vector<clients::Call>> calls;

  CallTexts() = default;
  CallTexts(const CallTexts&) = delete;
  CallTexts& operator=(const CallTexts&) = delete;
  ~CallTexts() {
    if (calls.valid()) calls.wait();
    if (facts.valid()) facts.wait();
    if (server.valid()) server.wait();
  }
};

void start_call_texts(ScanState& s) {
  auto texts = std::make_shared<CallTexts>();
  texts->inputs = text_inputs(s);
  CallTexts* t = texts.get();
  t->facts = std::async(std::launch::async, [t, files = std::span<const FileRecord>(s.files),
                                             keep = s.keep == Keep::for_rescan] {
    // Both readers of JavaScript text read it with its comments blanked: blanked once, for both.
    front::Infos facts;
    front_facts(t->inputs, files, keep, t->blanked, facts);
    // Beside the call sites, which wait for the facts only.
    t->server = std::async(std::launch::async, [t, files, keep] {
      // The calls through the client proxies of older .NET projects read a few kinds of files
      // alone, and on a tree of many projects they are most of this job.
      static Memo<FilesRead<clients::Call>> legacy_memo;
      std::vector<clients::Call> older = made_of_files_read(files, std::span<const endpoints::Input>(t->inputs), keep,
                                                            legacy_memo, legacy::reads, clients::legacy_calls);
      return clients::extract(t->inputs, endpoints::protos(t->inputs), t->blanked, std::move(older));
    });
    return facts;
  });
  s.call_texts = std::move(texts);
}

void start_call_sites(ScanState& s) {
  if (!s.call_texts) start_call_texts(s);
  CallTexts* t = s.call_texts.get();
  if (t->calls.valid()) return;
  t->calls = std::async(std::launch::async, [t, &s] {
    std::vector<clients::Call> front = front_calls(s, t->inputs, t->facts.get());
    return merge_front_calls(t->server.get(), std::move(front), t->inputs);
  });
}

Result<void> stage_client_calls(ScanState& s) {
  start_call_sites(s);
  const std::vector<endpoints::Input>& inputs = s.call_texts->inputs;
  const std::vector<clients::Call> calls = s.call_texts->calls.get();

  Placer placer(s, inputs);
  // The calls come sorted by file: each file's are placed on their own. A call's edge names its
  // file, so no two files make one edge, and what the files give is taken in file order, as
  // placing every call in turn gives it. In a scan that keeps its map, each file's result is kept
  // under the digest of what its placing read, and an edit places again only the calls whose
  // file, unit's reach or interfaces changed.
  const bool keep = s.keep == Keep::for_rescan;
  static MemoTable<Placed> memo;
  MemoTable<Placed>::Entries next;
  const std::string context = keep ? placer.context_key() : std::string();
  Placed all;
  std::vector<std::span<const clients::Call>> files;
  for (size_t begin = 0, end = 0; begin < calls.size(); begin = end) {
    while (end < calls.size() && calls[end].file == calls[begin].file) ++end;
    files.emplace_back(calls.data() + begin, end - begin);
  }
  if (!keep) {
    for (std::span<const clients::Call> group : files) absorb(all, placer.place_file(group));
  } else {
    // The keys are made on every processor; the files are then taken in order.
    for (std::span<const clients::Call> group : files) placer.learn(group);
    std::vector<std::string> keys(files.size());
    parallel_chunks(files.size(), 16, [&](size_t k) { keys[k] = placer.file_key(context, files[k]); },
                    platform::default_parallelism());
    next.reserve(files.size());
    for (size_t k = 0; k < files.size(); ++k) {
      std::shared_ptr<const Placed> placed = memo.find(keys[k]);
      if (!placed) placed = std::make_shared<const Placed>(placer.place_file(files[k]));
      absorb(all, *placed);
      next.emplace(std::move(keys[k]), std::move(placed));
    }
  }
  if (keep) memo.replace(std::move(next));

  // The edges in id order, then the unresolved items in the order made.
  s.stats.route_calls = all.edges.size();
  for (auto& [id, e] : all.edges) s.graph.edges.push_back(std::move(e));
  for (Unresolved& u : all.unresolved) s.graph.unresolved.push_back(std::move(u));
  return s.stage_report("appels clients", 9);
}

}  // namespace tiravelon::discover
