#pragma once
// The hostile checkouts that once crashed or hung a scan, generated at test time (the largest is
// 1.6 MB, none is committed). Each returns the files of one checkout, relative to its root, with
// the sizes that first broke a scan as defaults; `write_checkout` lays them out in a folder.
//
//   01 a dotted TOML key of 40,000 parts (also a table header of as many, in Cargo.toml)
//   02 "export {" + "<a>" x 90,000 + "}" in TypeScript
//   03 50,000 apostrophes in TypeScript (and in the other languages' files)
//   04 60,000 nested block namespaces in C#
//   05 20,000 ProjectReference items with CR-only line ends in a .csproj
//   06 230,000 nested elements in a pom.xml
//   07 a .gitignore of "**/" x 30 + "x", and one file 30 folders deep
//   08 .tiravelon/graph.json planted as a named pipe
//   10 "export default function Page(" x 32,000 in a script file
//   14 a run of 2,000,000 tabs, spaces or '/' inside an expression of a module called through
//   15 a C# member chain "a.a.a…" of 60,000 members
//   16 "export {" + "/*" x 80,000 in TypeScript
//   17 "function f() {" + "{a" to 2 MiB in C#
//   18 a Feign client head repeated to 1.2 MB in a Java file of a Maven unit
//   25 C# type headers "class X : a.b.c" (no ';' or '{' anywhere) to 256 KB
//   27 lines that open a `<` and never close it ("a<", "builder.Services.AddDbContext<") in a
//      C#, Java or TypeScript file with no project around it
//   28 TypeScript "import {" lines (no '}' anywhere) to 512 KB
//   (and one controller action under "[HttpGet][Route(\"r\")][HttpPost]" x 45,000 in C#; TypeScript
//   lines of words that never reach a bracket, "import a", to 256 KB; TypeScript mount calls that
//   never close, "app.use(", to 128 KB, and one that lists "a," to 64 KB; TypeScript generic
//   arguments that never close, "a<" lines to 128 KB and "static a = <(" lines to 256 KB)
//   (and any of these texts in the router file of a Vue front end, which the front view parses
//   again: `router_file`)

#include <sys/stat.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace tiravelon::testing::hostile {

/// One entry of a checkout: a file holding `text`, or a named pipe.
struct File {
  std::string path;   ///< relative, '/'-separated
  std::string text;   ///< the content (empty for a pipe)
  bool fifo = false;  ///< a named pipe instead of a file
};

/// `piece` repeated `n` times.
inline std::string repeat(std::string_view piece, size_t n) {
  std::string out;
  out.reserve(piece.size() * n);
  for (size_t i = 0; i < n; ++i) out.append(piece);
  return out;
}

/// `parts` copies of "a" joined by `dot`.
inline std::string dotted(size_t parts, std::string_view dot = ".") {
  std::string out = "a";
  for (size_t i = 1; i < parts; ++i) out.append(dot).append("a");
  return out;
}

/// 01: pyproject.toml holding one dotted key of `parts` parts.
inline std::vector<File> toml_dotted_key(size_t parts = 40'000) {
  return {{"pyproject.toml", dotted(parts) + " = 1\n"}};
}

/// 01: Cargo.toml holding one table header of `parts` parts.
inline std::vector<File> toml_dotted_header(size_t parts = 40'000) {
  return {{"Cargo.toml", "[" + dotted(parts) + "]\nx = 1\n"}};
}

/// 02: index.ts, "export {" then `n` times "<a>" and "}".
inline std::vector<File> export_angles(size_t n = 90'000) {
  return {{"index.ts", "export {" + repeat("<a>", n) + "}"}};
}

/// 03: `name` (a.ts by default) made of `n` apostrophes.
inline std::vector<File> apostrophes(size_t n = 50'000, std::string name = "a.ts") {
  return {{std::move(name), std::string(n, '\'')}};
}

/// 04: P.cs, `n` nested block namespaces.
inline std::vector<File> nested_namespaces(size_t n = 60'000) {
  return {{"P.cs", repeat("namespace A { ", n) + std::string(n, '}')}};
}

/// 05: App.csproj, `n` ProjectReference items, every line ended by a lone CR.
inline std::vector<File> csproj_cr_references(size_t n = 20'000) {
  std::string text = "<Project Sdk=\"Microsoft.NET.Sdk\">\r<ItemGroup>\r";
  for (size_t i = 0; i < n; ++i) {
    text += "<ProjectReference Include=\"..\\p" + std::to_string(i) + "\\P" + std::to_string(i) + ".csproj\" />\r";
  }
  text += "</ItemGroup>\r</Project>\r";
  return {{"App.csproj", std::move(text)}};
}

/// 06: pom.xml, `n` nested elements inside <project>.
inline std::vector<File> pom_nesting(size_t n = 230'000) {
  return {{"pom.xml", "<project>" + repeat("<a>", n) + repeat("</a>", n) + "</project>"}};
}

/// 07: .gitignore of `k` times "**/" then "x", and one file `k` folders deep.
inline std::vector<File> gitignore_starstar(size_t k = 30) {
  return {{".gitignore", repeat("**/", k) + "x\n"}, {repeat("a/", k) + "y.js", "1\n"}};
}

/// 08: a package.json beside .tiravelon/graph.json, a named pipe.
inline std::vector<File> graph_json_fifo() {
  return {{"package.json", "{\"name\":\"x\"}\n"}, {".tiravelon/graph.json", "", true}};
}

