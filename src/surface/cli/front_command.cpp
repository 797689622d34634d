/*
 * Scans the target, gathers the units that fit the request, and computes their views in graph
 * order until one has a screen; that view is printed, and the notes of every view computed go to
 * standard error.
 */
#include "surface/cli/front_command.hpp"

#include "report/front/front.hpp"
#include "discover/scan.hpp"

namespace tiravelon::cli {

Result<void> front(const Front& command, const Streams& streams) {
  auto scanned = discover::discover(command.path, discover::Keep::nothing);
  if (!scanned) return std::unexpected(std::move(scanned.error()));
  const Graph& graph = scanned->graph;
  const front::RepoDirs dirs = front::repo_dirs(command.path, graph);
  std::vector<const Node*> candidates;
  for (const Node& n : graph.nodes) {
    if (n.type != NodeType::unit) continue;
    // These pointers lead into the scanned graph, which lives until the end of the function.
    if (!command.unit || n.id == *command.unit || n.name == *command.unit) candidates.push_back(&n);
  }
  if (candidates.empty()) return fail("aucune unité ne correspond");
  // Views before the one shown are computed and dropped: the first with a screen wins.
  std::optional<front::FrontView> shown;
  front::Views views(graph, dirs);
  for (const Node* n : candidates) {
    auto view = views.view(n->id);
    if (!view) return std::unexpected(std::move(view.error()));
    for (const std::string& note : view->notes) {
      if (auto printed = print(streams.err, note); !printed) return printed;
    }
    const bool has_screens = !view->screens.empty();
    // Whether it has screens is read before the view is moved. With at least one candidate,
    // `shown` is set after the loop.
    shown = std::move(*view);
    if (has_screens) break;
  }
  if (command.json) return print(streams.out, front::to_json(*shown, JsonLayout::pretty) + "\n");
  return print(streams.out, front::summary_markdown(*shown));
}

}  // namespace tiravelon::cli
