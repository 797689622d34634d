// A whole scan of services whose client classes keep their addresses in fields: a back end's
// axios and fetch clients, and a front end's feeds. A field that its class gives a value again
// (once the settings arrive, when a server is picked, in its constructor) holds an address known
// only at run time, so its calls are not seen, while a field never assigned again still gives
// its value. The catch-all route takes no call that read a first value ('') as its address.
#include <gtest/gtest.h>

#include "fixture_lines.hpp"

namespace tiravelon::discover {
namespace {

TEST(ClientFieldsScan, FieldsAssignedAgainGiveNoAddress) {
  const testing::LinesCase cases[] = {
      {"fields",
       {"calls file:fields:orders/src/catalog.ts endpoint:fields:catalog:http:GET /api/types -",
        "calls file:fields:spa/src/feeds.ts endpoint:fields:catalog:http:GET /api/orders -",
        "exposes unit:fields:catalog endpoint:fields:catalog:http:* / -"},
       // The first values, '' and "/api/stock", taken for the addresses of calls whose fields
       // are set later.
       {"calls file:fields:orders/src/catalog.ts endpoint:fields:catalog:http:* /",
        "calls file:fields:orders/src/stock.js endpoint:fields:catalog:http:",
        "calls file:fields:spa/src/feeds.ts endpoint:fields:catalog:http:* /"}},
  };
  testing::expect_lines("clients", cases);
}

}  // namespace
}  // namespace tiravelon::discover
