// Dead files: measured front-end files that no entry point reaches through imports, grouped by
// the imports that tie them together, each group a "delete" action dated by the history.
#include <algorithm>

#include "report/cost/cost.hpp"

namespace tiravelon::cost {

bool framework_entry(std::string_view path, std::string_view folder) {
  const std::string inner = "/" + std::string(folder) + "/";
  // For the folder "app", "app/page.tsx" and "src/app/page.tsx" match, while "apps/page.tsx" and
  // "src/myapp/page.tsx" do not, since the name must fill a whole segment.
  return (path.starts_with(folder) && path.substr(folder.size()).starts_with('/')) ||
         path.find(inner) != std::string_view::npos;
}

Action delete_action(std::span<const front::SourceFile> files, std::span<const size_t> indices, uint64_t lines,
                     const History& history, bool connected) {
  Action a;
  a.kind = "delete";
  for (size_t i : indices) a.files.push_back(files[i].first);
  a.lines = lines;
  a.connected = connected;
  // The date is looked up from the action's own paths, so the list must be filled before this
  // call.
  a.last_change = history.last_change(a.files);
  return a;
}

std::vector<Action> dead_actions(const std::vector<size_t>& dead, std::span<const front::SourceFile> files,
                                 std::span<const uint64_t> lines, std::span<const IndexSet> imports,
                                 std::span<const IndexSet> importers, const History& history) {
  const IndexSet dead_set(dead.begin(), dead.end());
  IndexSet placed;
  std::vector<Action> actions;
  std::vector<size_t> alone;
  for (size_t first : dead) {
    // A file already drawn into an earlier group is skipped, so each dead file lands in one group.
    if (!placed.insert(first).second) continue;
    std::vector<size_t> group = {first};
    // The group grows while it is walked, hence the index: push_back may move the elements.
    // Imports are followed both ways, so two dead files that import the same dead helper end up
    // together.
    for (size_t k = 0; k < group.size(); ++k) {
      const size_t member = group[k];
      for (const IndexSet* next : {&imports[member], &importers[member]}) {
        for (size_t f : *next) {
          if (dead_set.contains(f) && placed.insert(f).second) group.push_back(f);
        }
      }
    }
    uint64_t total = 0;
    for (size_t f : group) total += lines[f];
    // A lone file of 250 lines gets its own action and one of 40 lines waits for the shared one,
    // while two tied files form a group at any size.
    if (group.size() < 2 && total < 200) {
      alone.push_back(first);
      continue;
    }
    if (group.size() >= 2) {
      // The files nothing imports first: deleting them first leaves no dangling import.
      std::stable_sort(group.begin(), group.end(), [&](size_t a, size_t b) {
        const bool ia = !importers[a].empty(), ib = !importers[b].empty();
        if (ia != ib) return !ia;
        return files[a].first < files[b].first;
      });
    }
    actions.push_back(delete_action(files, group, total, history, group.size() >= 2));
  }
  // Tiny files are dropped only here, before the total is summed; inside a group they stay.
  std::erase_if(alone, [&](size_t f) { return lines[f] < 6; });
  if (alone.empty()) return actions;
  std::stable_sort(alone.begin(), alone.end(), [&](size_t a, size_t b) { return files[a].first < files[b].first; });
  uint64_t total = 0;
  for (size_t f : alone) total += lines[f];
  actions.push_back(delete_action(files, alone, total, history, false));
  return actions;
}

}  // namespace tiravelon::cost
