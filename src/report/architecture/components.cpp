#include "report/architecture/architecture.hpp"

namespace tiravelon::architecture {

std::vector<std::vector<uint32_t>> strong_components(const Digraph& g) {
  constexpr uint32_t NONE = UINT32_MAX;
  const size_t n = g.ids.size();
  std::vector<uint32_t> index(n, NONE), low(n, 0);
  std::vector<bool> on_stack(n, false);
  std::vector<uint32_t> stack;
  uint32_t counter = 0;
  std::vector<std::vector<uint32_t>> out;

  // One frame per unit on the search path: the unit and the next successor to look at.
  struct Frame {
    uint32_t v;
    size_t next;
  };
  std::vector<Frame> path;
  auto open = [&](uint32_t v) {
    index[v] = low[v] = counter++;
    stack.push_back(v);
    on_stack[v] = true;
    path.push_back({v, 0});
  };
  for (uint32_t root : g.roots) {
    if (index[root] != NONE) continue;
    open(root);
    while (!path.empty()) {
      Frame& f = path.back();
      const uint32_t v = f.v;
      if (f.next < g.succ[v].size()) {
        const uint32_t w = g.succ[v][f.next++];
        if (index[w] == NONE) {
          open(w);  // `f` is not used past this point: the push may move it
        } else if (on_stack[w]) {
          low[v] = std::min(low[v], index[w]);
        }
        continue;
      }
      // Every successor seen: close the component when `v` is its root, then hand the low
      // link back to the unit that reached `v`.
      if (low[v] == index[v]) {
        std::vector<uint32_t> members;
        while (!stack.empty()) {
          const uint32_t w = stack.back();
          stack.pop_back();
          on_stack[w] = false;
          members.push_back(w);
          if (w == v) break;
        }
        out.push_back(std::move(members));
      }
      path.pop_back();
      if (!path.empty()) low[path.back().v] = std::min(low[path.back().v], low[v]);
    }
  }
  return out;
}

namespace components {

std::vector<std::vector<std::string_view>> find(const Relation& relation) {
  const Digraph g = digraph(relation);
  std::vector<std::vector<std::string_view>> out;
  for (std::vector<uint32_t>& c : strong_components(g)) {
    if (c.size() < 2) continue;
    std::sort(c.begin(), c.end());  // positions ascend with the ids
    std::vector<std::string_view> ids;
    for (uint32_t v : c) ids.push_back(g.ids[v]);
    out.push_back(std::move(ids));
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace components

}  // namespace tiravelon::architecture
