#pragma once
// The session view: the one JSON document from which the web interface learns whether a map is
// loaded and of which folder, whether a scan runs, how far it went, its last error, its preview
// frames, the scan's step labels and the program's version.

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "surface/serve/state.hpp"
#include "core/graph.hpp"

namespace tiravelon::serve {

/// The program's version text: the package version, "-" and the pre-release label.
std::string_view version_text();
/// The short source revision the program was built from (7 characters).
std::string_view build_revision();
/// The name the server gives itself in its log: the build-time product name when it is not
/// blank, else "Tiravelon".
std::string_view product_name();

/// The labels of the ten steps of a scan, in the order a scan reports them (French).
inline constexpr std::string_view STEP_LABELS[] = {
    "Repérage des repos",   "Lecture des fichiers", "Manifestes et unités",   "Liens d'exécution",
    "Imports",              "Code mort",            "Paquets",                "Interfaces exposées",
    "Appels entre services", "Anti-patterns"};

/// The session view of `state` as compact JSON, members in key order. The caller holds the lock.
std::string session_json(const State& state);

/// The folder of each repository node of `graph` with a text `path` attribute, in node order:
/// `root` joined with that text (an absolute text stands for itself).
std::vector<std::pair<std::string, std::filesystem::path>> repo_paths(const Graph& graph,
                                                                      const std::filesystem::path& root);

}  // namespace tiravelon::serve
