// The screens of a front end: which routes show something, their full client paths, the files
// where their code starts and the files they reach through imports, their names and groups.
#include <algorithm>
#include <array>
#include <deque>

#include "report/front/front.hpp"
#include "core/regex.hpp"
#include "core/text.hpp"

namespace tiravelon::front {

namespace {

/// Most routes of one nesting chain that a screen's path and roots take in.
constexpr size_t MAX_CHAIN = 13;

constexpr std::string_view FILE_ROUTE = "front.route-file@1";

// Holds only references and a span, so it must not outlive the arguments of build_screens or its
// binding map. Its results are indexes into files.
struct RootFinder {
  std::span<const SourceFile> files;
  const std::map<size_t, ImportBindings>& bindings;
  const Resolve& resolve;

  /// The files where what `route` shows starts.
  std::vector<size_t> operator()(const Route& route) const {
    return std::visit(
        [&](const auto& t) -> std::vector<size_t> {
          using T = std::decay_t<decltype(t)>;
          if constexpr (std::is_same_v<T, Target::Lazy>) {
            // A lazy target is known by the line of its import, which resolve turns into a file;
            // an import that leads to no known file gives no root.
            if (auto f = resolve(route.file, t.line)) return {*f};
            return {};
          } else if constexpr (std::is_same_v<T, Target::Component>) {
            return component(route, t.name);
          } else if constexpr (std::is_same_v<T, Target::Files>) {
            return t.files;
          } else {
            return {};
          }
        },
        route.target.value);
  }

