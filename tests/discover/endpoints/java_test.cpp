// Spring mappings of Java and Kotlin classes and gRPC service implementations.
#include <gtest/gtest.h>

#include "discover/endpoints/families.hpp"
#include "found.hpp"

namespace tiravelon::endpoints {
namespace {

std::vector<std::string> routes(std::string_view text, const ProtoMap& protos = {}) {
  return shown_routes(java_routes, Family::java, text, protos);
}

constexpr std::string_view RULE = "spring.request-mapping@1";

TEST(JavaRoutes, SpringMappingsJoinTheClassPrefix) {
  const std::string text =
      "@RestController\n"
      "@RequestMapping(\"/api\")\n"
      "public class OrderController {\n"
      "  @GetMapping(\"/{id}\") Order get() {}\n"
      "  @PostMapping\n  Order create() {}\n"
      "  @RequestMapping(value = \"/x\", method = RequestMethod.PUT) void x() {}\n"
      "  @GetMapping({\"/a\", \"/b\"}) void many() {}\n"
      "  // @DeleteMapping(\"/gone\")\n"
      "}\n"
      "@RequestMapping\n"
      "class Plain {\n"
      "  @PatchMapping(path = \"/p\") void p() {}\n"
      "}\n";
  const size_t x = text.find("@RequestMapping(value");
  EXPECT_EQ(routes(text), (std::vector<std::string>{
                              http("GET /api/{id}", text, "@GetMapping(\"/{id}", 0, RULE),
                              http("POST /api", text, "@PostMapping", 0, RULE),
                              fmt::format("* /api/x|http|0|{}|{}", x, RULE),
                              http("GET /api", text, "@GetMapping({", 0, RULE),
                              http("PATCH /p", text, "@PatchMapping"),
                          }));
}

TEST(JavaRoutes, KotlinClassBehindOtherAnnotationsIsReadAsAMethodMapping) {
  // "class" is the fifth word after the annotation, too far to mark a class-level mapping.
  const std::string text =
      "@RequestMapping(\"/v1\")\n@RestController @Validated\nopen class Api {\n"
      "  @GetMapping(\"/ping\") fun ping() = \"pong\"\n}\n";
  EXPECT_EQ(routes(text), (std::vector<std::string>{
                              http("* /v1", text, "@RequestMapping"),
                              http("GET /ping", text, "@GetMapping"),
                          }));
}

TEST(JavaRoutes, ImplBaseSubclassesExpandIntoTheServiceRpcs) {
  const ProtoMap protos = proto_map("package shop;\nservice Greeter { rpc Hello (A) returns (B); rpc Bye (A) returns (B); }\n");
  const std::string text = "class GreeterImpl extends io.shop.GreeterGrpc.GreeterImplBase {}\n";
  const size_t at = text.find("Greeter", text.find("shop."));
  EXPECT_EQ(routes(text, protos), (std::vector<std::string>{
                                      fmt::format("shop.Greeter/Hello|grpc|0|{}|grpc.service-implementation@1", at),
                                      fmt::format("shop.Greeter/Bye|grpc|0|{}|grpc.service-implementation@1", at),
                                  }));
}

}  // namespace
}  // namespace tiravelon::endpoints
