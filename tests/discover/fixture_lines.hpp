#pragma once
// Whole scans of small fixture trees read as one line per fact, so that a case names the right
// results it keeps and the wrong ones that must be gone in a few words each.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "discover/scan.hpp"

namespace tiravelon::discover::testing {

// One line per edge ("type source target via-or-tech"), per finding ("finding rule subject") and
// per file node ("file-id language", " lines" when it counts lines); only edges and findings hold
// a file id after a space.
inline std::set<std::string> lines_of(const Graph& g) {
  std::set<std::string> out;
  for (const Edge& e : g.edges) {
    std::string what = e.attrs.contains("via") ? e.attrs.at("via").get<std::string>()
                       : e.attrs.contains("tech") ? e.attrs.at("tech").dump()
                                                  : "-";
    out.insert(fmt::format("{} {} {} {}", name_of(e.type), e.source, e.target, what));
  }
  for (const Finding& f : g.findings) out.insert(fmt::format("finding {} {}", f.rule, f.subject));
  for (const Node& n : g.nodes) {
    if (n.type != NodeType::file) continue;
    const auto language = n.attrs.find("language");
    out.insert(fmt::format("{} {}{}", n.id, language == n.attrs.end() ? "-" : language->second.get<std::string>(),
                           n.attrs.contains("lines") ? " lines" : ""));
  }
  return out;
}

// The lines of a copy of tests/fixtures/`folder`/`name` scanned outside this checkout (no
// enclosing Git repository lends it a commit).
inline std::set<std::string> scan_lines(const std::string& folder, const std::string& name) {
  namespace fs = std::filesystem;
  fs::path work = fs::temp_directory_path() / fmt::format("tiravelon-{}-{}", folder, ::getpid());
  fs::remove_all(work);
  fs::create_directories(work);
  fs::copy(fs::path(TIRAVELON_FIXTURES) / folder / name, work / name, fs::copy_options::recursive);
  auto scan = discover(work / name);
  fs::remove_all(work);
  EXPECT_TRUE(scan) << scan.error().display();
  return scan ? lines_of(scan->graph) : std::set<std::string>{};
}

struct LinesCase {
  const char* fixture;
  std::vector<const char*> kept;  ///< lines that must be there (the right results)
  std::vector<const char*> gone;  ///< substrings no line may hold (the wrong results)
};

// Scans each case's fixture under tests/fixtures/`folder` and checks its lines.
inline void expect_lines(const std::string& folder, std::span<const LinesCase> cases) {
  for (const LinesCase& c : cases) {
    SCOPED_TRACE(c.fixture);
    const std::set<std::string> lines = scan_lines(folder, c.fixture);
    for (const char* want : c.kept) EXPECT_TRUE(lines.contains(want)) << want;
    for (const char* wrong : c.gone) {
      for (const std::string& line : lines) EXPECT_EQ(line.find(wrong), std::string::npos) << line;
    }
  }
}

}  // namespace tiravelon::discover::testing
