// Screens given by where page files lie: SvelteKit's src/routes, the Next.js app router and the
// Next.js pages router. Each page file becomes one route with the page's companion and layout
// files; every existence test is a lookup among the scanned paths, never a file-system access.
#include <map>

#include "core/text.hpp"
#include "discover/code/paths.hpp"
#include "discover/endpoints/endpoints.hpp"
#include "discover/front/front.hpp"

namespace tiravelon::front {

namespace {

// Lowercases the path of each scanned file and tries the conventions in turn: SvelteKit, then the
// app router, then the pages router. The first that accepts a file ends its turn, so a page gives
// at most one route. `Pages` indexes the scanned paths once and tells which framework governs a
// folder and which layouts surround it. Bracketed names become router-style parameters in
// `segment_pattern`, and `file_route` joins the finished path with the indices of the files behind
// the screen.
constexpr std::string_view FILE_RULE = "front.route-file@1";

// Keeps a view of the caller's file list, so that list must outlive the object; the index holds
// its own copies of the paths.
class Pages {
 public:
  explicit Pages(std::span<const endpoints::Input> files) : files_(files) {
    for (size_t i = 0; i < files.size(); ++i) index_[std::string(files[i].path)] = i;  // a later equal path wins
  }

  /// The index of `name` in `folder`, when such a file was scanned.
  std::optional<size_t> find(std::string_view folder, std::string_view name) const {
    // A file in the root is indexed by its bare name, so an empty folder must not add a leading
    // slash.
    std::string path = folder.empty() ? std::string(name) : std::string(folder) + "/" + std::string(name);
    auto it = index_.find(path);
    if (it == index_.end()) return std::nullopt;
    return it->second;
  }

  /// Every folder from `folder` up to the root (the empty folder), nearest first.
  static std::vector<std::string_view> ancestors(std::string_view folder) {
    // `web/app` gives `web/app`, `web` and the empty root. The views point into the caller's
    // string.
    std::vector<std::string_view> out{folder};
    while (!folder.empty()) {
      size_t slash = folder.rfind('/');
      folder = slash == std::string_view::npos ? std::string_view() : folder.substr(0, slash);
      out.push_back(folder);
    }
    return out;
  }

  // A configuration file in any enclosing folder counts, so a project nested in a larger
  // repository is recognised.
  bool sveltekit(std::string_view folder) const {
    for (std::string_view a : ancestors(folder)) {
      for (std::string_view config : {"svelte.config.js", "svelte.config.ts", "svelte.config.mjs"}) {
        if (find(a, config)) return true;
      }
    }
    return false;
  }

  // The quoted word is searched for in the raw manifest text, without parsing JSON. A nearer
  // package.json that lacks it does not end the search.
  bool next(std::string_view folder) const {
    for (std::string_view a : ancestors(folder)) {
      auto manifest = find(a, "package.json");
      if (manifest && files_[*manifest].text.find("\"next\"") != std::string_view::npos) return true;
    }
    return false;
  }

  /// Appends the files named `names` in each ancestor of `folder` at least `min_length` long.
  void layouts(std::string_view folder, size_t min_length, std::initializer_list<std::string_view> names,
               std::vector<size_t>& out) const {
    for (std::string_view a : ancestors(folder)) {
      // Each ancestor is shorter than the one before, so the first one too short ends the walk.
      if (a.size() < min_length) break;
      for (std::string_view name : names) {
        if (auto i = find(a, name)) out.push_back(*i);
      }
    }
  }

