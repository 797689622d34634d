// Whole scans of small Spring services: the verbs a request mapping's method attribute names, for
// the routes a controller serves and the requests a Feign client makes, and the prefix of a
// class-level mapping that other annotations separate from its class.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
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

// A Maven unit `accounts` whose one controller holds `controller` (a class and its methods).
std::vector<File> accounts(std::string controller) {
  return {{"accounts/pom.xml", pom("accounts")},
          {"accounts/src/main/resources/application.yml", "spring:\n  application:\n    name: accounts\n"},
          {"accounts/src/main/java/g/AccountController.java", "package g;\n\n" + std::move(controller)}};
}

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
                 {"exposes * /accounts/health", "exposes GET /accounts/current", "exposes GET /accounts/{name}",
                  "exposes PATCH /accounts/{name}", "exposes POST /accounts/{name}/audit",
                  "exposes PUT /accounts/{name}"}});
  out.push_back({"ClassMappingBehindAnnotations",
                 accounts("@RequestMapping(\"/owners\")\n@RestController\n@Timed(\"petclinic.owner\")\n"
                          "@RequiredArgsConstructor\n@Slf4j\nclass OwnerResource {\n"
                          "  @GetMapping(value = \"/{ownerId}\")\n  public Owner find(@PathVariable int ownerId) {}\n"
                          "  @PostMapping\n  public Owner add(@RequestBody Owner o) {}\n"
                          "  @PutMapping(value = \"/{ownerId}\")\n  public void put(@PathVariable int ownerId) {}\n"
                          "}\n"),
                 {"exposes GET /owners/{ownerId}", "exposes POST /owners", "exposes PUT /owners/{ownerId}"}});
  out.push_back({"ClassMappingAboveTheClass",
                 accounts("@RestController\n@RequestMapping(\"/owners\")\npublic class OwnerResource {\n"
                          "  @GetMapping(\"/{ownerId}\")\n  public Owner find(@PathVariable int ownerId) {}\n}\n"),
                 {"exposes GET /owners/{ownerId}"}});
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
                 {"calls GET /accounts/{} -> GET /accounts/{name}", "exposes GET /accounts/{name}",
                  "exposes PUT /accounts/{name}"}});
  return out;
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
      const std::string label = e.target.substr(e.target.find(":http:") + 6);
      if (e.type == EdgeType::exposes) got.push_back("exposes " + label);
      if (e.type == EdgeType::calls) {
        got.push_back("calls " + e.attrs.at("request").get<std::string>() + " -> " + label);
      }
    }
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, c.want) << c.name;
  }
}

}  // namespace
}  // namespace tiravelon::discover
