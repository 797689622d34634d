// Resolved flows merged into one flow edge per (file, target, edge type, rule), and units joined
// by asynchronous calls when one publishes to a topic that another consumes.
#include <algorithm>
#include <functional>
#include <optional>
#include <unordered_map>

#include "core/ids.hpp"
#include "discover/flows/link.hpp"
#include "discover/memo.hpp"
#include "platform/parallel.hpp"
#include "platform/system.hpp"

namespace tiravelon::flows::link {

namespace {

nlohmann::json array_of(const std::set<std::string>& values) {
  nlohmann::json out = nlohmann::json::array();
  for (const std::string& v : values) out.push_back(v);
  return out;
}

// The entries of one side of a topic gathered by unit, units in order, each unit's entries in the
// order they were added: the evidence of a pairing is, for each entry of the publisher, every
// entry of the consumer.
struct Side {
  std::string_view unit;
  std::vector<const Evidence*> evidence;
  std::string digest;  ///< of the topic, the side, the unit and its evidence; made only to reuse
};

std::vector<Side> sides_of(const std::vector<std::pair<std::string, Evidence>>& entries) {
  std::map<std::string_view, std::vector<const Evidence*>> by_unit;
  for (const auto& [unit, evidence] : entries) by_unit[unit].push_back(&evidence);
  std::vector<Side> out;
  out.reserve(by_unit.size());
  for (auto& [unit, evidence] : by_unit) out.push_back(Side{unit, std::move(evidence), {}});
  return out;
}

void digest_sides(std::vector<Side>& sides, std::string_view topic, std::string_view role) {
  for (Side& side : sides) {
    discover::KeyBuilder key;
    key.field(role).field(topic).field(side.unit).number(side.evidence.size());
    for (const Evidence* e : side.evidence) {
      key.field(e->repo).number(e->commit.has_value()).field(e->commit.value_or(""));
      key.field(e->path).number(e->line).number(e->column).field(e->hash);
    }
    side.digest = key.finish();
  }
}

Edge pairing(std::string_view topic, const Side& publisher, const Side& consumer) {
  Edge e;
  e.id = edge_id(publisher.unit, consumer.unit, EdgeType::calls_async, "flow.topic-pairing@1");
  e.type = EdgeType::calls_async;
  e.source = std::string(publisher.unit);
  e.target = std::string(consumer.unit);
  e.provenance = Provenance::resolu;
  e.rule = "flow.topic-pairing@1";
  e.confidence = Confidence::moyenne;
  e.attrs["via"] = std::string(topic);
  e.evidence.reserve(2 * publisher.evidence.size() * consumer.evidence.size());
  for (const Evidence* published : publisher.evidence) {
    for (const Evidence* consumed : consumer.evidence) {
      e.evidence.push_back(*published);
      e.evidence.push_back(*consumed);
    }
  }
  return e;
}

// The first of a list of ids of each value, in a table of open addressing: a node-based map of
// the sizes of a large scan's pairings spends most of its time allocating.
class IdTable {
 public:
  explicit IdTable(size_t count) {
    size_t n = 16;
    while (n < 2 * count) n <<= 1;
    slots_.assign(n, Slot{});
    mask_ = n - 1;
  }
  /// Adds entry `k` (`id_of(k)` its id, `hash` the hash of that id); returns the first entry of
  /// that id, `k` when new.
  template <class IdOf>
  size_t add(size_t k, size_t hash, const IdOf& id_of) {
    for (size_t i = hash & mask_;; i = (i + 1) & mask_) {
      Slot& slot = slots_[i];
      if (slot.entry == EMPTY) {
        slot = Slot{hash, k};
        return k;
      }
      if (slot.hash == hash && id_of(slot.entry) == id_of(k)) return slot.entry;
    }
  }
  /// The first entry of id `id`, or nothing.
  template <class IdOf>
  std::optional<size_t> find(std::string_view id, const IdOf& id_of) const {
    const size_t hash = std::hash<std::string_view>{}(id);
    for (size_t i = hash & mask_;; i = (i + 1) & mask_) {
      const Slot& slot = slots_[i];
      if (slot.entry == EMPTY) return std::nullopt;
      if (slot.hash == hash && id_of(slot.entry) == id) return slot.entry;
    }
  }

