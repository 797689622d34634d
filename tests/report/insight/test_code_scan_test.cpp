// Test code in a scanned repository: its links stay in the map, but the guide neither sends a
// newcomer to a test file nor cites a test where production code proves the same relation; and
// findings that lie in no unit say so.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include <fmt/format.h>

#include "discover/scan.hpp"
#include "report/explore/explore.hpp"
#include "report/insight/insights.hpp"
#include "../../support.hpp"

namespace tiravelon::insight {
namespace {

namespace fs = std::filesystem;
using cli::testing::spit;

// fmt reads this whole text as a format string: its single {} takes the service name as
// artifactId, and a literal brace added to the XML would have to be doubled.
constexpr std::string_view POM = R"(<project><modelVersion>4.0.0</modelVersion>
<groupId>com.acme</groupId><artifactId>{}</artifactId><version>1</version>
<dependencies><dependency><groupId>org.springframework.boot</groupId>
<artifactId>spring-boot-starter-data-mongodb</artifactId></dependency></dependencies></project>
)";

// Two Spring services. notification-service reads its repository in production code and in a
// test that mocks it, and has a test configuration beside its own; audit-service touches its
// repository only from a test. A script at the repository root belongs to no unit.
void write_shop(const fs::path& root) {
  // Parent folders are made first because spit opens an ofstream, which creates no folder, and
  // does not report a failed write.
  auto put = [&](const std::string& path, std::string_view text) {
    fs::create_directories((root / path).parent_path());
    spit(root / path, std::string(text));
  };
  // The list holds string literals; declaring the variable as std::string makes each one a string,
  // so the + concatenations below compile.
  for (const std::string service : {"notification-service", "audit-service"}) {
    const std::string java = service + "/src/main/java/com/acme/";
    put(service + "/pom.xml", fmt::format(fmt::runtime(POM), service));
    put(java + "Application.java",
        "package com.acme;\n@SpringBootApplication\npublic class Application {\n"
        "  public static void main(String[] args) { SpringApplication.run(Application.class, args); }\n}\n");
    put(service + "/src/main/resources/application.yml", "spring:\n  application:\n    name: " + service + "\n");
    // Same file name as the production configuration but under src/test, so a reading list that
    // let test files through would have this one to show as well.
    put(service + "/src/test/resources/application.yml", "spring:\n  data:\n    mongodb:\n      host: localhost\n");
  }
  const std::string notif = "notification-service/src/";
  put(notif + "main/java/com/acme/RecipientRepository.java",
      "package com.acme;\npublic interface RecipientRepository extends CrudRepository<Recipient, String> {}\n");
  // Serves two tests: the empty catch is the one Java anti-pattern hit, and the findByAccountName
  // call is the production use of the repository that the card must cite.
  put(notif + "main/java/com/acme/RecipientService.java",
      "package com.acme;\npublic class RecipientService {\n  private final RecipientRepository repository;\n"
      "  public Recipient find(String name) {\n    try {\n      audit();\n    } catch (Exception e) {\n    }\n"
      "    return repository.findByAccountName(name);\n  }\n}\n");
  // Repeats the production call inside a mock, which gives notification-service a second link to
  // its database, this time from a test file.
  put(notif + "test/java/com/acme/RecipientServiceTest.java",
      "package com.acme;\npublic class RecipientServiceTest {\n  private RecipientRepository repository;\n"
      "  public void finds() {\n    when(repository.findByAccountName(\"x\")).thenReturn(null);\n  }\n}\n");
  put("audit-service/src/main/java/com/acme/AuditRepository.java",
      "package com.acme;\npublic interface AuditRepository extends CrudRepository<Audit, String> {}\n");
  // The one place where AuditRepository is used, so the card of audit-service has just a test to
  // cite.
  put("audit-service/src/test/java/com/acme/AuditTest.java",
      "package com.acme;\npublic class AuditTest {\n  private AuditRepository repository;\n"
      "  public void saves() {\n    repository.save(new Audit());\n  }\n}\n");
  // Lies beside the service folders, not inside one, so its swallowed exception is counted with no
  // unit to attach it to.
  put("cleanup.py", "def run():\n    try:\n        go()\n    except:\n        pass\n");
}

// Members are destroyed in reverse order, so the folder outlives the map and the guide. The map
// starts as an empty placeholder because it needs a name to be made.
struct Scanned {
  cli::testing::ScratchDir dir;
  Graph map = Graph::make("shop");
  Insights guide;
};

// One scan for the suite; its folder goes with it.
class TestCodeScan : public ::testing::Test {
 protected:
  // A failed ASSERT returns from this function only and leaves the placeholder map and an empty
  // guide in place.
  static void SetUpTestSuite() {
    scanned_ = std::make_unique<Scanned>();
    // The scanned folder is named shop, and the ids matched later carry that name too, as in
    // file:shop:notification-service/.
    write_shop(scanned_->dir.path / "shop");
    auto result = discover::discover(scanned_->dir.path / "shop");
    ASSERT_TRUE(result) << result.error().display();
    scanned_->map = std::move(result->graph);
    // Must follow the move above, since the guide is computed from the stored map. The fixed date
    // argument keeps the input the same on every run.
    scanned_->guide = insights(scanned_->map, "2025-01-01");
  }
  static void TearDownTestSuite() { scanned_.reset(); }
  // Valid between suite setup and teardown. The const reference keeps one test from altering what
  // the next one reads.
  static const Scanned& shop() { return *scanned_; }

