// The two forms of a front view: the JSON document with every field in declaration order, and
// the short Markdown summary in French (never translated).
#include <fmt/format.h>
#include "core/json_members.hpp"

#include "report/front/front.hpp"
#include "core/i18n.hpp"

namespace tiravelon::front {

namespace {

using namespace json_members;

// An empty list is written as an empty array, so the key is present either way.
void counts(JsonWriter& w, std::string_view key, std::span<const uint64_t> values) {
  w.key(key);
  w.begin_array();
  for (uint64_t v : values) w.number(v);
  w.end_array();
}

// Writes only the object, as the value of a key the caller has already written. Fields appear in
// the order of these calls, so moving a line changes the document.
void write_cost(JsonWriter& w, const cost::Cost& c) {
  w.begin_object();
  text(w, "rule", c.rule);
  flag(w, "history", c.history);
  count(w, "hot_total", c.hot_total);
  objects(w, "features", c.features, [&](const cost::Feature& f) {
    text(w, "group", f.group);
    optional_text(w, "label", f.label);
    optional_text(w, "label_at", f.label_at);
    count(w, "screens", f.screens);
    count(w, "own_files", f.own_files);
    count(w, "own_lines", f.own_lines);
    count(w, "hard_files", f.hard_files);
    count(w, "hard_lines", f.hard_lines);
    count(w, "commits", f.commits);
    count(w, "hot_lines", f.hot_lines);
    count(w, "writes", f.writes);
  });
  objects(w, "actions", c.actions, [&](const cost::Action& a) {
    text(w, "kind", a.kind);
    texts(w, "files", a.files);
    count(w, "lines", a.lines);
    count(w, "pct", a.pct);
    count(w, "together", a.together);
    flag(w, "connected", a.connected);
    optional_text(w, "last_change", a.last_change);
    optional_text(w, "group", a.group);
    counts(w, "screens", a.screens);
  });
  objects(w, "files", c.files, [&](const cost::FileCost& f) {
    text(w, "path", f.path);
    count(w, "lines", f.lines);
    count(w, "complexity", f.complexity);
    count(w, "commits", f.commits);
    count(w, "importers", f.importers);
    counts(w, "screens", f.screens);
  });
  w.end_object();
}

// The separator goes before each item but the first: "a.ts" and "b.ts" with " + " give "a.ts +
// b.ts", and an empty list gives an empty text.
std::string joined(std::span<const std::string> items, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += sep;
    out += items[i];
  }
  return out;
}

}  // namespace

// Builds the text in `out` through the writer, in the order of the calls below. `sites` lists and
// `unattributed` hold positions in the "sites" array, so that array must be written in the order
// of `v.sites`, without skipping or sorting.
std::string to_json(const FrontView& v, JsonLayout layout) {
  std::string out;
  JsonWriter w(out, layout);
  w.begin_object();
  text(w, "unit", v.unit);
  text(w, "name", v.name);
  text(w, "repo", v.repo);
  texts(w, "kinds", v.kinds);
  objects(w, "screens", v.screens, [&](const Screen& s) {
    count(w, "id", s.id);
    text(w, "path", s.path);
    text(w, "name", s.name);
    text(w, "group", s.group);
    text(w, "file", s.file);
    count(w, "line", s.line);
    text(w, "rule", s.rule);
    texts(w, "roots", s.roots);
    count(w, "reach", s.reach);
    counts(w, "sites", s.sites);
  });
  objects(w, "groups", v.groups, [&](const Group& g) {
    text(w, "key", g.key);
    counts(w, "screens", g.screens);
  });
  objects(w, "sites", v.sites, [&](const SiteOut& s) {
    text(w, "file", s.file);
    count(w, "line", s.line);
    text(w, "method", s.method);
    optional_text(w, "address", s.address);
    optional_text(w, "owner", s.owner);
    text(w, "via", s.via);
    text(w, "rule", s.rule);
    counts(w, "screens", s.screens);
    flag(w, "shared", s.shared);
    flag(w, "common", s.common);
  });
  objects(w, "addresses", v.addresses, [&](const Address& a) {
    text(w, "address", a.address);
    counts(w, "sites", a.sites);
    counts(w, "reads", a.reads);
    counts(w, "writes", a.writes);
  });
  counts(w, "unattributed", v.unattributed);
  count(w, "files_read", v.files_read);
  // write_cost writes no key of its own, so this one has to come first.
  w.key("cost");
  write_cost(w, v.cost);
  w.end_object();
  return out;
}

