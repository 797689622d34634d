/*
 * Writes an Insights as JSON and builds the single facts it is made of. Both public functions go
 * through json_of, which runs the same walk with another layout, so the pretty and compact texts
 * hold the same members in the same order. The walk opens and closes objects and arrays by hand,
 * so each begin needs its matching end on every path. Stored words are written as they are,
 * without the translation step the Markdown applies to some of them.
 */
#include "report/insight/insights.hpp"
#include "core/json_members.hpp"
#include "core/map_file.hpp"

namespace tiravelon::insight {

namespace {

using namespace json_members;

void write_fact(JsonWriter& w, const Fact& f) {
  w.begin_object();
  text(w, "text", f.text);
  // The member is left out when there is no evidence, so a reader must take its absence as an
  // empty list.
  if (!f.evidence.empty()) write_evidence_list_member(w, f.evidence);
  w.end_object();
}

// Writes the key even for no fact, which gives an empty array: fact lists are always present,
// unlike evidence lists.
void write_facts(JsonWriter& w, std::string_view key, std::span<const Fact> facts) {
  w.key(key);
  w.begin_array();
  for (const Fact& f : facts) write_fact(w, f);
  w.end_array();
}

void write_unlinked(JsonWriter& w, std::string_view key, std::span<const Unlinked> items) {
  w.key(key);
  w.begin_array();
  for (const Unlinked& u : items) {
    w.begin_object();
    text(w, "request", u.request);
    text(w, "reason", u.reason);
    // An unlinked call has exactly one place, so this member is a single object and is always
    // written, where a fact has an optional list.
    w.key("evidence");
    write_evidence(w, u.evidence);
    w.end_object();
  }
  w.end_array();
}

void write_insights(JsonWriter& w, const Insights& g) {
  w.begin_object();
  text(w, "target", g.target);
  count(w, "repos", g.repos);
  count(w, "units", g.units);
  count(w, "interfaces", g.interfaces);
  count(w, "databases", g.databases);

  w.key("start_here");
  w.begin_array();
  for (const Step& s : g.start_here) {
    w.begin_object();
    text(w, "unit", s.unit);
    text(w, "name", s.name);
    text(w, "title", s.title);
    text(w, "why", s.why);
    if (!s.evidence.empty()) write_evidence_list_member(w, s.evidence);
    write_facts(w, "read_first", s.read_first);
    w.end_object();
  }
  w.end_array();

  w.key("coverage");
  w.begin_array();
  for (const RepoCoverage& c : g.coverage) {
    w.begin_object();
    text(w, "repo", c.repo);
    count(w, "detected", c.detected);
    count(w, "linked", c.linked);
    count(w, "own", c.own);
    write_unlinked(w, "unlinked", c.unlinked);
    write_unlinked(w, "uncovered", c.uncovered);
    w.end_object();
  }
  w.end_array();

  w.key("risks");
  w.begin_array();
  for (const Risk& r : g.risks) {
    w.begin_object();
    text(w, "kind", r.kind);
    // The raw word is kept here, while the Markdown passes it through tr, so readers of the JSON
    // can compare it whatever the display language.
    text(w, "severity", r.severity);
    count(w, "reach", r.reach);
    text(w, "severity_basis", r.severity_basis);
    text(w, "title", r.title);
    texts(w, "subjects", r.subjects);
    write_facts(w, "facts", r.facts);
    text(w, "reading", r.reading);
    // An unset source leaves the member out instead of writing null; the framework of a card
    // follows the same rule.
    if (r.source) text(w, "source", *r.source);
    w.end_object();
  }
  w.end_array();

  w.key("flows");
  w.begin_array();
  for (const Flow& f : g.flows) {
    w.begin_object();
    text(w, "caller", f.caller);
    text(w, "server", f.server);
    write_facts(w, "calls", f.calls);
    write_facts(w, "then", f.then);
    w.end_object();
  }
  w.end_array();

  w.key("cards");
  w.begin_array();
  for (const Card& c : g.cards) {
    w.begin_object();
    text(w, "unit", c.unit);
    text(w, "name", c.name);
    text(w, "repo", c.repo);
    text(w, "role", c.role);
    text(w, "kind", c.kind);
    texts(w, "role_basis", c.role_basis);
    if (c.framework) text(w, "framework", *c.framework);
    count(w, "files", c.files);
    text(w, "language", c.language);
    count(w, "lines", c.lines);
    write_facts(w, "inputs", c.inputs);
    write_facts(w, "outputs", c.outputs);
    write_facts(w, "data", c.data);
    write_facts(w, "used_by", c.used_by);
    write_facts(w, "depends_on", c.depends_on);
    count(w, "packages", c.packages);
    if (!c.packages_evidence.empty()) {
      // The helper used for the other evidence lists takes no key, so this list, which has its own
      // name, is written out by hand. It is likewise left out when empty.
      w.key("packages_evidence");
      w.begin_array();
      for (const Evidence& e : c.packages_evidence) write_evidence(w, e);
      w.end_array();
    }
    count(w, "dead_files", c.dead_files);
    w.key("tested");
    w.boolean(c.tested);
    w.end_object();
  }
  w.end_array();
  w.end_object();
}

std::string json_of(const Insights& g, JsonLayout layout) {
  std::string out;
  // The writer fills the string it is given, so the string is declared first and outlives it.
  JsonWriter w(out, layout);
  write_insights(w, g);
  return out;
}

}  // namespace

Fact fact(std::string text, std::span<const Evidence> evidence) {
  Fact f{std::move(text), {}};
  // Keeps at most one place, the one Ix::cited picks, and none when it returns null. The entry is
  // copied, so the fact does not depend on the span it was built from.
  if (const Evidence* at = Ix::cited(evidence)) f.evidence.push_back(*at);
  return f;
}

Result<std::string> to_pretty_json(const Insights& guide) { return json_of(guide, JsonLayout::pretty); }

Result<std::string> to_compact_json(const Insights& guide) { return json_of(guide, JsonLayout::compact); }

}  // namespace tiravelon::insight
