/*
 * Groups the call edges that end at an endpoint into one Flow per ordered pair of calling and
 * serving unit. The ordered map keyed by both unit ids fixes the result order, whatever the order
 * of the edges. Within a flow the calls keep edge order.
 */
#include <map>
#include <unordered_map>
#include <utility>

#include "report/insight/prepared.hpp"

namespace tiravelon::insight {

std::vector<Flow> flows(const Graph& map, const Ix& ix, std::span<const Card> cards) {
  std::map<std::pair<std::string_view, std::string_view>, Flow> by_pair;
  std::unordered_map<std::string_view, const Card*> card_of;  // the first card of each unit
  for (const Card& c : cards) card_of.try_emplace(c.unit, &c);
  for (const Edge& e : map.edges) {
    if (e.type != EdgeType::calls || !e.target.starts_with("endpoint:")) continue;
    const auto caller = ix.unit_of(e.source);
    const auto server = ix.unit_of(e.target);
    // An edge with an end that belongs to no unit is dropped, and so is a call a unit makes to
    // itself.
    if (!caller || !server || *caller == *server) continue;
    auto [it, created] = by_pair.try_emplace({*caller, *server});
    Flow& flow = it->second;
    if (created) {
      flow.caller = ix.name(*caller);
      flow.server = ix.name(*server);
      // What the server does next, without the calls back to the caller: the reader came from there.
      if (auto card = card_of.find(*server); card != card_of.end()) {
        flow.then.reserve(card->second->data.size() + card->second->outputs.size());
        flow.then = card->second->data;
        for (const Fact& f : card->second->outputs) {
          if (f.text.find(flow.caller) == std::string::npos) flow.then.push_back(f);
        }
      }
    }
    // Runs for new and known pairs alike: three edges from one caller to one server give a single
    // flow with three calls.
    flow.calls.push_back(fact(ix.name(e.target), e.evidence));
  }
  std::vector<Flow> out;
  out.reserve(by_pair.size());
  for (auto& [key, flow] : by_pair) out.push_back(std::move(flow));
  return out;
}

}  // namespace tiravelon::insight
