// Claims files as an agent may write them. One that reads is judged against a small map, which
// runs the term extraction, element resolution and number checks over whatever texts it holds;
// every claim gets exactly one verdict, in order.

#include <cstddef>
#include <cstdint>

#include "report/verify/verify.hpp"
#include "input.hpp"

int tiravelon::fuzz::one_input(const uint8_t* data, size_t size) {
  using namespace tiravelon;
  const auto guide = verify::read_guide(fuzz::text_of(data, size));
  if (!guide) return 0;
  static const Graph MAP = [] {
    Graph g = Graph::make("t");
    g.nodes.push_back(Node{"repo:r", NodeType::repo, "r", std::nullopt, {}});
    g.nodes.push_back(Node{"unit:r:api", NodeType::unit, "OrderService", "repo:r", {}});
    g.nodes.push_back(Node{"resource:r:db", NodeType::resource, "Überdb", "repo:r", {{"kind", "database"}}});
    Edge e;
    e.id = "e1";
    e.type = EdgeType::uses;
    e.source = "unit:r:api";
    e.target = "resource:r:db";
    e.evidence.push_back(Evidence{"repo:r", std::nullopt, "a.go", 1, 1, "h"});
    g.edges.push_back(e);
    return g;
  }();
  const verify::Report report = verify::verify(MAP, brief::Brief{}, *guide);
  fuzz::check(report.verdicts.size() == guide->claims.size(), "a claim without its verdict");
  for (size_t i = 0; i < report.verdicts.size(); ++i) {
    fuzz::check(report.verdicts[i].id == guide->claims[i].id, "a verdict out of claim order");
  }
  (void)verify::to_json(report);
  return 0;
}
