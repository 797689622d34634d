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
  for (auto& [key, p] : pending_) {
    Edge e;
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
    graph.edges.push_back(std::move(e));
  }
  pending_.clear();

  emit_pairings(graph);
  topics_.clear();
}

// Every (publisher, consumer) pair of distinct units of each topic, topics and pairs in order,
// becomes one asynchronous-call edge unless an edge of its id is already in the map or came
// earlier. Most of a large map's pairings stay as they were between two linkings: when asked,
// the edges of the sides that did not change are those of the last linking.
void Edges::emit_pairings(Graph& graph) {
  static discover::Memo<Pairings> memo;
  std::shared_ptr<const Pairings> last = reuse_ ? memo.find("pairings") : nullptr;
  std::shared_ptr<Pairings> kept = reuse_ ? std::make_shared<Pairings>() : nullptr;

  std::vector<Edge> made;                // when nothing is kept: the edges, made here
  std::vector<const Edge*> candidates;   // when kept: the edges, in the rows kept
  std::vector<size_t> hashes;            // when kept: the hash of each candidate's id
  for (auto& [topic, sides] : topics_) {
    if (sides.publishers.empty() || sides.consumers.empty()) continue;
    std::vector<Side> publishers = sides_of(sides.publishers);
    std::vector<Side> consumers = sides_of(sides.consumers);
    if (!reuse_) {
      for (const Side& p : publishers) {
        for (const Side& c : consumers) {
          if (p.unit != c.unit) made.push_back(pairing(topic, p, c));
        }
      }
      continue;
    }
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
  if (kept) memo.keep("pairings", kept);  // `kept` holds the candidates' rows until the end

  const size_t count = reuse_ ? candidates.size() : made.size();
  if (count == 0) return;
  auto id_of = [&](size_t k) -> std::string_view { return reuse_ ? candidates[k]->id : made[k].id; };
  // Of candidates with one id the first stays, unless an edge of the map has it already.
  std::vector<char> keep(count, 1);
  IdTable first(count);
  for (size_t k = 0; k < count; ++k) {
    const size_t hash = reuse_ ? hashes[k] : std::hash<std::string_view>{}(made[k].id);
    if (first.add(k, hash, id_of) != k) keep[k] = 0;
  }
  // The map's edges are looked for on every processor, each block noting its own finds.
  constexpr size_t BLOCK = 4096;
  std::vector<std::vector<size_t>> found((graph.edges.size() + BLOCK - 1) / BLOCK);
  parallel_for(found.size(), [&](size_t b) {
    for (size_t i = b * BLOCK; i < std::min(graph.edges.size(), (b + 1) * BLOCK); ++i) {
      if (std::optional<size_t> k = first.find(graph.edges[i].id, id_of)) found[b].push_back(*k);
    }
  }, found.size() < 4 ? 1 : platform::default_parallelism());
  for (const std::vector<size_t>& block : found) {
    for (size_t k : block) keep[k] = 0;
  }
  std::vector<size_t> staying;
  staying.reserve(count);
  for (size_t k = 0; k < count; ++k) {
    if (keep[k]) staying.push_back(k);
  }
  // Copying an edge is a score of allocations: done on every processor, into places made first.
  std::vector<Edge>& edges = graph.edges;
  const size_t end = edges.size();
  edges.resize(end + staying.size());
  parallel_chunks(staying.size(), 256, [&](size_t n) {
    const size_t k = staying[n];
    edges[end + n] = reuse_ ? Edge(*candidates[k]) : std::move(made[k]);
  }, platform::default_parallelism());
}

}  // namespace tiravelon::flows::link
