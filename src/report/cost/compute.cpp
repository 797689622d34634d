// The cost model's driver: which files are measured, what each one and each feature group
// costs, the dead files and the merge suggestions, in their final order.
#include <algorithm>
#include <array>

#include "report/cost/cost.hpp"
#include "core/text.hpp"
#include "discover/front/front.hpp"

namespace tiravelon::cost {

namespace {

/// Folder segments of a path: every "/" piece but the last.
std::vector<std::string_view> folders_of(std::string_view path) {
  std::vector<std::string_view> parts = split(path, '/');
  // The last piece is the file name: "src/app/main.ts" leaves "src" and "app", and a file at the
  // top leaves no folder. The call needs at least one piece from split.
  parts.pop_back();
  return parts;
}

/// The folder that all the files the screens reach and all route files share, with a "/" after
/// each segment; empty when there is none.
std::string front_prefix(const CostInput& in) {
  // Unset means that no file was seen yet, while an empty list means that the files seen share no
  // folder. Merging the two states would let a later file start the prefix afresh.
  std::optional<std::vector<std::string_view>> common;
  auto take = [&](size_t f) {
    std::vector<std::string_view> segs = folders_of(in.files[f].first);
    if (!common) {
      common = std::move(segs);
      return;
    }
    // Whole segments are compared, not characters: "src/app/a.ts" and "src/apple/b.ts" share only
    // "src", giving the prefix "src/". The list can only shrink from one file to the next.
    size_t k = 0;
    while (k < common->size() && k < segs.size() && (*common)[k] == segs[k]) ++k;
    common->resize(k);
  };
  for (const IndexSet& r : in.reach) {
    for (size_t f : r) take(f);
  }
  if (in.entry_files) {
    for (size_t f : *in.entry_files) take(f);
  }
  std::string prefix;
  if (common) {
    for (std::string_view s : *common) {
      prefix += s;
      prefix += '/';
    }
  }
  return prefix;
}

size_t shared_count(const std::unordered_set<uint64_t>& a, const std::unordered_set<uint64_t>& b) {
  // Walking the smaller set and probing the larger one keeps the pairwise comparison of files
  // cheap.
  const auto& small = a.size() <= b.size() ? a : b;
  const auto& large = a.size() <= b.size() ? b : a;
  size_t n = 0;
  for (uint64_t h : small) n += large.contains(h);
  return n;
}

size_t common_commits(const CommitSet& a, const CommitSet& b) {
  size_t n = 0;
  for (uint32_t c : a.size() <= b.size() ? a : b) n += (a.size() <= b.size() ? b : a).contains(c);
  return n;
}

/// The file's stem: its name up to the first ".".
std::string_view stem_of(std::string_view name) { return name.substr(0, name.find('.')); }

/// The files that start the application: route files, framework entries, files that nothing
/// else claims and that are entry points or named from outside the code, and screen roots.
IndexSet roots_of(const CostInput& in) {
  static constexpr std::array<std::string_view, 16> APP_FILES = {
      "page", "layout", "loading", "default", "error", "route", "template", "not-found", "global-error",
      "opengraph-image", "twitter-image", "icon", "apple-icon", "sitemap", "robots", "manifest"};
  static constexpr std::array<std::string_view, 6> SHALLOW = {"app", "main", "_app", "index", "polyfills", "_document"};
  // Texts outside the code proper that may name an entry file: pages, project files, tests and
  // package manifests. Message bundles do not count.
  std::vector<std::string_view> outside;
  for (const front::SourceFile& r : in.resources) {
    if (!r.first.ends_with(".properties")) outside.push_back(r.second);
  }
  for (const front::SourceFile& f : in.files) {
    if (is_aux(f.first) || f.first.ends_with("package.json")) outside.push_back(f.second);
  }
  std::map<std::string, bool> named;  // needle → found, asked once per needle
  auto mentioned = [&](const std::string& needle) {
    // The entry starts as false and the texts are searched only when the needle is new, since many
    // files can share a stem such as "index" and each search scans all the outside texts.
    auto [it, fresh] = named.try_emplace(needle, false);
    if (fresh) {
      it->second = std::any_of(outside.begin(), outside.end(),
                               [&](std::string_view t) { return t.find(needle) != std::string_view::npos; });
    }
    return it->second;
  };

  IndexSet roots;
  for (size_t i = 0; i < in.files.size(); ++i) {
    const std::string_view path = in.files[i].first;
    const std::string_view name = file_name(path);
    const std::string_view stem = stem_of(name);
    bool root = (in.entry_files && in.entry_files->contains(i)) || name.starts_with('+') || stem == "hooks" ||
                stem == "middleware" || stem == "instrumentation" || framework_entry(path, "pages") ||
                (framework_entry(path, "app") && std::find(APP_FILES.begin(), APP_FILES.end(), stem) != APP_FILES.end());
    // The weaker hints below apply only to a file that no ordinary file imports. An empty importer
    // set passes too, and auxiliary importers are ignored because a test that imports a file does
    // not make the application use it.
    if (!root && front::is_front_source(path) && !is_aux(path) &&
        std::all_of(in.importers[i].begin(), in.importers[i].end(), [&](size_t j) { return is_aux(in.files[j].first); })) {
      const std::string lower = ascii_lower(stem);
      // Fewer than three slashes: "src/app/main.ts" has two and passes, "web/src/app/main.ts" has
      // three and does not. The stem is lowercased first, so "App.tsx" matches "app".
      const bool shallow = std::count(path.begin(), path.end(), '/') < 3 &&
                           std::find(SHALLOW.begin(), SHALLOW.end(), lower) != SHALLOW.end();
      const std::string s(stem);
      // The leading slash keeps "main.ts" from matching inside "/domain.ts". The forms without
      // extension must end at a quote, as in a quoted path "./src/main".
      root = shallow || mentioned("/" + std::string(name)) || mentioned("/" + s + "'") || mentioned("/" + s + "\"");
    }
    if (root) roots.insert(i);
  }
  // Screen roots are added whatever their name or importers, so the tests above cannot drop one.
  for (const std::vector<size_t>& r : in.screen_roots) roots.insert(r.begin(), r.end());
  return roots;
}

/// Every file reachable from `roots` through imports.
IndexSet live_from(const IndexSet& roots, std::span<const IndexSet> imports) {
  IndexSet live = roots;
  std::vector<size_t> pending(roots.begin(), roots.end());
  while (!pending.empty()) {
    size_t f = pending.back();
    pending.pop_back();
    for (size_t g : imports[f]) {
      // A file is queued only when it is first inserted, so import cycles end and no file is
      // expanded twice.
      if (live.insert(g).second) pending.push_back(g);
    }
  }
  return live;
}

/// The merge suggestions among the large live measured files, appended to `actions`.
void merge_actions(const CostInput& in, const std::vector<std::optional<size_t>>& record,
                   const std::vector<FileCost>& costs, const IndexSet& dead, const History& history,
                   std::vector<Action>& actions) {
  std::vector<size_t> candidates;
  for (size_t i = 0; i < in.files.size(); ++i) {
    // The record is tested first because the line count is read through it; an unmeasured file has
    // none. Dead files are left out so that no file is proposed for both deletion and merging.
    if (record[i] && !dead.contains(i) && costs[*record[i]].lines >= 150) candidates.push_back(i);
  }
  // Runs parallel to the candidates: the set at position a belongs to the file candidates[a].
  // Building the sets once avoids hashing a file again for each pair.
  std::vector<std::unordered_set<uint64_t>> sets;
  sets.reserve(candidates.size());
  for (size_t i : candidates) sets.push_back(significant_lines(in.files[i].second));

  std::vector<Action> found;
  for (size_t a = 0; a < candidates.size(); ++a) {
    for (size_t b = a + 1; b < candidates.size(); ++b) {
      const size_t m = std::min(sets[a].size(), sets[b].size());
      // An empty set would make the percentage below divide by zero.
      if (m == 0) continue;
      const size_t shared = shared_count(sets[a], sets[b]);
      // Integer division rounds down, so the limit is strict: 60 shared lines out of 100 give 60
      // and pass, 60 out of 101 give 59 and fail. The smaller file is the base, so a small file
      // copied into a big one still scores high.
      const size_t pct = shared * 100 / m;
      if (shared < 60 || pct < 60) continue;
      const size_t i = candidates[a], j = candidates[b];
      Action act;
      act.kind = "merge";
      act.files = {in.files[i].first, in.files[j].first};
      act.lines = shared;
      act.pct = pct;
      act.together = common_commits(history.set_of(in.files[i].first), history.set_of(in.files[j].first));
      // The set merges the two screen lists without repeats and in ascending order, as the
      // action's list requires.
      std::set<uint64_t> screens(costs[*record[i]].screens.begin(), costs[*record[i]].screens.end());
      screens.insert(costs[*record[j]].screens.begin(), costs[*record[j]].screens.end());
      act.screens.assign(screens.begin(), screens.end());
      std::set<std::string_view> groups;
      for (uint64_t s : screens) groups.insert(in.screens[s].group);
      // The group stays unset both when the screens belong to several groups and when no screen
      // reaches either file.
      if (groups.size() == 1) act.group = std::string(*groups.begin());
      found.push_back(std::move(act));
    }
  }
  // This order decides which pairs win the selection below: files that change together first, then
  // the larger overlap, with the paths as tie-break to keep the result deterministic.
  std::stable_sort(found.begin(), found.end(), [](const Action& x, const Action& y) {
    if (x.together != y.together) return x.together > y.together;
    if (x.lines != y.lines) return x.lines > y.lines;
    return x.files < y.files;
  });
  std::set<std::string> used;
  size_t merges = 0;
  for (Action& act : found) {
    if (merges >= 8) break;
    // A file appears in one suggestion at most. With the pairs A-B, B-C and C-D in that order, A-B
    // is taken, B-C is skipped because B is used, and C-D is taken.
    if (used.contains(act.files[0]) || used.contains(act.files[1])) continue;
    used.insert(act.files[0]);
    used.insert(act.files[1]);
    actions.push_back(std::move(act));
    ++merges;
  }
}

/// 0 for a large deletion, 1 for a merge, 2 for a small deletion.
int action_rank(const Action& a) {
  if (a.kind == "merge") return 1;
  // Two dead files of 10 lines each rank 0, as does one file of 250 lines; a single file of 150
  // lines ranks 2, behind the merges.
  return a.files.size() >= 2 || a.lines >= 200 ? 0 : 2;
}

}  // namespace

Cost compute(const CostInput& in) {
  const size_t n = in.files.size();
  const std::string prefix = front_prefix(in);
  std::vector<bool> measured(n);
  for (size_t i = 0; i < n; ++i) {
    const std::string_view p = in.files[i].first;
    // An empty prefix is a prefix of any path, so when no common folder exists this test excludes
    // nothing.
    measured[i] = front::is_front_source(p) && !is_aux(p) && p.starts_with(prefix) &&
                  p.find(".min.") == std::string_view::npos && p.find("vendor/") == std::string_view::npos;
  }
  // Holds the history when no shared store is given. It must live as long as the reference below,
  // which points either into it or into the store.
  std::optional<History> own;
  const History& history = in.histories ? in.histories->of(in.dir) : own.emplace(History::read(in.dir));

  // Turns the reach lists round, from files per screen to screens per file. Screens are visited in
  // rising order, so each list comes out ascending.
  std::vector<std::vector<uint64_t>> file_screens(n);
  for (size_t s = 0; s < in.reach.size(); ++s) {
    for (size_t f : in.reach[s]) file_screens[f].push_back(s);
  }

  Cost cost;
  cost.history = history.available;
  // Maps a file index to its position in cost.files, which holds measured files only; unset means
  // not measured.
  std::vector<std::optional<size_t>> record(n);
  std::vector<uint64_t> lines(n, 0);
  for (size_t i = 0; i < n; ++i) {
    if (!measured[i]) continue;
    const auto& [path, text] = in.files[i];
    FileCost fc;
    fc.path = path;
    fc.screens = file_screens[i];
    fc.lines = line_count(text);
    fc.complexity = complexity(front::script_view(path, text));
    fc.commits = history.set_of(path).size();
    fc.importers = in.importers[i].size();
    lines[i] = fc.lines;
    record[i] = cost.files.size();
    cost.files.push_back(std::move(fc));
  }

  std::map<std::string, std::vector<uint64_t>> groups;
  for (const front::Screen& s : in.screens) groups[s.group].push_back(s.id);
  const Labels labels = Labels::read(in.resources);

  for (const auto& [group, ids] : groups) {
    Feature f;
    f.group = group;
    if (const Label* l = labels.find(group)) {
      f.label = l->label;
      f.label_at = l->place;
    }
    f.screens = ids.size();
    CommitSet commits;
    for (size_t i = 0; i < n; ++i) {
      // The emptiness test matters: all_of is true on an empty list, so a file that no screen
      // reaches would otherwise count as owned by every group.
      if (!record[i] || file_screens[i].empty()) continue;
      // A file reached from two groups belongs to neither, so the groups' own files never overlap.
      const bool own = std::all_of(file_screens[i].begin(), file_screens[i].end(),
                                   [&](uint64_t s) { return in.screens[s].group == group; });
      if (!own) continue;
      const FileCost& fc = cost.files[*record[i]];
      ++f.own_files;
      f.own_lines += fc.lines;
      const CommitSet& touched = history.set_of(fc.path);
      // Collecting commits in a set counts a commit once even when it touches several own files;
      // adding up the files' commit counts would not.
      commits.insert(touched.begin(), touched.end());
      if (fc.complexity > 50) {
        ++f.hard_files;
        f.hard_lines += fc.lines;
        // An own file of 300 lines and complexity 80 adds 300 hard lines, and also 300 hot lines
        // if a commit touched it. Without history no commit is known, so the hot lines stay at
        // zero.
        if (fc.commits != 0) f.hot_lines += fc.lines;
      }
    }
    f.commits = commits.size();
    std::set<std::string_view> written;
    for (const front::SiteOut& site : in.sites) {
      if (site.common || !front::is_write(site.method) || !site.address) continue;
      // One screen of the group is enough here, unlike for own files, so an address written from
      // two groups counts for both.
      if (std::any_of(site.screens.begin(), site.screens.end(), [&](uint64_t s) { return in.screens[s].group == group; })) {
        written.insert(*site.address);
      }
    }
    f.writes = written.size();
    cost.features.push_back(std::move(f));
  }
  std::stable_sort(cost.features.begin(), cost.features.end(), [](const Feature& a, const Feature& b) {
    if (a.hot_lines != b.hot_lines) return a.hot_lines > b.hot_lines;
    if (a.hard_lines != b.hard_lines) return a.hard_lines > b.hard_lines;
    if (a.commits != b.commits) return a.commits > b.commits;
    if (a.own_lines != b.own_lines) return a.own_lines > b.own_lines;
    return a.group < b.group;
  });
  // The sum counts no line twice, because a file is owned by one group at most.
  for (const Feature& f : cost.features) cost.hot_total += f.hot_lines;

  IndexSet dead;
  // Without screens, reachability would rest on the file-name hints alone, so no file is declared
  // dead and all large measured files stay open to merging.
  if (!in.screens.empty()) {
    const IndexSet live = live_from(roots_of(in), in.imports);
    std::vector<size_t> dead_list;
    for (size_t i = 0; i < n; ++i) {
      // Unmeasured files take part in the import walk but are not reported as dead.
      if (measured[i] && !live.contains(i)) dead_list.push_back(i);
    }
    dead.insert(dead_list.begin(), dead_list.end());
    cost.actions = dead_actions(dead_list, in.files, lines, in.imports, in.importers, history);
  }
  merge_actions(in, record, cost.files, dead, history, cost.actions);
  std::stable_sort(cost.actions.begin(), cost.actions.end(), [](const Action& a, const Action& b) {
    const int ra = action_rank(a), rb = action_rank(b);
    if (ra != rb) return ra < rb;
    // Merges compare as equal, so the stable sort keeps the order merge_actions gave them, where
    // commits in common outrank line counts. Deletions of the same rank go by size.
    if (ra == 1) return false;
    return a.lines > b.lines;
  });
  return cost;
}

}  // namespace tiravelon::cost
