// Spring mappings of Java and Kotlin classes and gRPC service implementations.
#include <gtest/gtest.h>

#include <string>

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
                              http("GET /api/a", text, "@GetMapping({", 0, RULE),
                              http("GET /api/b", text, "@GetMapping({", 0, RULE),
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

// A text, or a mapping that a test writes into a class of its own, and the labels it gives.
struct Case {
  std::string_view text;
  std::vector<std::string> want;
};

TEST(JavaRoutes, RequestMappingMethodsGiveOneRoutePerVerb) {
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
    const std::string text = fmt::format("@RequestMapping(\"/a\")\nclass C {{\n  {}\n  void m() {{}}\n}}\n", c.text);
    EXPECT_EQ(labels(text), c.want) << c.text;
  }
}

TEST(JavaRoutes, PathsWhereverTheyStandAndFromConstants) {
  // LONG is 1 KiB: four of them join to a path of 4 KiB, still read, longer than any route.
  const std::string longest = "/" + std::string(1023, 'l') + "/" + std::string(1023, 'l') + "/" +
                              std::string(1023, 'l') + "/" + std::string(1023, 'l');
  const Case cases[] = {
      // The path after other attributes, or in an array of several.
      {"@RequestMapping(method = RequestMethod.GET, value = \"/{movieId}\")", {"GET /movie/{movieId}"}},
      {"@RequestMapping(produces = \"application/json\", value = \"/x\", method = POST)", {"POST /movie/x"}},
      {"@GetMapping({\"/a\", \"/b\"})", {"GET /movie/a", "GET /movie/b"}},
      {"@PutMapping(consumes = \"a/b\", path = [\"/k\"])", {"PUT /movie/k"}},
      // Constants of the file, alone, joined with literals, or in an array.
      {"@RequestMapping(value = PREFIX + \"cards\", method = GET)", {"GET /movie/api/cards"}},
      {"@GetMapping(value = { ROOT, PREFIX + ID + \"/x\" })", {"GET /movie/root", "GET /movie/api/{id}/x"}},
      {"@GetMapping(KOTLIN)", {"GET /movie/kt"}},
      // No path attribute keeps the class path; an empty array too.
      {"@RequestMapping(method = GET)", {"GET /movie"}},
      {"@GetMapping(value = {})", {"GET /movie"}},
      // A path that cannot be read gives no route: an unknown or unfinal name, a call, a name given
      // two literals, a constant of another class. In an array, the paths that can be read stay.
      {"@GetMapping(UNKNOWN)", {}},
      {"@GetMapping(MUTABLE)", {}},
      {"@GetMapping(PREFIX + suffix())", {}},
      {"@GetMapping(TWICE)", {}},
      {"@GetMapping(Paths.ROOT)", {}},
      {"@GetMapping({UNKNOWN, \"/ok\"})", {"GET /movie/ok"}},
      // Past 4 KiB a path is not read, however few constants it names.
      {"@GetMapping(LONG + LONG + LONG + LONG)", {"GET /movie" + longest}},
      {"@GetMapping(LONG + LONG + LONG + LONG + \"/x\")", {}},
      {"@GetMapping({LONG + LONG + LONG + LONG + LONG, \"/ok\"})", {"GET /movie/ok"}},
  };
  for (const Case& c : cases) {
    const std::string text = fmt::format(
        "@RequestMapping(\"/movie\")\nclass MovieController {{\n"
        "  private static final String PREFIX = \"api/\";\n  final static public String ROOT = \"/root\";\n"
        "  static final String ID = \"{{id}}\";\n  static String MUTABLE = \"/m\";\n"
        "  static final String TWICE = \"/1\";\n  static final String TWICE = \"/2\";\n"
        "  companion object {{ const val KOTLIN: String = \"/kt\" }}\n"
        "  static final String LONG = \"/{}\";\n"
        "  {}\n  void m() {{}}\n}}\n",
        std::string(1023, 'l'), c.text);
    EXPECT_EQ(labels(text), c.want) << c.text;
  }
}

TEST(JavaRoutes, ClassLevelVerbsJoinThoseOfEachMethod) {
  const Case cases[] = {
      {"@RequestMapping(value = \"/c\", method = RequestMethod.GET)\nclass C {\n  @RequestMapping(\"/m\") void m() {}\n"
       "  @RequestMapping(value = \"/g\", method = GET) void g() {}\n  @PostMapping(\"/p\") void p() {}\n}\n",
       {"GET /c/m", "GET /c/g", "GET /c/p", "POST /c/p"}},
      {"@RequestMapping(method = { RequestMethod.PUT, RequestMethod.PATCH })\nclass C {\n"
       "  @RequestMapping(value = \"/m\", method = RequestMethod.PATCH) void m() {}\n}\n",
       {"PUT /m", "PATCH /m"}},
      // The next class-level mapping replaces them.
      {"@RequestMapping(value = \"/c\", method = RequestMethod.GET)\nclass C {}\n"
       "@RequestMapping(\"/d\")\nclass D {\n  @RequestMapping(\"/m\") void m() {}\n}\n",
       {"* /d/m"}},
      // A class path that cannot be read leaves its mappings unknown; several give a route each.
      {"@RequestMapping(BASE)\nclass C {\n  @GetMapping(\"/m\") void m() {}\n}\n", {}},
      {"@RequestMapping({\"/a\", \"/b\"})\nclass C {\n  @GetMapping(\"/m\") void m() {}\n}\n", {"GET /a/m", "GET /b/m"}},
  };
  for (const Case& c : cases) EXPECT_EQ(labels(c.text), c.want) << c.text;
}

TEST(JavaRoutes, ClassLevelMappingsBehindOtherAnnotationsAndModifiers) {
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
