#pragma once
// Helpers shared by the benchmark tests: a scratch corpus folder and small graph builders.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "core/graph.hpp"

namespace tiravelon::bench::testing {

/// A fresh empty folder, removed with everything in it at the end of the test.
struct Scratch {
  std::filesystem::path path;
  Scratch() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "tiravelon-bench-XXXXXX").string();
    path = ::mkdtemp(tmpl.data());
  }
  ~Scratch() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  /// Writes `text` at `relative`, creating its folders.
  void write(const std::string& relative, std::string_view text) const {
    const auto file = path / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
  }
};

inline Node node(std::string id, NodeType type = NodeType::file, std::string name = {},
                 std::optional<std::string> parent = std::nullopt) {
  Node n;
  n.id = std::move(id);
  n.type = type;
  n.name = std::move(name);
  n.parent = std::move(parent);
  return n;
}

inline Evidence at(std::string path, uint32_t line, uint32_t column = 1) {
  Evidence e;
  e.repo = "repo:r";
  e.path = std::move(path);
  e.line = line;
  e.column = column;
  return e;
}

inline Edge edge(EdgeType type, std::string source, std::string target, std::optional<std::string> rule = std::nullopt,
                 std::vector<Evidence> evidence = {}) {
  Edge e;
  e.type = type;
  e.source = std::move(source);
  e.target = std::move(target);
  e.rule = std::move(rule);
  e.evidence = std::move(evidence);
  e.id = e.source + "|" + e.target;
  return e;
}

}  // namespace tiravelon::bench::testing
