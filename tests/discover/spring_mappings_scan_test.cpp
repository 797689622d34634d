// Whole scans of small Spring services: the verbs a request mapping's method attribute names, for
// the routes a controller serves and the requests a Feign client makes; the prefix and verbs of a
// class-level mapping, also where other annotations separate it from its class; paths after other
// attributes, in arrays and from constants, and none past the length of any route; and the interfaces
// a Feign client extends.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "discover/scan.hpp"
#include "temp_dir.hpp"

namespace tiravelon::discover {
namespace {

struct File {
  std::string path;
  std::string text;
};

std::string pom(std::string_view artifact) {
  return "<project><modelVersion>4.0.0</modelVersion><groupId>g</groupId><artifactId>" + std::string(artifact) +
         "</artifactId><version>1</version></project>\n";
}

// A Maven unit `name`, so named in its settings, with one Java file per (class name, text).
std::vector<File> unit(const std::string& name, std::vector<std::pair<std::string, std::string>> sources) {
  std::vector<File> out{{name + "/pom.xml", pom(name)},
                        {name + "/src/main/resources/application.yml",
                         "spring:\n  application:\n    name: " + name + "\n"}};
  for (auto& [type, text] : sources) out.push_back({name + "/src/main/java/g/" + type + ".java", "package g;\n\n" + text});
  return out;
}

// A Maven unit `accounts` whose one controller holds `controller` (a class and its methods).
std::vector<File> accounts(std::string controller) { return unit("accounts", {{"AccountController", controller}}); }

std::vector<File> joined(std::vector<File> a, const std::vector<File>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// An interface of card paths built from a constant, as a controller implements it and a Feign
// client extends it.
const std::string CARD_SERVICE =
    "public interface CardService {\n  final static String PREFIX = \"api/\";\n"
    "  @RequestMapping(value = PREFIX + \"cards\", method = GET)\n  List<Card> cards();\n"
    "  @RequestMapping(value = PREFIX + \"cards\", method = POST)\n  void add(Card card);\n}\n";

struct Case {
  const char* name;
  std::vector<File> files;
  std::vector<std::string> want;  ///< "exposes LABEL" and "calls REQUEST -> LABEL", sorted
};

std::vector<Case> cases() {
  std::vector<Case> out;
  out.push_back({"MethodAttribute",
                 accounts("@RestController\n@RequestMapping(\"/accounts\")\npublic class AccountController {\n"
                          "  @RequestMapping(value = \"/current\", method = RequestMethod.GET)\n"
                          "  public Account current(Principal p) { return null; }\n"
                          "  @RequestMapping(path = \"/{name}\", method = { RequestMethod.PUT, RequestMethod.PATCH })\n"
                          "  public void save(@PathVariable String name) {}\n"
                          "  @RequestMapping(value = \"/{name}/audit\", method = POST)\n"
                          "  public void audit(@PathVariable String name) {}\n"
                          "  @RequestMapping(\"/health\")\n  public String health() { return \"ok\"; }\n"
                          "  @GetMapping(\"/{name}\")\n  public Account get(@PathVariable String name) { return null; }\n"
                          "}\n"),
                 {"exposes accounts * /accounts/health", "exposes accounts GET /accounts/current",
                  "exposes accounts GET /accounts/{name}", "exposes accounts PATCH /accounts/{name}",
                  "exposes accounts POST /accounts/{name}/audit", "exposes accounts PUT /accounts/{name}"}});
  out.push_back({"ClassMappingBehindAnnotations",
                 accounts("@RequestMapping(\"/owners\")\n@RestController\n@Timed(\"petclinic.owner\")\n"
                          "@RequiredArgsConstructor\n@Slf4j\nclass OwnerResource {\n"
                          "  @GetMapping(value = \"/{ownerId}\")\n  public Owner find(@PathVariable int ownerId) {}\n"
                          "  @PostMapping\n  public Owner add(@RequestBody Owner o) {}\n"
                          "  @PutMapping(value = \"/{ownerId}\")\n  public void put(@PathVariable int ownerId) {}\n"
                          "}\n"),
                 {"exposes accounts GET /owners/{ownerId}", "exposes accounts POST /owners",
                  "exposes accounts PUT /owners/{ownerId}"}});
  out.push_back({"ClassMappingAboveTheClass",
                 accounts("@RestController\n@RequestMapping(\"/owners\")\npublic class OwnerResource {\n"
                          "  @GetMapping(\"/{ownerId}\")\n  public Owner find(@PathVariable int ownerId) {}\n}\n"),
                 {"exposes accounts GET /owners/{ownerId}"}});
  // A Feign client that names its verb reaches that route alone of the routes on its path.
  std::vector<File> feign =
      accounts("@RestController\n@RequestMapping(\"/accounts\")\npublic class AccountController {\n"
               "  @RequestMapping(path = \"/{name}\", method = RequestMethod.GET)\n"
               "  public Account get(@PathVariable String name) { return null; }\n"
               "  @RequestMapping(path = \"/{name}\", method = RequestMethod.PUT)\n"
               "  public void save(@PathVariable String name) {}\n}\n");
  feign.push_back({"statistics/pom.xml", pom("statistics")});
  feign.push_back({"statistics/src/main/java/g/AccountClient.java",
                   "package g;\n\n@FeignClient(name = \"accounts\")\npublic interface AccountClient {\n"
                   "  @RequestMapping(method = RequestMethod.GET, value = \"/accounts/{accountName}\")\n"
                   "  Account getAccount(@PathVariable(\"accountName\") String accountName);\n}\n"});
  out.push_back({"FeignClientVerb", std::move(feign),
                 {"calls GET /accounts/{} -> accounts GET /accounts/{name}", "exposes accounts GET /accounts/{name}",
                  "exposes accounts PUT /accounts/{name}"}});
  // The path wherever it stands among the attributes, or as an array of paths; the forms read
  // before, and a mapping without a path, as they were.
  out.push_back({"PathAfterOtherAttributes",
                 unit("movies", {{"MovieController",
                                  "@RequestMapping(\"/movie\")\nclass MovieController {\n"
                                  "  @RequestMapping(method = RequestMethod.GET, value = \"/{movieId}\") Movie get() {}\n"
                                  "  @RequestMapping(produces = \"application/json\", value = \"/x\", method = POST) void x() {}\n"
                                  "  @GetMapping({\"/a\", \"/b\"}) void ab() {}\n"
                                  "  @RequestMapping(value = \"/y\", method = GET) void y() {}\n"
                                  "  @GetMapping(\"/z\") void z() {}\n"
                                  "  @RequestMapping(method = GET) void all() {}\n}\n"}}),
                 {"exposes movies GET /movie", "exposes movies GET /movie/a", "exposes movies GET /movie/b",
                  "exposes movies GET /movie/y", "exposes movies GET /movie/z", "exposes movies GET /movie/{movieId}",
                  "exposes movies POST /movie/x"}});
  out.push_back({"ClassLevelMethod",
                 unit("c", {{"C", "@RequestMapping(value = \"/c\", method = RequestMethod.GET)\nclass C {\n"
                                  "  @RequestMapping(\"/m\") void m() {}\n  @PostMapping(\"/p\") void p() {}\n}\n"}}),
                 {"exposes c GET /c/m", "exposes c GET /c/p", "exposes c POST /c/p"}});
  // The interface a Feign client extends is the client's requests, not routes of its unit; the
  // one a controller implements keeps its routes.
  const std::vector<File> card_service =
      unit("card-service", {{"CardService", CARD_SERVICE},
                            {"CardController", "@RestController\npublic class CardController implements CardService {\n"
                                               "  public List<Card> cards() { return null; }\n"
                                               "  public void add(Card card) {}\n}\n"}});
  out.push_back({"FeignClientExtendsAnInterface",
                 joined(card_service,
                        unit("card-statement-composite",
                             {{"CardService", CARD_SERVICE},
                              {"CardClient", "@FeignClient(\"card-service\")\npublic interface CardClient extends CardService {}\n"},
                              {"StatementController", "@RestController\nclass StatementController {\n"
                                                      "  @GetMapping(\"/statements\") List<S> all() { return null; }\n}\n"}})),
                 {"calls GET /api/cards -> card-service GET /api/cards",
                  "calls POST /api/cards -> card-service POST /api/cards", "exposes card-service GET /api/cards",
                  "exposes card-service POST /api/cards", "exposes card-statement-composite GET /statements"}});
  // Clients under one path make one request at each mapping, the first client's, whatever
  // service the others name.
  out.push_back({"FeignClientsUnderOnePath",
                 joined(card_service,
                        unit("card-statement-composite",
                             {{"CardService", CARD_SERVICE},
                              {"CardClients", "@FeignClient(\"card-service\")\ninterface CardClient extends CardService {}\n"
                                              "@FeignClient(\"nowhere\")\ninterface Lost extends CardService {}\n"
                                              "@FeignClient(\"elsewhere\")\ninterface Gone extends CardService {}\n"}})),
                 {"calls GET /api/cards -> card-service GET /api/cards",
                  "calls POST /api/cards -> card-service POST /api/cards", "exposes card-service GET /api/cards",
                  "exposes card-service POST /api/cards"}});
  // An interface of another unit is not the client's: it keeps its routes there, and the client
  // makes no request through it.
  out.push_back({"FeignClientExtendsAnInterfaceOfAnotherUnit",
                 joined(unit("card-api", {{"CardService", CARD_SERVICE}}),
                        unit("card-statement-composite",
                             {{"CardClient", "@FeignClient(\"card-api\")\npublic interface CardClient extends CardService {}\n"}})),
                 {"exposes card-api GET /api/cards", "exposes card-api POST /api/cards"}});
  return out;
}

// The unit of an endpoint id, "endpoint:REPO:UNIT:PROTOCOL:LABEL", and its label.
std::string unit_and_label(const std::string& endpoint) {
  const size_t unit = endpoint.find(':', endpoint.find(':') + 1) + 1;
  const size_t http = endpoint.find(":http:");
  return endpoint.substr(unit, http - unit) + " " + endpoint.substr(http + 6);
}

TEST(SpringMappingsScan, VerbsAndClassPrefixes) {
  for (const Case& c : cases()) {
    testing::TempDir scratch(std::string("spring-") + c.name);
    for (const File& f : c.files) scratch.write(f.path, f.text);
    auto scan = discover(scratch.path, Keep::nothing);
    ASSERT_TRUE(scan) << scan.error().display();
    std::vector<std::string> got;
    for (const Edge& e : scan->graph.edges) {
      if (!e.target.starts_with("endpoint:")) continue;
      const std::string label = unit_and_label(e.target);
      if (e.type == EdgeType::exposes) got.push_back("exposes " + label);
      if (e.type == EdgeType::calls) {
        got.push_back("calls " + e.attrs.at("request").get<std::string>() + " -> " + label);
      }
    }
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, c.want) << c.name;
  }
}

// A constant of 1 KiB joined 64 times is a path longer than any route: it is not read, and the
// map stays the size of the text rather than of the path.
TEST(SpringMappingsScan, PathsJoinedPastAnyRouteAreNotRead) {
  std::string joined_path = "A";
  for (int i = 1; i < 64; ++i) joined_path += "+A";
  testing::TempDir scratch("spring-long-path");
  for (const File& f : unit("c", {{"C", "@RestController\nclass C {\n  static final String A = \"/" +
                                             std::string(1023, 'a') + "\";\n  @GetMapping(" + joined_path +
                                             ") void a() {}\n  @GetMapping(\"/ok\") void ok() {}\n}\n"}})) {
    scratch.write(f.path, f.text);
  }
  auto scan = discover(scratch.path, Keep::nothing);
  ASSERT_TRUE(scan) << scan.error().display();
  std::vector<std::string> exposed;
  for (const Edge& e : scan->graph.edges) {
    if (e.type == EdgeType::exposes) exposed.push_back(unit_and_label(e.target));
  }
  EXPECT_EQ(exposed, std::vector<std::string>{"c GET /ok"});
  EXPECT_LT(scan->graph.to_compact_json().size(), 16u * 1024);
}

}  // namespace
}  // namespace tiravelon::discover