 private:
  std::span<const endpoints::Input> files_;
  std::map<std::string, size_t, std::less<>> index_;
};

// The route pattern of one folder or file segment; empty when it adds nothing to the path.
std::string segment_pattern(std::string_view s, bool drop_slots) {
  if (s.empty()) return "";
  // A group folder such as `(shop)` organises files without showing in the URL.
  if (s.starts_with('(') && s.ends_with(')')) return "";
  if (drop_slots && s.starts_with('@')) return "";
  // This form and the rest form must come before the plain bracket test, which matches them too.
  // `[[lang]]` has 8 characters, so the 4 from index 2 give `:lang?`; `[...rest]` gives `:rest*`.
  if (s.size() >= 4 && s.starts_with("[[") && s.ends_with("]]")) return ":" + std::string(s.substr(2, s.size() - 4)) + "?";
  if (s.size() > 4 && s.starts_with("[...") && s.ends_with(']')) return ":" + std::string(s.substr(4, s.size() - 5)) + "*";
  if (s.size() >= 2 && s.starts_with('[') && s.ends_with(']')) return ":" + std::string(s.substr(1, s.size() - 2));
  std::string out;
  // Handles a parameter inside a longer name: `post-[id]` becomes `post-:id`.
  for (char c : s) {
    if (c == '[') {
      out += ':';
    } else if (c != ']') {
      out += c;
    }
  }
  return out;
}

// Segments without a pattern leave no slash behind: `(shop)`, `cart`, `[id]` give `/cart/:id`, and
// no remaining segment gives `/`.
std::string route_pattern(const std::vector<std::string_view>& segments, bool drop_slots) {
  std::string out;
  for (std::string_view s : segments) {
    std::string p = segment_pattern(s, drop_slots);
    if (!p.empty()) out += "/" + p;
  }
  return out.empty() ? "/" : out;
}

// No parent is set because the path already covers every folder below the routing root.
Route file_route(size_t page, std::vector<size_t> files, std::string path) {
  return Route{std::nullopt, std::nullopt, Target{Target::Files{std::move(files)}}, std::move(path), std::nullopt,
               FILE_RULE, page, 1, true};
}

}  // namespace

void file_routes(std::span<const endpoints::Input> files, std::vector<Route>& out) {
  const Pages pages(files);
  for (size_t i = 0; i < files.size(); ++i) {
    const std::string lower = ascii_lower(files[i].path);
    if (code::is_test_like(lower) || lower.find("node_modules/") != std::string::npos) continue;
    const std::string_view name = file_name(lower);
    const std::string_view folder = parent_dir(lower);

    if (name == "+page.svelte") {
      size_t k = lower.find("src/routes/");
      if (k == std::string::npos && lower.starts_with("src/routes")) k = 0;
      if (k != std::string::npos && pages.sveltekit(folder)) {
        // 10 is the length of `src/routes`. For `web/src/routes/blog/[slug]/+page.svelte`, k is 4
        // and routes_end 14, which leaves `blog/[slug]` and the route `/blog/:slug`.
        size_t routes_end = k + 10;
        std::string_view part = folder.size() > routes_end ? folder.substr(routes_end) : std::string_view();
        while (part.starts_with('/')) part.remove_prefix(1);
        std::vector<size_t> companions{i};
        for (std::string_view companion : {"+page.js", "+page.ts", "+page.server.js", "+page.server.ts"}) {
          if (auto c = pages.find(folder, companion)) companions.push_back(*c);
        }
        // The minimum length is that of the routes folder itself, so its layouts are included and
        // nothing above it is.
        pages.layouts(folder, routes_end,
                      {"+layout.svelte", "+layout.js", "+layout.ts", "+layout.server.js", "+layout.server.ts"},
                      companions);
        out.push_back(file_route(i, std::move(companions), route_pattern(split(part, '/'), false)));
        continue;
      }
    }

    size_t dot = name.rfind('.');
    std::string_view extension = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
    // Also drops a `+page.svelte` that the SvelteKit branch did not accept.
    if (extension != "ts" && extension != "js" && extension != "tsx" && extension != "jsx") continue;

    if (name.starts_with("page.") && pages.next(folder)) {
      // Offset of the `app` folder: 0 for `app/blog`, 4 for both `web/app/blog` and `web/app`.
      std::optional<size_t> start;
      if (folder == "app" || folder.starts_with("app/")) {
        start = 0;
      } else if (size_t at = folder.find("/app/"); at != std::string_view::npos) {
        start = at + 1;
      } else if (folder.ends_with("/app")) {
        start = folder.size() - 3;
      }
      if (start) {
        std::string_view rest = strip_prefixes(folder.substr(*start), "app");
        while (rest.starts_with('/')) rest.remove_prefix(1);
        std::vector<std::string_view> segments = split(rest, '/');
        // A folder starting with an underscore is private in the app router, so nothing beneath it
        // is a screen.
        bool private_folder = false;
        for (std::string_view s : segments) private_folder = private_folder || s.starts_with('_');
        if (private_folder) continue;
        std::vector<size_t> companions{i};
        pages.layouts(folder, *start + 3, {"layout.tsx", "layout.jsx", "layout.js", "template.tsx"}, companions);
        out.push_back(file_route(i, std::move(companions), route_pattern(segments, true)));
        continue;
      }
    }

    if (!pages.next(folder)) continue;
    size_t p = lower.find("pages/");
    // The match must begin a folder name, so `subpages/` does not count.
    if (p == std::string::npos || (p > 0 && lower[p - 1] != '/')) continue;
    if (lower.find("/app/") != std::string::npos) continue;
    std::string_view page = std::string_view(lower).substr(p + 6);
    // Cuts at the last dot because a name may hold others: `docs/[...slug].tsx` must keep its
    // brackets whole.
    if (size_t last_dot = page.rfind('.'); last_dot != std::string_view::npos) page = page.substr(0, last_dot);
    if (page.starts_with("api/")) continue;
    std::vector<std::string_view> segments = split(page, '/');
    bool special = false;
    for (std::string_view s : segments) special = special || s.starts_with('_');
    if (special) continue;
    // Only a final `index` stands for its folder: `blog/index` gives `/blog`, and a lone `index`
    // gives `/`.
    if (!segments.empty() && segments.back() == "index") segments.pop_back();
    std::vector<size_t> companions{i};
    // Keeps `pages` without its slash, which `find` adds back.
    std::string_view pages_folder = std::string_view(lower).substr(0, p + 5);
    for (std::string_view app : {"_app.tsx", "_app.jsx", "_app.js"}) {
      if (auto c = pages.find(pages_folder, app)) companions.push_back(*c);
    }
    out.push_back(file_route(i, std::move(companions), route_pattern(segments, true)));
  }
}

}  // namespace tiravelon::front
