#include <gtest/gtest.h>

#include "describe.hpp"
#include "discover/manifests/readers.hpp"

namespace tiravelon::manifests {
namespace {

using manifest_tests::dep;

TEST(Pom, ReadsProjectCoordinatesAndRealDependencyListsOnly) {
  const std::string_view pom_text =
      "<?xml version=\"1.0\"?>\n"                                              // 1
      "<project>\n"                                                            // 2
      "  <groupId>com.shop</groupId>\n"                                        // 3
      "  <artifactId>orders</artifactId>\n"                                    // 4
      "  <dependencyManagement><dependencies><dependency>\n"                   // 5
      "    <groupId>g</groupId><artifactId>managed</artifactId>\n"             // 6
      "  </dependency></dependencies></dependencyManagement>\n"                // 7
      "  <dependencies>\n"                                                     // 8
      "    <!-- <dependency><groupId>g</groupId><artifactId>old</artifactId></dependency> -->\n"
      "    <dependency>\n"                                                     // 10
      "      <groupId>org.lib</groupId> <artifactId> core </artifactId>\n"     // 11
      "      <version>${lib.version}</version>\n"                              // 12
      "      <exclusions><exclusion><groupId>x</groupId><artifactId>y</artifactId></exclusion></exclusions>\n"
      "    </dependency>\n"                                                    // 14
      "    <dependency><groupId>t</groupId><artifactId>junit</artifactId><scope>test</scope></dependency>\n"
      "    <dependency><groupId>p</groupId><artifactId>servlet</artifactId><scope>provided</scope></dependency>\n"
      "    <dependency><groupId>i</groupId><artifactId>bom</artifactId><scope>import</scope></dependency>\n"
      "    <dependency><groupId>r</groupId><artifactId>rt</artifactId><scope>runtime</scope><version/></dependency>\n"
      "    <dependency><artifactId>lonely</artifactId></dependency>\n"         // 19
      "  </dependencies>\n"
      "  <build><plugins><plugin><dependencies><dependency>\n"
      "    <groupId>pl</groupId><artifactId>plugdep</artifactId>\n"
      "  </dependency></dependencies></plugin></plugins></build>\n"
      "  <profiles><profile><dependencies><dependency>\n"
      "    <groupId>pr</groupId><artifactId>profiled</artifactId>\n"         // 25
      "  </dependency></dependencies></profile></profiles>\n"
      "</project>\n";
  Manifest m = pom(pom_text);
  EXPECT_EQ(m.ecosystem, "maven");
  EXPECT_TRUE(m.is_project);
  EXPECT_EQ(m.name, "com.shop:orders");
  const std::vector<Dep> want = {
      dep("org.lib:core", "${lib.version}", "prod", 11, 47),
      dep("t:junit", std::nullopt, "dev", 15, 49),
      dep("p:servlet", std::nullopt, "provided", 16, 49),
      dep("i:bom", std::nullopt, "prod", 17, 49),
      dep("r:rt", std::nullopt, "prod", 18, 49),
      dep("pr:profiled", std::nullopt, "prod", 25, 38),
  };
  EXPECT_EQ(m.deps, want);
}

TEST(Pom, NamesTheProjectAfterItsParentGroupOrItsArtifactAlone) {
  struct Case {
    std::string_view text;
    std::optional<std::string> name;
  };
  const Case cases[] = {
      {"<project><parent><groupId>org.parent</groupId><artifactId>p</artifactId></parent>"
       "<artifactId>child</artifactId></project>",
       "org.parent:child"},
      {"<project><artifactId>solo</artifactId></project>", "solo"},
      {"<project><groupId>g</groupId></project>", std::nullopt},
      {"<project><artifactId>a</artifactId><artifactId>b</artifactId></project>", "b"},
      {"<project><dependencies><dependency><groupId>x</groupId>", std::nullopt},  // unclosed
      {"<project><artifactId>cut", std::nullopt},                                   // no '>' left
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(pom(c.text).name, c.name) << c.text;
}

TEST(Pom, PositionsCountCharactersOfTheOriginalText) {
  // The comment holds a two-byte character; columns after it count it once.
  Manifest m = pom("<project><dependencies><!-- \xC3\xA9 --><dependency><groupId>g</groupId>"
                   "<artifactId>a</artifactId></dependency></dependencies></project>");
  ASSERT_EQ(m.deps.size(), 1u);
  EXPECT_EQ(m.deps[0].line, 1u);
  EXPECT_EQ(m.deps[0].column, 78u);
}

TEST(Gradle, ReadsOneQuotedCoordinateAfterAKnownConfiguration) {
  const std::string_view script =
      "dependencies {\n"                                               // 1
      "    implementation 'org.example:lib:1.2'\n"                     // 2
      "    testImplementation(\"junit:junit:4.13\")\r\n"               // 3
      "    compileOnly 'javax:servlet'\n"                              // 4
      "\tannotationProcessor  ((  \"org.imm:imm:2.9\")\n"              // 5
      "    runtimeOnly \"g:a:1.0:jdk8\"\n"                             // 6
      "    api 'g:b:'\n"                                               // 7
      "    testRuntimeOnly 'g:\xC3\xA9'  // 'x:y:z'\n"                 // 8
      "    implementation platform('org:bom:1.0')\n"                   // 9
      "    implementation project(':core')\n"                          // 10
      "    implementation libs.guava\n"                                // 11
      "    implementation group: 'g', name: 'n', version: '1'\n"       // 12
      "    apiElements 'x:y:1'\n"                                      // 13
      "    implementation 'nocolon'\n"                                 // 14
      "    implementation 'unclosed:x\n"                               // 15
      "    // implementation 'c:commented:1'\n"                        // 16
      "    implementation 'https://user:secret@host.example/x'\n"      // 17
      "}";
  Manifest m = gradle(script);
  EXPECT_EQ(m.ecosystem, "maven");
  EXPECT_TRUE(m.is_project);
  EXPECT_FALSE(m.name);
  const std::vector<Dep> want = {
      dep("org.example:lib", "1.2", "prod", 2, 21),
      dep("junit:junit", "4.13", "dev", 3, 25),
      dep("javax:servlet", std::nullopt, "provided", 4, 18),
      dep("org.imm:imm", "2.9", "build", 5, 28),
      dep("g:a", "1.0", "prod", 6, 18),
      dep("g:b", "", "prod", 7, 10),
      dep("g:\xC3\xA9", std::nullopt, "dev", 8, 22),
      dep("https://host.example/x", std::nullopt, "prod", 17, 21),
  };
  EXPECT_EQ(m.deps, want);
}

}  // namespace
}  // namespace tiravelon::manifests