Result<std::string> front_json(const Graph& graph, const RepoDirs& dirs, std::string_view unit, JsonLayout layout) {
  auto view = front_view(graph, dirs, unit);
  // An unknown unit or a missing repository folder passes through as the view's own error, and no
  // JSON is produced.
  if (!view) return std::unexpected(std::move(view.error()));
  return to_json(*view, layout);
}

// The title counts every call, while the screen lines leave out the common ones, so the figures of
// the screens need not add up to the title's.
std::string summary_markdown(const FrontView& v) {
  size_t common = 0;
  // Each true flag adds 1. Common calls and calls without a screen never overlap, since a common
  // call has at least four screens: of 10 calls with 3 common and 2 without a screen, 5 remain.
  for (const SiteOut& s : v.sites) common += s.common;
  std::string out =
      fmt::format("# {} : {}, {} ({}, {} sans écran)\n\n", v.name, labelled_fr(v.screens.size(), "écran", "écrans"),
                  labelled_fr(v.sites.size(), "appel au serveur", "appels au serveur"),
                  labelled_fr(common, "commun à presque tous les écrans", "communs à presque tous les écrans"),
                  v.unattributed.size());
  for (const Group& g : v.groups) {
    out += fmt::format("## {}\n", g.key);
    for (uint64_t id : g.screens) {
      // The group's ids are used directly as positions in `v.screens`, with no bounds check, so a
      // screen's id must be its index; the same holds for `s.sites` and `v.sites` below.
      const Screen& s = v.screens[id];
      size_t calls = 0, writes = 0;
      for (uint64_t site : s.sites) {
        const SiteOut& o = v.sites[site];
        // Left out before either counter moves, so writes never exceed calls: a screen with 6
        // sites, 2 of them common and one of the others a POST, shows 4 calls and 1 write.
        if (o.common) continue;
        ++calls;
        writes += is_write(o.method);
      }
      out += fmt::format("- {} `{}` ({}:{}) : {} dont {}, {}\n", s.name, s.path, s.file, s.line,
                         labelled_fr(calls, "appel", "appels"), labelled_fr(writes, "écriture", "écritures"),
                         labelled_fr(s.reach, "fichier atteint", "fichiers atteints"));
    }
  }
  // Without file costs the summary ends after the screens, and any features or actions are not
  // printed.
  if (v.cost.files.empty()) return out;
  out += fmt::format("\n## Coût et risques ({})\n", v.cost.rule);
  size_t shown = 0;
  for (const cost::Feature& f : v.cost.features) {
    // The cap counts printed features only. One without lines of its own is skipped and takes no
    // place, so with the second of seven empty, the first and the third to sixth are shown.
    if (shown == 5) break;
    if (f.own_lines == 0) continue;
    ++shown;
    // A feature without a label is shown under its group key.
    out += fmt::format("- {} : {}, {} dont {}, {} en 12 mois\n", f.label.value_or(f.group),
                       labelled_fr(f.screens, "écran", "écrans"),
                       labelled_fr(f.own_lines, "ligne propre", "lignes propres"),
                       labelled_fr(f.hard_lines, "très complexe", "très complexes"),
                       labelled_fr(f.commits, "commit", "commits"));
  }
  for (const cost::Action& a : v.cost.actions) {
    // Actions have no cap, unlike features. Any kind other than "delete" is worded as a merge, so
    // a new kind needs its own case here.
    out += fmt::format("- {} {} ({})\n", a.kind == "delete" ? "supprimer" : "fusionner", joined(a.files, " + "),
                       labelled_fr(a.lines, "ligne", "lignes"));
  }
  return out;
}

}  // namespace tiravelon::front