 private:
  static inline std::unique_ptr<Scanned> scanned_;
};

// A fact without evidence gives an empty path, so a missing citation shows up as a plain mismatch
// instead of calling front() on an empty vector.
std::string cited_path(const Fact& f) { return f.evidence.empty() ? std::string() : f.evidence.front().path; }

TEST_F(TestCodeScan, ReadingListsLeaveTestFilesOut) {
  // Looking up a service that has no step inserts an empty list, which then fails the comparison
  // below.
  std::map<std::string, std::vector<std::string>> read_first;
  for (const Step& s : shop().guide.start_here) {
    for (const Fact& f : s.read_first) read_first[s.name].push_back(f.text);
  }
  for (const std::string service : {"notification-service", "audit-service"}) {
    // Compares the whole list in order, so a test file slipping in as a third entry fails as
    // surely as a missing one.
    EXPECT_EQ(read_first[service],
              (std::vector<std::string>{service + "/src/main/java/com/acme/Application.java : point d'entrée du programme",
                                        service + "/src/main/resources/application.yml : démarrage ou configuration"}));
  }
}

TEST_F(TestCodeScan, DataCitesProductionCodeBeforeATestThatMocksIt) {
  // The test's link stays in the map.
  size_t test_links = 0;
  // Adds 1 for each uses link that starts in a test folder: RecipientServiceTest and AuditTest
  // give one each, hence 2.
  for (const Edge& e : shop().map.edges) {
    test_links += e.type == EdgeType::uses && e.source.find("/src/test/") != std::string::npos;
  }
  EXPECT_EQ(test_links, 2u);

  std::map<std::string, std::string> data;
  for (const Card& c : shop().guide.cards) {
    // One fact per card shows that the production link and the test link to the same database are
    // merged. It also guards the c.data[0] below.
    ASSERT_EQ(c.data.size(), 1u) << c.name;
    data[c.name] = cited_path(c.data[0]);
  }
  // audit-service falls back to its test because no production file proves the relation; dropping
  // test evidence altogether would leave its path empty.
  EXPECT_EQ(data, (std::map<std::string, std::string>{
                      {"notification-service", "notification-service/src/main/java/com/acme/RecipientService.java"},
                      {"audit-service", "audit-service/src/test/java/com/acme/AuditTest.java"},
                  }));

  // The impact of a change to the database cites the same line.
  const Card& notif = *std::find_if(shop().guide.cards.begin(), shop().guide.cards.end(),
                                    [](const Card& c) { return c.name == "notification-service"; });
  std::string database;
  for (const Edge& e : shop().map.edges) {
    // Matches the service's production and test files alike; a later match overwrites an earlier
    // one.
    if (e.type == EdgeType::uses && e.source.starts_with("file:shop:notification-service/")) database = e.target;
  }
  auto impact = explore::impact_of(shop().map, database);
  ASSERT_TRUE(impact) << impact.error().display();
  ASSERT_EQ(impact->hits.size(), 1u);
  ASSERT_EQ(impact->hits[0].evidence.size(), 1u);
  // Compares the complete evidence record, not just the path, so the card and the impact must
  // agree on the very place cited.
  EXPECT_EQ(impact->hits[0].evidence[0], notif.data[0].evidence[0]);
}

TEST_F(TestCodeScan, AntipatternTitleSaysWhenNoUnitHoldsTheHits) {
  std::vector<std::string> titles;
  for (const Risk& r : shop().guide.risks) {
    if (r.kind == "anti-pattern") titles.push_back(r.title);
  }
  // Sorting makes the check independent of the order of the risks; the Java title comes first
  // because J sorts before P.
  std::sort(titles.begin(), titles.end());
  EXPECT_EQ(titles, (std::vector<std::string>{"Exception avalée (Java, catch vide) : 1 endroit dans 1 unité",
                                              "Exception avalée (Python, except: pass) : 1 endroit hors de toute unité"}));
}

}  // namespace
}  // namespace tiravelon::insight
