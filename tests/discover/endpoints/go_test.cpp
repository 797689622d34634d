// Go handlers on net/http and routers with a Methods restriction, and gRPC registrations.
#include <gtest/gtest.h>

#include "discover/endpoints/families.hpp"
#include "found.hpp"

namespace tiravelon::endpoints {
namespace {

// Runs the Go extractor through `shown_routes`, which blanks comments first and scans the text as
// file 0. The empty default map means a test without gRPC needs no proto service.
std::vector<std::string> routes(std::string_view text, const ProtoMap& protos = {}) {
  return shown_routes(go_routes, Family::go, text, protos);
}

TEST(GoRoutes, HandlersTakeTheMethodsOfTheirLine) {
  // A call can give several records: `Methods("GET", "POST")` yields two rows with one shared
  // offset, and the empty `Methods()` yields none. The `Methods("PUT")` after the line break does
  // not restrict its route, so that row keeps `*`. The variable in `api + "/beta/users"` becomes
  // `{api}`, while the offset points at the literal.
  const std::string text =
      "func main() {\n"
      "  http.HandleFunc(\"/health\", health)\n"
      "  r := mux.NewRouter()\n"
      "  r.HandleFunc(\"/items\", list).Methods(\"GET\", \"POST\")\n"
      "  r.HandleFunc(\"/items/{id}\", del).Methods(http.MethodDelete)\n"
      "  r.HandleFunc(\"/never\", h).Methods()\n"
      "  mux.Handle(api + \"/beta/users\", users).\n    Methods(\"PUT\")\n"
      "  // http.HandleFunc(\"/commented\", h)\n"
      "}\n";
  // The offsets are looked up in the unblanked text, so they match only while blanking a comment
  // keeps every later position unchanged.
  EXPECT_EQ(routes(text), (std::vector<std::string>{
                              http("* /health", text, "/health"),
                              http("GET /items", text, "/items\""),
                              http("POST /items", text, "/items\""),
                              http("DELETE /items/{id}", text, "/items/{id}"),
                              http("* {api}/beta/users", text, "/beta/users"),
                          }));
}

TEST(GoRoutes, RegistrationCallsExpandButTheGeneratedDeclarationDoesNot) {
  const ProtoMap protos =
      proto_map("package shop.api;\nservice Orders {\n  rpc Place (A) returns (B);\n  rpc Cancel (A) returns (B);\n}\n");
  const std::string text =
      "func RegisterOrdersServer(s grpc.ServiceRegistrar, srv OrdersServer) {}\n"
      "func main() { pb.RegisterOrdersServer(grpcServer, &server{}) }\n";
  // The inner search skips the generated declaration, which also contains `Orders`. The offset
  // therefore falls on the service name inside `pb.RegisterOrdersServer`, and both rpcs share it.
  const size_t at = text.find("Orders", text.find("pb.Register"));
  EXPECT_EQ(routes(text, protos), (std::vector<std::string>{
                                      fmt::format("shop.api.Orders/Place|grpc|0|{}|grpc.service-implementation@1", at),
                                      fmt::format("shop.api.Orders/Cancel|grpc|0|{}|grpc.service-implementation@1", at),
                                  }));
}

}  // namespace
}  // namespace tiravelon::endpoints
