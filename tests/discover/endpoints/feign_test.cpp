// Feign client interfaces of Java and Kotlin: the service each names and the requests its mapping
// methods declare.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>

#include "discover/endpoints/endpoints.hpp"
#include "discover/endpoints/families.hpp"
#include "found.hpp"

namespace tiravelon::endpoints {
namespace {

// "service|url" then one "VERB path@offset" per method, for every client of `text`.
std::vector<std::string> clients_of(std::string_view text) {
  std::vector<std::string> out;
  for (const FeignClient& c : feign_clients(blank_comments(text, Family::java))) {
    out.push_back(fmt::format("{}|{}", c.service, c.by_url ? "url" : "name"));
    for (const FeignMethod& m : c.methods) out.push_back(fmt::format("{} {}@{}", m.verb, m.path, m.offset));
  }
  return out;
}

std::string at(std::string_view text, std::string_view anchor) { return std::to_string(text.find(anchor)); }

TEST(FeignClients, ServiceAndRequests) {
  struct Case {
    std::string text;
    std::vector<std::string> want;  ///< "@anchor" in a method line stands for the anchor's offset
  };
  const Case cases[] = {
      // A request mapping gives the verbs of its method attribute (any without one), and its path
      // wherever it stands among the arguments.
      {"@FeignClient(name = \"account-service\")\npublic interface AccountClient {\n"
       "  @RequestMapping(method = RequestMethod.GET, value = \"/accounts/{accountName}\")\n"
       "  String getAccount(@PathVariable(\"accountName\") String accountName);\n"
       "  @RequestMapping(method = { RequestMethod.PUT, RequestMethod.PATCH }, path = \"/accounts\") void save();\n"
       "  @RequestMapping(\"/accounts/any\") void any();\n}\n",
       {"account-service|name", "GET /accounts/{accountName}@@RequestMapping", "PUT /accounts@@RequestMapping(method = {",
        "PATCH /accounts@@RequestMapping(method = {", "* /accounts/any@@RequestMapping(\""}},
      // The client's path, then the interface's prefix (written before or after the client's
      // annotation), then the method's path; an array gives each of its paths.
      {"@RequestMapping(\"/v1\")\n@FeignClient(value = \"stats\", path = \"/api\")\ninterface Stats {\n"
       "  @GetMapping({\"/points\", \"/all\"}) List<Point> points();\n  @PostMapping void reset();\n}\n",
       {"stats|name", "GET /api/v1/points@@GetMapping", "GET /api/v1/all@@GetMapping", "POST /api/v1@@PostMapping"}},
      {"@FeignClient(\"stats\")\n@RequestMapping(path = \"/v1\")\ninterface Stats {\n"
       "  @DeleteMapping(path = [\"/x\"], produces = [\"a\"]) fun x()\n}\n",
       {"stats|name", "DELETE /v1/x@@DeleteMapping"}},
      // A literal URL names its host, its user part skipped; a dotted host names no service; a
      // URL from the settings leaves the name to decide.
      {"@org.springframework.cloud.openfeign.FeignClient(name = \"x\", url = \"http://${U}:${P}@ledger:8080\")\n"
       "interface Ledger { @GetMapping(\"/a\") A a(); }\n",
       {"ledger|url", "GET /a@@GetMapping"}},
      {"@FeignClient(name = \"github\", url = \"https://api.github.com\")\ninterface Hub {}\n", {"|url"}},
      {"@FeignClient(name = \"ledger\", url = \"${ledger.url:}\")\ninterface Ledger {}\n", {"ledger|name"}},
      // A placeholder or a constant names nothing that can be read; a method whose path is a
      // constant is no request that can be placed.
      {"@FeignClient(name = \"${rates}\")\ninterface Rates { @GetMapping(RATES) R r(); @GetMapping(\"/r\") R s(); }\n",
       {"|name", "GET /r@@GetMapping(\"/r"}},
      {"@FeignClient(name = NAME)\ninterface Rates {}\n", {"|name"}},
      // A class so annotated is no client; nor is a commented-out annotation.
      {"@FeignClient(name = \"a\")\nclass Fallback { @GetMapping(\"/a\") A a() {} }\n", {}},
      {"// @FeignClient(name = \"a\")\ninterface Plain { @GetMapping(\"/a\") A a(); }\n", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> want;
    for (const std::string& w : c.want) {
      size_t marker = w.find("@@");
      want.push_back(marker == std::string::npos ? w : w.substr(0, marker + 1) + at(c.text, w.substr(marker + 1)));
    }
    EXPECT_EQ(clients_of(c.text), want) << c.text;
  }
}

TEST(FeignClients, TheirMappingsAreNoRoutes) {
  // The client's own prefix does not carry over to the controller that follows it.
  const std::string text =
      "@FeignClient(name = \"account-service\")\n@RequestMapping(\"/accounts\")\npublic interface AccountClient {\n"
      "  @GetMapping(\"/{name}\") Account get(@PathVariable String name);\n}\n"
      "@RestController\npublic class StatisticsController {\n  @GetMapping(\"/statistics\") List<Point> all() {}\n}\n";
  std::vector<Found> out;
  java_routes(blank_comments(text, Family::java), 0, {}, out);
  EXPECT_EQ(shown(out), (std::vector<std::string>{http("GET /statistics", text, "@GetMapping(\"/statistics")}));
}

// "file:line implemented|routes" then one "service VERB path@file:line" per request, for every
// interface that the clients of `files` extend.
std::vector<std::string> bases_of(const std::vector<Input>& files) {
  std::vector<size_t> all(files.size());
  for (size_t i = 0; i < files.size(); ++i) all[i] = i;
  auto line = [&](size_t file, size_t offset) {
    const std::string_view t = files[file].text.substr(0, offset);
    return fmt::format("{}:{}", file, std::count(t.begin(), t.end(), '\n') + 1);
  };
  std::vector<std::string> out;
  for (const FeignBase& b : feign_bases(files, all, all)) {
    out.push_back(fmt::format("{} {}", line(b.file, b.declared), b.implemented ? "implemented" : "requests"));
    for (const FeignRequest& r : b.requests) {
      out.push_back(fmt::format("{} {} {}@{}", r.service, r.method.verb, r.method.path, line(b.file, r.method.offset)));
    }
  }
  return out;
}

TEST(FeignClients, TheInterfacesTheyExtendInTheirUnit) {
  const std::string service =
      "public interface CardService {\n  final static String PREFIX = \"api/\";\n"
      "  @RequestMapping(value = PREFIX + \"cards\", method = GET) List<Card> cards();\n"
      "  @PostMapping(\"/cards\") void add();\n}\n";
  const std::string client = "@FeignClient(value = \"card-service\", path = \"/v1\")\n"
                             "public interface CardClient extends CardService {}\n";
  // In the file of the client or another one of its unit, qualified or with type arguments.
  EXPECT_EQ(bases_of({{"a/CardService.java", service, 1}, {"a/CardClient.java", client, 1}}),
            (std::vector<std::string>{"0:1 requests", "card-service GET /v1/api/cards@0:3",
                                      "card-service POST /v1/cards@0:4"}));
  EXPECT_EQ(bases_of({{"a/Cards.java",
                       "@FeignClient(\"cards\") interface CardClient extends com.acme.CardService, Other<Card> {}\n"
                       "@RequestMapping(\"/base\")\n" + service,
                       1}}),
            (std::vector<std::string>{"0:3 requests", "cards GET /base/api/cards@0:5", "cards POST /base/cards@0:6"}));
  EXPECT_EQ(bases_of({{"a/Cards.kt",
                       "@FeignClient(\"cards\")\ninterface CardClient : CardService {}\n"
                       "interface CardService {\n  @GetMapping(\"/x\") fun x(): X\n}\n",
                       1}}),
            (std::vector<std::string>{"0:3 requests", "cards GET /x@0:4"}));
  // A class of the unit that implements it serves its mappings too.
  EXPECT_EQ(bases_of({{"a/CardService.java", service, 1},
                      {"a/CardClient.java", client, 1},
                      {"a/CardController.java",
                       "@RestController\nclass CardController extends Base<CardService> implements Other, CardService {}\n", 1}}),
            (std::vector<std::string>{"0:1 implemented", "card-service GET /v1/api/cards@0:3",
                                      "card-service POST /v1/cards@0:4"}));
  // Named by a constructor parameter or a type argument, it is not implemented.
  EXPECT_EQ(bases_of({{"a/CardService.java", service, 1},
                      {"a/CardClient.java", client, 1},
                      {"a/CardController.kt", "class CardController(val s: CardService) : Base<CardService>() {}\n", 1}}),
            (std::vector<std::string>{"0:1 requests", "card-service GET /v1/api/cards@0:3",
                                      "card-service POST /v1/cards@0:4"}));
  // An interface of another unit, or beside a client of none, is not the client's; nor is a class
  // of another unit that implements it.
  EXPECT_EQ(bases_of({{"b/CardService.java", service, 2}, {"a/CardClient.java", client, 1}}), std::vector<std::string>{});
  EXPECT_EQ(bases_of({{"CardService.java", service, 0}, {"CardClient.java", client, 0}}), std::vector<std::string>{});
  EXPECT_EQ(bases_of({{"a/CardService.java", service, 1},
                      {"a/CardClient.java", client, 1},
                      {"b/CardController.java", "class CardController implements CardService {}\n", 2}}),
            (std::vector<std::string>{"0:1 requests", "card-service GET /v1/api/cards@0:3",
                                      "card-service POST /v1/cards@0:4"}));
}

TEST(FeignClients, ClientsUnderOnePathShareTheRequestsOfTheFirst) {
  // Of the calls that clients under one path make at a mapping, only the first's is placed: the
  // others' are not made, whatever service they name, and a client under another path makes its own.
  const std::string service = "interface Base {\n  @GetMapping(\"/x\") X x();\n  @PostMapping(\"/y\") void y();\n}\n";
  const std::string clients = "@FeignClient(\"a\") interface A extends Base {}\n"
                              "@FeignClient(\"b\") interface B extends Base {}\n"
                              "@FeignClient(value = \"c\", path = \"/v1\") interface C extends Base {}\n"
                              "@FeignClient(value = \"d\", path = \"v1/\") interface D extends Base {}\n";
  const std::vector<std::string> want{"0:1 requests", "a GET /x@0:2",    "a POST /y@0:3",
                                      "c GET /v1/x@0:2", "c POST /v1/y@0:3"};
  EXPECT_EQ(bases_of({{"a/Base.java", service, 1}, {"a/Clients.java", clients, 1}}), want);
  EXPECT_EQ(bases_of({{"a/Base.java", service, 1},
                      {"a/A.java", "@FeignClient(\"a\") interface A extends Base {}\n", 1},
                      {"a/Others.java", clients, 1}}),
            want);
}

TEST(FeignClients, AnInterfaceTheyExtendHasNoRoutes) {
  const std::string text =
      "@FeignClient(\"cards\")\ninterface CardClient extends CardService {}\n"
      "@RequestMapping(\"/cards\")\ninterface CardService {\n  @GetMapping(\"/{id}\") Card card();\n}\n"
      "@RestController\nclass Other {\n  @GetMapping(\"/other\") String other() {}\n}\n";
  const std::vector<Input> inputs{{"a/Cards.java", text, 1}};
  const std::vector<size_t> files{0};
  const std::vector<FeignBase> bases = feign_bases(inputs, files, files);
  ASSERT_EQ(bases.size(), 1u);
  std::vector<Found> out;
  java_routes_with(blank_comments(text, Family::java), 0, {}, bases, out);
  EXPECT_EQ(shown(out), (std::vector<std::string>{http("GET /other", text, "@GetMapping(\"/other")}));
  // Implemented, it keeps them.
  std::vector<FeignBase> implemented = bases;
  implemented[0].implemented = true;
  out.clear();
  java_routes_with(blank_comments(text, Family::java), 0, {}, implemented, out);
  EXPECT_EQ(shown(out), (std::vector<std::string>{
                            http("GET /cards/{id}", text, "@GetMapping(\"/{id}", 0, "spring.request-mapping@1"),
                            http("GET /cards/other", text, "@GetMapping(\"/other", 0, "spring.request-mapping@1"),
                        }));
}

TEST(FeignClients, HeadsInARow) {
  auto offsets = [](const std::string& text) {
    std::vector<size_t> out;
    for (const FeignClient& c : feign_clients(text)) out.push_back(c.start);
    return out;
  };
  // Each closed head is a client of its own, whose annotations start at its own '@'.
  const std::string closed = ") @FeignClient interface I {}\n) @FeignClient interface I {}\n";
  EXPECT_EQ(offsets(closed), (std::vector<size_t>{2, 32}));
  // Heads that reach no interface are none; a run of them before one is its annotations.
  EXPECT_EQ(offsets("@FeignClient(\n@FeignClient(\n@FeignClient(\n"), std::vector<size_t>{});
  EXPECT_EQ(offsets("@FeignClient \n@FeignClient \n@FeignClient \n"), std::vector<size_t>{});
  EXPECT_EQ(offsets("@FeignClient @FeignClient(\"a\") public interface I {}"), std::vector<size_t>{0});
}

}  // namespace
}  // namespace tiravelon::endpoints
