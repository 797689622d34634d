// A whole scan of a small Angular front end whose service keeps its addresses in class fields: a
// field that the class gives a value again later (once the settings arrive, or in a method) holds
// an address known only at run time, so its calls are not seen, while a field never assigned
// again still gives its value. The server's catch-all route no longer takes the calls that read
// the first value ('') as their address.
#include <gtest/gtest.h>

#include "fixture_lines.hpp"

namespace tiravelon::discover {
namespace {

TEST(FrontFieldsScan, FieldsAssignedAgainGiveNoAddress) {
  const testing::LinesCase cases[] = {
      {"fields",
       {"calls file:fields:spa/src/app/catalog.service.ts endpoint:fields:catalog:http:GET /api/types -",
        "exposes unit:fields:catalog endpoint:fields:catalog:http:* / -"},
       {"calls file:fields:spa/src/app/catalog.service.ts endpoint:fields:catalog:http:* /",
        "calls file:fields:spa/src/app/catalog.service.ts endpoint:fields:catalog:http:GET /api/brands",
        "calls file:fields:spa/src/app/catalog.service.ts endpoint:fields:catalog:http:GET /api/orders"}},
  };
  testing::expect_lines("front", cases);
}

}  // namespace
}  // namespace tiravelon::discover