  // Only the part before the first dot is looked up, so "Pages.Home" searches for "Pages". An
  // imported name wins over a local definition, and if its import does not resolve the result is
  // empty, without trying the local one.
  std::vector<size_t> component(const Route& route, std::string_view name) const {
    const std::string_view k = name.substr(0, name.find('.'));
    static const ImportBindings NONE;
    auto found = bindings.find(route.file);
    const ImportBindings& own = found == bindings.end() ? NONE : found->second;
    if (auto b = own.find(std::string(k)); b != own.end()) {
      if (auto f = resolve(route.file, b->second.first)) return {*f};
      return {};
    }
    // A component defined in the route file itself: the imports its definition names.
    auto definition = local_definition(files[route.file].second, k);
    if (!definition) return {};
    IndexSet out;
    for (const auto& [local, bound] : own) {
      // Hand-written borders replace "\b" because "$" belongs to identifiers and a dot means
      // member access: "Home" matches in "<Home />" but not in "$Home" or "x.Home".
      auto re = cached_regex(R"((?:^|[^\w$.]))" + Regex::escape(local) + R"((?:[^\w$.]|$))");
      if (!re || !re->is_match(*definition)) continue;
      if (auto f = resolve(route.file, bound.first)) out.insert(*f);
    }
    return {out.begin(), out.end()};
  }
};

}  // namespace

// The stem stops at the first dot, so "user.page.ts" gives "user". A stem that says nothing falls
// back to the nearest telling folder: "routes/(shop)/cart/+page.svelte" gives "cart", while
// "app/page.tsx" has none left and gives "Accueil".
std::string name_from_path(std::string_view path) {
  static constexpr std::array<std::string_view, 6> SILENT = {"page", "main", "view", "component", "index", "+page"};
  std::vector<std::string_view> parts = split(path, '/');
  const std::string_view last = parts.back();
  const std::string_view stem = last.substr(0, last.find('.'));
  const std::string lower = ascii_lower(stem);
  if (std::find(SILENT.begin(), SILENT.end(), lower) == SILENT.end()) return std::string(stem);
  for (size_t k = parts.size() - 1; k-- > 0;) {
    const std::string_view p = parts[k];
    if (p.starts_with('(') || p.starts_with('[') || p == "app" || p == "routes") continue;
    return std::string(p);
  }
  return "Accueil";
}

// The first fixed segment is the key: "/:lang/orders/12" gives "orders". A path made only of
// parameters, wildcards or nothing, such as "/", goes to "accueil".
std::string group_key(std::string_view path) {
  for (std::string_view piece : split(path, '/')) {
    if (piece.empty() || piece.starts_with(':') || piece.starts_with('*')) continue;
    return std::string(strip_prefixes(piece, "@"));
  }
  return "accueil";
}

// The indexes in routes must be valid for files, and imports needs one set per file. In the
// result, screens, screen_roots and reach run in parallel, and a screen's id is its position in
// all three.
Screens build_screens(std::span<const Route> routes, std::span<const SourceFile> files,
                      std::span<const IndexSet> imports, const Resolve& resolve) {
  std::map<size_t, ImportBindings> route_bindings;
  for (const Route& r : routes) {
    if (route_bindings.contains(r.file)) continue;
    const auto& [path, text] = files[r.file];
    route_bindings.emplace(r.file, import_bindings(script_view(path, text)));
  }
  // Top-level routes of a lazily loaded module hang under the route that loads it.
  std::vector<std::optional<size_t>> parents(routes.size());
  for (size_t i = 0; i < routes.size(); ++i) parents[i] = routes[i].parent;
  for (size_t r = 0; r < routes.size(); ++r) {
    if (!routes[r].lazy) continue;
    auto loaded = resolve(routes[r].file, *routes[r].lazy);
    if (!loaded) continue;
    for (size_t q = 0; q < routes.size(); ++q) {
      // The test reads the route's own parent, not the updated table, so when several routes load
      // one module the last of them becomes the parent. The q != r check keeps a route from
      // becoming its own parent.
      if (q != r && routes[q].file == *loaded && !routes[q].parent) parents[q] = r;
    }
  }

  const RootFinder roots_of{files, route_bindings, resolve};
  Screens out;
  std::set<std::string> taken;
  for (size_t r = 0; r < routes.size(); ++r) {
    const Route& route = routes[r];
    if (!route.leaf) continue;
    std::vector<size_t> chain = {r};
    // Walks from the route up to its outermost parent. Lazy links can form a loop when modules
    // load each other, so a repeated route ends the walk; past MAX_CHAIN the outer levels are
    // dropped from path and roots.
    while (chain.size() < MAX_CHAIN) {
      const std::optional<size_t> up = parents[chain.back()];
      if (!up || std::find(chain.begin(), chain.end(), *up) != chain.end()) break;
      chain.push_back(*up);
    }
    std::reverse(chain.begin(), chain.end());
    std::string path = "/";
    for (size_t c : chain) path = join_path(path, routes[c].path);
    // Left before the path is marked as taken, so a route with an unknown target does not block a
    // later one with the same path.
    if (std::holds_alternative<Target::Unknown>(route.target.value)) continue;

    std::vector<size_t> roots = roots_of(route);
    // Parents add their own files, nearest first, but only when the route has a root itself. They
    // go at the end because the first root serves to name the screen.
    if (!roots.empty()) {
      for (size_t k = chain.size() - 1; k-- > 0;) {
        for (size_t f : roots_of(routes[chain[k]])) {
          if (std::find(roots.begin(), roots.end(), f) == roots.end()) roots.push_back(f);
        }
      }
    }
    // The first route with a given path wins; later ones are dropped before an id is assigned,
    // which keeps ids without gaps.
    if (!taken.insert(path).second) continue;

    Screen s;
    s.id = out.screens.size();
    s.name = route.name ? *route.name : !roots.empty() ? name_from_path(files[roots.front()].first) : path;
    s.group = group_key(path);
    // The path is moved away here, so the name and the group, which both read it, have to be set
    // earlier.
    s.path = std::move(path);
    s.file = files[route.file].first;
    s.line = route.line;
    s.rule = std::string(route.rule);
    for (size_t f : roots) s.roots.push_back(files[f].first);
    out.screens.push_back(std::move(s));
    out.screen_roots.push_back(std::move(roots));
  }

  // File-based routes are left out: their files are pages, not router configurations, and the walk
  // below must be able to pass through them.
  for (const Route& r : routes) {
    if (r.rule != FILE_ROUTE) out.entry_files.insert(r.file);
  }

  // Breadth-first walk over imports, starting from all roots at once. A file is queued only when
  // first added to the set, so import cycles end. An entry file met on the way is counted but its
  // imports are not followed, unless it is a root of this screen.
  for (size_t k = 0; k < out.screens.size(); ++k) {
    const std::vector<size_t>& roots = out.screen_roots[k];
    IndexSet reach(roots.begin(), roots.end());
    std::deque<size_t> queue(roots.begin(), roots.end());
    while (!queue.empty()) {
      const size_t f = queue.front();
      queue.pop_front();
      // A router configuration reached through imports would lead to every screen.
      if (out.entry_files.contains(f) && std::find(roots.begin(), roots.end(), f) == roots.end()) continue;
      for (size_t g : imports[f]) {
        if (reach.insert(g).second) queue.push_back(g);
      }
    }
    // The size must be taken before the set is moved on the next line.
    out.screens[k].reach = reach.size();
    out.reach.push_back(std::move(reach));
  }
  return out;
}

// The map orders groups by key. Ids inside a group keep the order of the input, so they ascend
// only if the screens are passed in id order.
std::vector<Group> group_screens(std::span<const Screen> screens) {
  std::map<std::string, std::vector<uint64_t>> by_key;
  for (const Screen& s : screens) by_key[s.group].push_back(s.id);
  std::vector<Group> groups;
  for (auto& [key, ids] : by_key) groups.push_back(Group{key, std::move(ids)});
  return groups;
}

}  // namespace tiravelon::front
