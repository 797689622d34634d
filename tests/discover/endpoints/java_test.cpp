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
                              fmt::format("PUT /api/x|http|0|{}|{}", x, RULE),
                              http("GET /api", text, "@GetMapping({", 0, RULE),
                              http("PATCH /p", text, "@PatchMapping"),
                          }));
}

// The labels of the routes of `text`, in order.
std::vector<std::string> labels(std::string_view text) {
  std::vector<Found> out;
  java_routes(blank_comments(text, Family::java), 0, {}, out);
  std::vector<std::string> got;
  for (const Found& f : out) got.push_back(f.label);
  return got;
}

TEST(JavaRoutes, RequestMappingMethodsGiveOneRoutePerVerb) {
  struct Case {
    std::string_view mapping;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"@RequestMapping(value = \"/current\", method = RequestMethod.GET)", {"GET /a/current"}},
      {"@RequestMapping(path = \"/{name}\", method = { RequestMethod.PUT, RequestMethod.PATCH })",
       {"PUT /a/{name}", "PATCH /a/{name}"}},
      // After a static import, qualified in full, as a Kotlin array, written twice.
      {"@RequestMapping(value = \"/s\", method = GET)", {"GET /a/s"}},
      {"@RequestMapping(value = \"/q\", method = org.springframework.web.bind.annotation.RequestMethod.DELETE)",
       {"DELETE /a/q"}},
      {"@RequestMapping(\"/k\", method = [RequestMethod.POST, RequestMethod.POST])", {"POST /a/k"}},
      {"@RequestMapping(value = \"/m\",\n      method =\n          RequestMethod.HEAD)", {"HEAD /a/m"}},
      // No method attribute, or one that names no verb, keeps any verb; the other kinds keep theirs.
      {"@RequestMapping(\"/any\")", {"* /a/any"}},
      {"@RequestMapping(value = \"/c\", method = VERBS)", {"* /a/c"}},
      {"@RequestMapping(value = \"/e\", method = {})", {"* /a/e"}},
      {"@GetMapping(value = \"/g\")", {"GET /a/g"}},
  };
  for (const Case& c : cases) {
    const std::string text = fmt::format("@RequestMapping(\"/a\")\nclass C {{\n  {}\n  void m() {{}}\n}}\n", c.mapping);
    EXPECT_EQ(labels(text), c.want) << c.mapping;
  }
}

TEST(JavaRoutes, ClassLevelMappingsBehindOtherAnnotationsAndModifiers) {
  struct Case {
    std::string_view text;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"@RequestMapping(\"/owners\")\n@RestController\n@Timed(\"petclinic.owner\")\n@RequiredArgsConstructor\n@Slf4j\n"
       "class OwnerResource {\n  @GetMapping(value = \"/{ownerId}\") Owner find() {}\n  @PostMapping void add() {}\n}\n",
       {"GET /owners/{ownerId}", "POST /owners"}},
      // Arguments across lines, qualified names, modifiers among the annotations.
      {"@RequestMapping(value = \"/v1\",\n    produces = \"application/json\")\n"
       "@io.micrometer.core.annotation.Timed(value = \"x\",\n    extraTags = {\"a\", \"b\"})\n"
       "public @Validated final class Api {\n  @GetMapping(\"/ping\") String ping() {}\n}\n",
       {"GET /v1/ping"}},
      {"@RequestMapping(\"/v1\")\n@RestController @Validated\nopen class Api {\n"
       "  @GetMapping(\"/ping\") fun ping() = \"pong\"\n}\n",
       {"GET /v1/ping"}},
      {"@RequestMapping(\"/k\") @RestController internal data class K(val x: Int) {\n"
       "  @GetMapping(\"/x\") fun x() = 1\n}\n",
       {"GET /k/x"}},
      // An interface a controller implements gives its prefix to its own mappings.
      {"@RequestMapping(\"/api\")\npublic interface Api {\n  @GetMapping(\"/items\") List<Item> items();\n}\n",
       {"GET /api/items"}},
      // Directly above the class, as before.
      {"@RestController\n@RequestMapping(\"/points\")\npublic class P {\n  @GetMapping(\"/{c}\") int p() {}\n}\n",
       {"GET /points/{c}"}},
      // A mapping of a method, even behind other annotations, stays one; so does a mapping
      // before an annotation type.
      {"class C {\n  @RequestMapping(\"/m\")\n  @ResponseBody\n  public static String m() {}\n}\n", {"* /m"}},
      {"@RequestMapping(\"/t\")\npublic @interface Mapped {}\n", {"* /t"}},
  };
  for (const Case& c : cases) EXPECT_EQ(labels(c.text), c.want) << c.text;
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