 private:
  static constexpr size_t EMPTY = SIZE_MAX;
  struct Slot {
    size_t hash = 0;
    size_t entry = EMPTY;
  };
  std::vector<Slot> slots_;
  size_t mask_ = 0;
};

// The edge ids of a list of edges, each to its place in the list, by the 64-bit number its 16
// hexadecimal digits write (every pairing id is one): a table small enough to keep between
// linkings.
class HexIds {
 public:
  /// The number `id` writes, or nothing when it is no 16 lower-case hexadecimal digits.
  static std::optional<uint64_t> value(std::string_view id) {
    if (id.size() != 16) return std::nullopt;
    uint64_t v = 0;
    for (char c : id) {
      if (c >= '0' && c <= '9') {
        v = v << 4 | static_cast<uint64_t>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        v = v << 4 | static_cast<uint64_t>(c - 'a' + 10);
      } else {
        return std::nullopt;
      }
    }
    return v;
  }
  /// The table of `ids`, which are distinct; empty when one of them writes no number.
  static std::optional<HexIds> of(const std::vector<std::string_view>& ids) {
    HexIds t;
    size_t n = 16;
    while (n < ids.size() + ids.size() / 2) n <<= 1;
    t.values_.assign(n, 0);
    t.places_.assign(n, EMPTY);
    t.mask_ = n - 1;
    for (size_t k = 0; k < ids.size(); ++k) {
      std::optional<uint64_t> v = value(ids[k]);
      if (!v) return std::nullopt;
      size_t i = slot(*v) & t.mask_;
      while (t.places_[i] != EMPTY) i = (i + 1) & t.mask_;
      t.values_[i] = *v;
      t.places_[i] = static_cast<uint32_t>(k);
    }
    return t;
  }
  /// The place of `id`, or nothing.
  std::optional<size_t> find(std::string_view id) const {
    std::optional<uint64_t> v = value(id);
    if (!v) return std::nullopt;
    for (size_t i = slot(*v) & mask_;; i = (i + 1) & mask_) {
      if (places_[i] == EMPTY) return std::nullopt;
      if (values_[i] == *v) return places_[i];
    }
  }

