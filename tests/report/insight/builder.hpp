#pragma once
// Hand-built maps for the reading-guide tests: a few calls add nodes and links with only the
// fields the guide reads.

#include <string>
#include <utility>
#include <vector>

#include "report/insight/insights.hpp"
#include "core/graph.hpp"
#include "core/i18n.hpp"

namespace tiravelon::insight::testing {

/// Sets the interface language for the length of a test and restores French afterwards.
struct LangScope {
  explicit LangScope(Lang l) { set_lang(l); }
  ~LangScope() { set_lang(Lang::fr); }
};

/// A citation in repository `repo` (given as its name).
inline Evidence ev(std::string path, uint32_t line = 1, std::string repo = "r") {
  return Evidence{"repo:" + repo, std::nullopt, std::move(path), line, 1, "h"};
}

/// The texts of `facts`, in order.
inline std::vector<std::string> texts(const std::vector<insight::Fact>& facts) {
  std::vector<std::string> out;
  for (const insight::Fact& f : facts) out.push_back(f.text);
  return out;
}

/// A map under construction; node and link adders return the builder.
struct Map {
  Graph g = Graph::make("t");

  Map& node(NodeType type, std::string id, std::string name, std::optional<std::string> parent = std::nullopt,
            Attrs attrs = {}) {
    g.nodes.push_back(Node{std::move(id), type, std::move(name), std::move(parent), std::move(attrs)});
    return *this;
  }
  Map& repo(std::string name) { return node(NodeType::repo, "repo:" + name, name); }
  /// A unit `unit:<repo>:<key>` named `name` (the key when empty).
  Map& unit(std::string key, Attrs attrs = {}, std::string name = "", std::string repo = "r") {
    return node(NodeType::unit, "unit:" + repo + ":" + key, name.empty() ? key : name, "repo:" + repo,
                std::move(attrs));
  }
  /// A file `file:<repo>:<path>` of the unit `unit:<repo>:<unit>`.
  Map& file(std::string unit, std::string path, Attrs attrs = {}, std::string repo = "r") {
    std::string name(path.substr(path.rfind('/') + 1));
    return node(NodeType::file, "file:" + repo + ":" + path, std::move(name), "unit:" + repo + ":" + unit,
                std::move(attrs));
  }
  /// An endpoint `endpoint:<repo>:<unit>:<name>` of the unit `unit:<repo>:<unit>`.
  Map& endpoint(std::string unit, std::string name, std::string protocol = "http", std::string repo = "r") {
    return node(NodeType::endpoint, "endpoint:" + repo + ":" + unit + ":" + name, name,
                "unit:" + repo + ":" + unit, {{"protocol", protocol}});
  }
  Map& link(EdgeType type, std::string source, std::string target, std::vector<Evidence> evidence = {},
            std::optional<std::string> rule = std::nullopt) {
    Edge e;
    e.id = std::to_string(g.edges.size());
    e.type = type;
    e.source = std::move(source);
    e.target = std::move(target);
    e.rule = std::move(rule);
    e.evidence = std::move(evidence);
    g.edges.push_back(std::move(e));
    return *this;
  }
};

}  // namespace tiravelon::insight::testing