/// The project file of a C# checkout.
inline constexpr std::string_view CSPROJ =
    "<Project Sdk=\"Microsoft.NET.Sdk\">\n  <PropertyGroup>\n    <TargetFramework>net8.0</TargetFramework>\n"
    "  </PropertyGroup>\n</Project>\n";

/// 10: `name` (page.tsx by default) of `n` function heads whose parameter lists never close.
inline std::vector<File> unclosed_heads(size_t n = 32'000, std::string name = "page.tsx") {
  return {{std::move(name), repeat("export default function Page(", n)},
          {"package.json", "{\"name\":\"c\",\"dependencies\":{\"react\":\"18\",\"next\":\"14\"}}\n"}};
}

/// 14: the client module of the front-end call fixture (web/src/lib/api.js, which the other
/// files of that fixture call through) with `n` copies of `c` inside its expression.
inline std::vector<File> long_run_in_expression(char c, size_t n = 2'000'000) {
  return {{"web/src/lib/api.js",
           "import ky from \"ky\";\n\nexport const api = ky.c" + std::string(n, c) + "reate({});\n"}};
}

/// 15: C.cs assigning a member chain of `n` members.
inline std::vector<File> member_chain(size_t n = 60'000) {
  return {{"App.csproj", std::string(CSPROJ)}, {"C.cs", "class C { void M() { var x = a" + repeat(".a", n) + "; } }\n"}};
}

/// 16: index.ts, "export {" then `n` comment openers.
inline std::vector<File> comment_openers(size_t n = 80'000) {
  return {{"package.json", "{\"name\":\"c\",\"version\":\"1.0.0\"}\n"}, {"index.ts", "export {" + repeat("/*", n)}};
}

/// 17: F.cs, "function f() {" then "{a" up to `bytes`.
inline std::vector<File> open_braces(size_t bytes = 2 * 1024 * 1024) {
  std::string head = "function f() {";
  return {{"App.csproj", std::string(CSPROJ)}, {"F.cs", head + repeat("{a", (bytes - head.size()) / 2)}};
}

/// Api.cs, a controller whose one action carries `n` times two verbs and a [Route]: a route per
/// template and verb attribute would be 4 billion records.
inline std::vector<File> verbs_and_routes(size_t n = 45'000) {
  return {{"App.csproj", std::string(CSPROJ)},
          {"Api.cs", "[Route(\"api\")]\npublic class ApiController {\n" + repeat("[HttpGet][Route(\"r\")][HttpPost]", n) +
                         " public void M() {}\n}\n"}};
}

/// 18: a Maven unit that uses Feign, whose x/A.java repeats `head` (one per line) up to `bytes`.
inline std::vector<File> feign_heads(std::string_view head, size_t bytes = 1'200'000) {
  const std::string line = std::string(head) + "\n";
  return {{"pom.xml",
           "<project><modelVersion>4.0.0</modelVersion><groupId>g</groupId><artifactId>a</artifactId>"
           "<version>1</version><dependencies><dependency><groupId>org.springframework.cloud</groupId>"
           "<artifactId>spring-cloud-starter-openfeign</artifactId></dependency></dependencies></project>\n"},
          {"src/main/java/x/A.java", "package x;\n" + repeat(line, bytes / line.size())}};
}

/// 25: A.cs, the line `line` (a type header without ';' or '{') repeated up to `bytes`; no project
/// file, since every C# file is read for integration events.
inline std::vector<File> open_type_headers(std::string_view line = "class X : a.b.c\n", size_t bytes = 256 * 1024) {
  return {{"A.cs", repeat(line, bytes / line.size())}};
}

/// a.ts, `head` and then the text `line` repeated up to `bytes`: 28 is "import {" lines, no '}'
/// anywhere.
inline std::vector<File> ts_lines(std::string_view line, size_t bytes, std::string_view head = "") {
  return {{"a.ts", std::string(head) + repeat(line, bytes / line.size())}};
}

/// 27: `name` of `line` (one per line, "a<" by default) up to `bytes`, alone.
inline std::vector<File> open_angles(std::string name, size_t bytes, std::string_view line = "a<") {
  const std::string row = std::string(line) + "\n";
  return {{std::move(name), repeat(row, bytes / row.size())}};
}

/// A Vue front end, web/, whose src/router.ts names the router on its first line and then holds
/// `body`, beside src/routes.ts, a router file of one screen ("/ok").
inline std::vector<File> router_file(std::string_view body) {
  return {{"web/package.json", R"({"name":"web","dependencies":{"vue":"3","vue-router":"4"}})"},
          {"web/src/router.ts", "import { createRouter } from 'vue-router'\n" + std::string(body)},
          {"web/src/routes.ts", "import { createRouter } from 'vue-router'\n"
                                "export default createRouter({ routes: [{ path: '/ok', component: Ok }] })\n"}};
}

/// Writes `files` below `root` (folders made as needed); false when any entry fails.
inline bool write_checkout(const std::filesystem::path& root, const std::vector<File>& files) {
  for (const File& f : files) {
    std::filesystem::path at = root / f.path;
    std::error_code ec;
    std::filesystem::create_directories(at.parent_path(), ec);
    if (ec) return false;
    if (f.fifo) {
      if (::mkfifo(at.c_str(), 0644) != 0) return false;
      continue;
    }
    std::ofstream out(at, std::ios::binary);
    out.write(f.text.data(), static_cast<std::streamsize>(f.text.size()));
    if (!out) return false;
  }
  return true;
}

}  // namespace tiravelon::testing::hostile
