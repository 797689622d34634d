// The proto service map and the expansion of a registration into one record per rpc.
#include <gtest/gtest.h>

#include "discover/endpoints/families.hpp"
#include "found.hpp"

namespace tiravelon::endpoints {
namespace {

using Services = std::vector<std::pair<std::string, std::vector<std::string>>>;

// The map is keyed by the bare service name, and one name may hold several services. An unknown
// name gives an empty list, whereas a service without rpcs gives one entry with an empty rpc list,
// so a test can tell the two apart.
Services services_of(const ProtoMap& map, const std::string& name) {
  Services out;
  auto it = map.find(name);
  if (it == map.end()) return out;
  for (const ProtoService& s : it->second) out.emplace_back(s.qualified, s.rpcs);
  return out;
}

TEST(Protos, ServicesHoldTheRpcsBetweenTheirOwnBraces) {
  // The first `package` wins over the second. The option braces inside `Place` must be balanced,
  // or the service would end there and lose `Cancel`. The repeated `Cancel` stays twice, and
  // neither the commented rpc nor the commented service may appear.
  const ProtoMap map = proto_map(
      "syntax = \"proto3\";\n"
      "package shop.api;\n"
      "package ignored;\n"
      "service Orders {\n"
      "  rpc Place (PlaceRequest) returns (Order) { option (google.api.http) = { post: \"/v1/orders\" }; }\n"
      "  // rpc Commented (A) returns (B);\n"
      "  rpc Cancel (CancelRequest) returns (Order);\n"
      "  rpc Cancel (CancelRequest) returns (Order);\n"
      "}\n"
      "/* service Hidden { rpc X (A) returns (B); } */\n"
      "service Empty {}\n"
      "service Invoices { rpc Issue (A) returns (B); }\n");
  EXPECT_EQ(services_of(map, "Orders"), (Services{{"shop.api.Orders", {"Place", "Cancel", "Cancel"}}}));
  EXPECT_EQ(services_of(map, "Empty"), (Services{{"shop.api.Empty", {}}}));
  EXPECT_EQ(services_of(map, "Invoices"), (Services{{"shop.api.Invoices", {"Issue"}}}));
  EXPECT_FALSE(map.contains("Hidden"));
}

TEST(Protos, OnlyProtoFilesCountAndCopiesAreReadOnce) {
  const std::string a = "package a;\nservice Greeter { rpc Hello (A) returns (B); }\n";
  const std::string b = "service Greeter { rpc Wave (A) returns (B); }\n";
  // These four inputs hold two distinct texts, so two entries are expected, in input order. The
  // text of `b` has no package, which leaves its qualified name as plain `Greeter`.
  const Input inputs[] = {{"one/greeter.proto", a}, {"two/greeter.proto", a}, {"x/GREETER.PROTO", b},
                          {"three/greeter.proto", b}};
  EXPECT_EQ(services_of(protos(inputs), "Greeter"), (Services{{"a.Greeter", {"Hello"}}, {"Greeter", {"Wave"}}}));
}

TEST(GrpcMethods, AmbiguousOrUnknownServicesGiveNothing) {
  const std::string a = "package a;\nservice Greeter { rpc Hello (A) returns (B); }\n";
  const std::string b = "package b;\nservice Greeter { rpc Hello (A) returns (B); }\n";
  // Both packages declare `Greeter`, so the bare name in a registration cannot tell which one is
  // meant, and no record is better than a wrong one.
  const Input inputs[] = {{"a.proto", a}, {"b.proto", b}};
  const ProtoMap map = protos(inputs);
  std::vector<Found> out;
  // The third argument is the offset and the fourth the file index, the reverse of the order
  // `show` prints: 4 and 1 come out as `1|4`.
  grpc_methods("Greeter", map, 4, 1, out);
  grpc_methods("Unknown", map, 4, 1, out);
  EXPECT_TRUE(out.empty());
  // Calls append to `out`, so the emptiness check has to come before this one. With a single
  // package in the map the same name is unambiguous and expands.
  grpc_methods("Greeter", proto_map(a), 4, 1, out);
  EXPECT_EQ(shown(out), std::vector<std::string>{"a.Greeter/Hello|grpc|1|4|grpc.service-implementation@1"});
}

}  // namespace
}  // namespace tiravelon::endpoints
