// Resolved flows merged into one flow edge per (file, target, edge type, rule), and units joined
// by asynchronous calls when one publishes to a topic that another consumes.
#include <algorithm>
#include <unordered_set>

#include "core/ids.hpp"
#include "discover/flows/link.hpp"

namespace tiravelon::flows::link {

namespace {

nlohmann::json array_of(const std::set<std::string>& values) {
  nlohmann::json out = nlohmann::json::array();
  for (const std::string& v : values) out.push_back(v);
  return out;
}

}  // namespace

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

  std::optional<std::unordered_set<std::string>> existing;
  for (auto& [topic, sides] : topics_) {
    if (sides.publishers.empty() || sides.consumers.empty()) continue;
    std::map<std::pair<std::string, std::string>, std::vector<Evidence>> pairs;
    for (const auto& [publisher, published] : sides.publishers) {
      for (const auto& [consumer, consumed] : sides.consumers) {
        if (publisher == consumer) continue;
        std::vector<Evidence>& evidence = pairs[{publisher, consumer}];
        evidence.push_back(published);
        evidence.push_back(consumed);
      }
    }
    if (pairs.empty()) continue;
    if (!existing) {
      existing.emplace();
      existing->reserve(graph.edges.size());
      for (const Edge& e : graph.edges) existing->insert(e.id);
    }
    for (auto& [units, evidence] : pairs) {
      std::string id = edge_id(units.first, units.second, EdgeType::calls_async, "flow.topic-pairing@1");
      if (!existing->insert(id).second) continue;
      Edge e;
      e.id = std::move(id);
      e.type = EdgeType::calls_async;
      e.source = units.first;
      e.target = units.second;
      e.provenance = Provenance::resolu;
      e.rule = "flow.topic-pairing@1";
      e.confidence = Confidence::moyenne;
      e.attrs["via"] = topic;
      e.evidence = std::move(evidence);
      graph.edges.push_back(std::move(e));
    }
  }
  topics_.clear();
}

}  // namespace tiravelon::flows::link
