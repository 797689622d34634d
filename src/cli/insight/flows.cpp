/*
 * Groups the calls that cross from one unit to an endpoint of another into one flow per caller and
 * server pair. The first call of a pair creates the flow and copies what the server does next from
 * its card, and each call adds its endpoint and evidence. The result is ordered by caller id, then
 * server id.
 */
#include <map>
#include <utility>

#include "cli/insight/prepared.hpp"

namespace tiravelon::insight {

std::vector<Flow> flows(const Graph& map, const Ix& ix, std::span<const Card> cards) {
  std::map<std::pair<std::string_view, std::string_view>, Flow> by_pair;
  for (const Edge& e : map.edges) {
    if (e.type != EdgeType::calls || !e.target.starts_with("endpoint:")) continue;
    const auto caller = ix.unit_of(e.source);
    const auto server = ix.unit_of(e.target);
    // A call inside one unit is not a flow.
    if (!caller || !server || *caller == *server) continue;
    auto [it, created] = by_pair.try_emplace({*caller, *server});
    Flow& flow = it->second;
    if (created) {
      flow.caller = ix.name(*caller);
      flow.server = ix.name(*server);
      // What the server does next, without the calls back to the caller: the reader came from there.
      auto card = std::find_if(cards.begin(), cards.end(), [&](const Card& c) { return c.unit == *server; });
      // Without a card for the server, the flow keeps its calls and `then` stays empty.
      if (card != cards.end()) {
        flow.then = card->data;
        for (const Fact& f : card->outputs) {
          if (f.text.find(flow.caller) == std::string::npos) flow.then.push_back(f);
        }
      }
    }
    flow.calls.push_back(fact(ix.name(e.target), e.evidence));
  }
  std::vector<Flow> out;
  out.reserve(by_pair.size());
  for (auto& [key, flow] : by_pair) out.push_back(std::move(flow));
  return out;
}

}  // namespace tiravelon::insight