 private:
  static constexpr uint32_t EMPTY = UINT32_MAX;
  static size_t slot(uint64_t v) { return static_cast<size_t>(v ^ (v >> 29)); }
  std::vector<uint64_t> values_;
  std::vector<uint32_t> places_;
  size_t mask_ = 0;
};

// Appends to the map the candidates still kept (`keep[k]`) that no edge of the map has the id
// of, in order: `first(id)` gives the first candidate of an id, `put(k, edge)` makes candidate
// `k` into `edge`.
template <class First, class Put>
void append_absent(Graph& graph, std::vector<char> keep, const First& first, const Put& put) {
  // The map's edges are looked for on every processor, each block noting its own finds.
  constexpr size_t BLOCK = 4096;
  std::vector<std::vector<size_t>> found((graph.edges.size() + BLOCK - 1) / BLOCK);
  parallel_for(found.size(), [&](size_t b) {
    for (size_t i = b * BLOCK; i < std::min(graph.edges.size(), (b + 1) * BLOCK); ++i) {
      if (std::optional<size_t> k = first(graph.edges[i].id)) found[b].push_back(*k);
    }
  }, found.size() < 4 ? 1 : platform::default_parallelism());
  for (const std::vector<size_t>& block : found) {
    for (size_t k : block) keep[k] = 0;
  }
  std::vector<size_t> staying;
  staying.reserve(keep.size());
  for (size_t k = 0; k < keep.size(); ++k) {
    if (keep[k]) staying.push_back(k);
  }
  // Copying an edge is a score of allocations: done on every processor, into places made first.
  std::vector<Edge>& edges = graph.edges;
  const size_t end = edges.size();
  platform::prefault_room(edges, end + staying.size());
  edges.resize(end + staying.size());
  parallel_chunks(staying.size(), 256, [&](size_t n) { put(staying[n], edges[end + n]); },
                  platform::default_parallelism());
}

}  // namespace

/// The pairing edges of the last linking that keeps them, by the digest of their publisher's
/// side: for each, its edges in consumer order with the digest of each consumer's side. A
/// pairing edge is made of the two sides alone, so two equal digests give the same edge.
struct Edges::Pairings {
  struct Paired {
    std::string consumer;  ///< digest of the consumer's side
    std::shared_ptr<const Edge> edge;
    size_t id_hash = 0;  ///< of the edge's id, at hand for the search of repeated ids
  };
  using Row = std::vector<Paired>;
  std::unordered_map<std::string, std::shared_ptr<const Row>> rows;
  /// The topics' entries they were made from: the same entries give the same edges.
  Topics topics;
  /// The first edge of each id, in the order of the pairs, in the rows.
  std::vector<const Edge*> unique;
  /// Their ids; none when one is no number.
  std::optional<HexIds> ids;
};

void Edges::add(const Resolved& r) {
  const Flow& flow = r.flow;
  EdgeType type = EdgeType::uses;
  if (flow.kind == "broker") type = flow.op == "consume" ? EdgeType::consumes : EdgeType::publishes;

  if (flow.kind == "broker" && r.target.starts_with("topic:") && r.unit) {
    Topic& topic = topics_[std::string(r.target)];
    auto& side = type == EdgeType::consumes ? topic.consumers : topic.publishers;
    side.emplace_back(std::string(*r.unit), r.evidence);
  }

  Pending& p = pending_[Key{std::string(r.source), std::string(r.target), type, std::string(r.rule)}];
  p.evidence.push_back(r.evidence);
  p.rules.push_back(flow.rule);
  p.kind = flow.kind;
  p.ops.emplace(flow.op);
  p.tech.insert(flow.tech);
  p.entities.insert(flow.entities.begin(), flow.entities.end());
  if (flow.target) p.targets.insert(redact(*flow.target));
  p.confidence = p.confidence ? std::max(*p.confidence, flow.confidence) : flow.confidence;
  if (r.rule == "flow.library-database@1" && p.confidence == Confidence::haute) p.confidence = Confidence::moyenne;
}

void Edges::emit(Graph& graph) {
  // Each flow edge hashes its id and builds its attributes: made on every processor, straight
  // into their places in the map.
  std::vector<std::pair<const Key*, Pending*>> merged;
  merged.reserve(pending_.size());
  for (auto& [key, p] : pending_) merged.emplace_back(&key, &p);
  const size_t end = graph.edges.size();
  graph.edges.resize(end + merged.size());
  parallel_chunks(merged.size(), 64, [&](size_t n) {
    const Key& key = *merged[n].first;
    Pending& p = *merged[n].second;
    Edge& e = graph.edges[end + n];
    e.attrs["flow"] = std::string(p.kind);
    e.attrs["ops"] = array_of(p.ops);
    e.attrs["tech"] = array_of(p.tech);
    if (!p.entities.empty()) e.attrs["entities"] = array_of(p.entities);
    if (!p.targets.empty()) e.attrs["targets"] = array_of(p.targets);
    if (std::any_of(p.rules.begin(), p.rules.end(), [&](std::string_view r) { return r != key.rule; })) {
      nlohmann::json rules = nlohmann::json::array();
      for (std::string_view r : p.rules) rules.push_back(r);
      e.attrs["detected_by"] = std::move(rules);
    }
    e.id = edge_id(key.source, key.target, key.type, key.rule);
    e.type = key.type;
    e.source = key.source;
    e.target = key.target;
    e.provenance = Provenance::resolu;
    e.rule = key.rule;
    e.confidence = p.confidence;
    e.evidence = std::move(p.evidence);
  }, platform::default_parallelism());
  pending_.clear();

  emit_pairings(graph);
  topics_.clear();
}

// Every (publisher, consumer) pair of distinct units of each topic, topics and pairs in order,
// becomes one asynchronous-call edge unless an edge of its id is already in the map or came
// earlier. Most of a large map's pairings stay as they were between two linkings: when asked,
// the edges of the sides that did not change are those of the last linking.
void Edges::emit_pairings(Graph& graph) {
  if (reuse_) {
    emit_kept_pairings(graph);
    return;
  }
  std::vector<Edge> made;
  for (auto& [topic, sides] : topics_) {
    if (sides.publishers.empty() || sides.consumers.empty()) continue;
    std::vector<Side> publishers = sides_of(sides.publishers);
    std::vector<Side> consumers = sides_of(sides.consumers);
    for (const Side& p : publishers) {
      for (const Side& c : consumers) {
        if (p.unit != c.unit) made.push_back(pairing(topic, p, c));
      }
    }
  }
  if (made.empty()) return;
  auto id_of = [&](size_t k) -> std::string_view { return made[k].id; };
  // Of candidates with one id the first stays, unless an edge of the map has it already.
  std::vector<char> keep(made.size(), 1);
  IdTable first(made.size());
  for (size_t k = 0; k < made.size(); ++k) {
    if (first.add(k, std::hash<std::string_view>{}(made[k].id), id_of) != k) keep[k] = 0;
  }
  append_absent(graph, std::move(keep), [&](std::string_view id) { return first.find(id, id_of); },
                [&](size_t k, Edge& edge) { edge = std::move(made[k]); });
}

// The pairings of a linking that keeps them. The entries of the topics alone make the pairing
// edges, and most often they are those of the last linking: then so are its edges, each first of
// its id. Otherwise the rows of the publisher sides that did not change are those of the last
// linking.
void Edges::emit_kept_pairings(Graph& graph) {
  static discover::Memo<Pairings> memo;
  std::shared_ptr<const Pairings> last = memo.find("pairings");
  std::shared_ptr<const Pairings> now = last && last->topics == topics_ ? last : pairings_after(last.get());
  if (now != last) memo.keep("pairings", now);
  if (now->unique.empty()) return;
  std::vector<char> keep(now->unique.size(), 1);
  auto put = [&](size_t k, Edge& edge) { edge = *now->unique[k]; };
  if (now->ids) {
    append_absent(graph, std::move(keep), [&](std::string_view id) { return now->ids->find(id); }, put);
    return;
  }
  auto id_of = [&](size_t k) -> std::string_view { return now->unique[k]->id; };
  IdTable first(now->unique.size());
  for (size_t k = 0; k < now->unique.size(); ++k) first.add(k, std::hash<std::string_view>{}(now->unique[k]->id), id_of);
  append_absent(graph, std::move(keep), [&](std::string_view id) { return first.find(id, id_of); }, put);
}

std::shared_ptr<const Edges::Pairings> Edges::pairings_after(const Pairings* last) const {
  auto kept = std::make_shared<Pairings>();
  kept->topics = topics_;
  std::vector<const Edge*> candidates;  // the edges, in the rows kept
  std::vector<size_t> hashes;           // the hash of each candidate's id
  for (const auto& [topic, sides] : topics_) {
    if (sides.publishers.empty() || sides.consumers.empty()) continue;
    std::vector<Side> publishers = sides_of(sides.publishers);
    std::vector<Side> consumers = sides_of(sides.consumers);
    digest_sides(publishers, topic, "publisher");
    digest_sides(consumers, topic, "consumer");
    for (const Side& p : publishers) {
      std::shared_ptr<const Pairings::Row> before;
      if (last) {
        if (auto it = last->rows.find(p.digest); it != last->rows.end()) before = it->second;
      }
      // The row kept is walked beside the consumers, both in consumer-unit order; it serves whole
      // when every consumer is the one it was.
      size_t at = 0;
      bool same = before != nullptr;
      for (size_t c = 0; same && c < consumers.size(); ++c) {
        if (p.unit == consumers[c].unit) continue;
        same = at < before->size() && (*before)[at].consumer == consumers[c].digest;
        ++at;
      }
      if (same && at == before->size()) {
        for (const Pairings::Paired& paired : *before) {
          candidates.push_back(paired.edge.get());
          hashes.push_back(paired.id_hash);
        }
        kept->rows.insert_or_assign(p.digest, std::move(before));
        continue;
      }
      auto row = std::make_shared<Pairings::Row>();
      at = 0;
      for (const Side& c : consumers) {
        if (p.unit == c.unit) continue;
        while (before && at < before->size() && (*before)[at].edge->target < c.unit) ++at;
        if (before && at < before->size() && (*before)[at].edge->target == c.unit &&
            (*before)[at].consumer == c.digest) {
          row->push_back((*before)[at++]);
        } else {
          auto edge = std::make_shared<const Edge>(pairing(topic, p, c));
          const size_t hash = std::hash<std::string_view>{}(edge->id);
          row->push_back(Pairings::Paired{c.digest, std::move(edge), hash});
        }
        candidates.push_back(row->back().edge.get());
        hashes.push_back(row->back().id_hash);
      }
      kept->rows.insert_or_assign(p.digest, std::move(row));
    }
  }
  // Of candidates with one id the first stays.
  auto id_of = [&](size_t k) -> std::string_view { return candidates[k]->id; };
  IdTable first(candidates.size());
  std::vector<std::string_view> ids;
  for (size_t k = 0; k < candidates.size(); ++k) {
    if (first.add(k, hashes[k], id_of) != k) continue;
    kept->unique.push_back(candidates[k]);
    ids.push_back(candidates[k]->id);
  }
  kept->ids = HexIds::of(ids);
  return kept;
}

}  // namespace tiravelon::flows::link
