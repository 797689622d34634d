// A whole scan of the sample: the Go API and the Python worker each reach the shop's database, and
// the API's announcement of new orders on a queue joins it to the worker that consumes it.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <set>

#include "../sample.hpp"

namespace tiravelon::discover {
namespace {

TEST(FlowsScan, SampleApiAndWorkerReachTheDatabaseAndMeetOnAQueue) {
  auto scan = testing::scan_of_sample();
  ASSERT_TRUE(scan) << scan.error().display();

  std::set<std::string> edges;
  for (const Edge& e : scan->graph.edges) {
    if (e.type != EdgeType::uses && e.type != EdgeType::publishes && e.type != EdgeType::consumes &&
        e.type != EdgeType::calls_async) {
      continue;
    }
    std::string what = e.attrs.contains("tech")  ? e.attrs.at("tech").dump()
                       : e.attrs.contains("via") ? e.attrs.at("via").get<std::string>()
                                                 : "-";
    edges.insert(fmt::format("{} {} {} {} {}", name_of(e.type), e.source, e.target, e.rule.value_or("-"), what));
  }
  for (const char* want : {
           "uses file:shop:api/internal/orders/report.go resource:shop:postgres flow.unit-database@1 "
           "[\"database/sql\"]",
           "uses file:shop:worker/worker/shipments.py resource:shop:postgres flow.unit-database@1 [\"psycopg2\"]",
           "publishes file:shop:api/internal/orders/events.go topic:*:orders.created go.broker@1 [\"amqp\"]",
           "consumes file:shop:worker/worker/events.py topic:*:orders.created python.broker@1 [\"pika\"]",
           "calls_async unit:shop:api unit:shop:worker flow.topic-pairing@1 topic:*:orders.created",
       }) {
    EXPECT_TRUE(edges.contains(want)) << want;
  }
}

}  // namespace
}  // namespace tiravelon::discover
