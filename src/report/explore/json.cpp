/*
 * Turns the results of an exploration (routes, impact, rules, measures, history and comparisons)
 * into JSON text. The overloads of to_json differ by input type, and each fills a local string
 * through a JsonWriter bound to it, so every begin needs its end before that string is returned.
 * Members appear in the order of the calls. Record writers take the caller's writer and add one
 * complete object to it, which lets the same one serve inside an array or after a key.
 */
#include "report/explore/explore.hpp"
#include "core/json_members.hpp"

namespace tiravelon::explore {

namespace {

using namespace json_members;

void write_measure(JsonWriter& w, const Measure& m) {
  w.begin_object();
  text(w, "what", m.what);
  text(w, "truth", m.truth);
  count(w, "true_positives", m.true_positives);
  count(w, "false_positives", m.false_positives);
  count(w, "expected", m.expected);
  texts(w, "sources", m.sources);
  w.end_object();
}

void write_rule(JsonWriter& w, const RuleInfo& r) {
  w.begin_object();
  text(w, "rule", r.rule);
  text(w, "severity", r.severity);
  text(w, "title", r.title);
  text(w, "reading", r.reading);
  // An absent oracle or measure leaves its key out instead of writing a null, so a reader must
  // test for the key.
  if (r.oracle) text(w, "oracle", *r.oracle);
  if (r.measure) {
    // The key has to come right before the object that write_measure opens, since that function
    // names nothing itself.
    w.key("measure");
    write_measure(w, *r.measure);
  }
  w.end_object();
}

/// A JSON array of `items`, each written by `write`.
template <class T>
std::string array(std::span<const T> items, void (*write)(JsonWriter&, const T&), JsonLayout layout) {
  // T is deduced from both the span and the writer function, so the two must agree on the record
  // type. An empty span still gives a valid, empty array.
  std::string out;
  JsonWriter w(out, layout);
  w.begin_array();
  for (const T& item : items) write(w, item);
  w.end_array();
  return out;
}

}  // namespace

// Kept out of the unnamed namespace, so it can be linked from other files. It opens and closes its
// own object, so call it only where the writer expects a value.
void write_hop(JsonWriter& w, const Hop& h) {
  w.begin_object();
  text(w, "from", h.from);
  text(w, "to", h.to);
  text(w, "from_name", h.from_name);
  text(w, "to_name", h.to_name);
  text(w, "kind", h.kind);
  text(w, "step", h.step);
  flag(w, "precise", h.precise);
  text(w, "what", h.what);
  write_evidence_list_member(w, h.evidence);
  w.end_object();
}

std::string to_json(const Paths& paths, JsonLayout layout) {
  std::string out;
  JsonWriter w(out, layout);
  w.begin_object();
  text(w, "mode", paths.mode);
  text(w, "from", paths.from);
  text(w, "from_name", paths.from_name);
  text(w, "to", paths.to);
  text(w, "to_name", paths.to_name);
  flag(w, "code", paths.code);
  // Routes nest as arrays of hops: one route of two hops and one of three give [[a, b], [c, d,
  // e]]. Without any route the key stays, with an empty array.
  w.key("routes");
  w.begin_array();
  for (const Route& route : paths.routes) {
    w.begin_array();
    for (const Hop& h : route) write_hop(w, h);
    w.end_array();
  }
  w.end_array();
  w.end_object();
  return out;
}

std::string to_json(const Impact& impact, JsonLayout layout) {
  std::string out;
  JsonWriter w(out, layout);
  w.begin_object();
  text(w, "target", impact.target);
  text(w, "name", impact.name);
  text(w, "kind", impact.kind);
  // Only a target that has a unit carries this member, whereas each hit below always writes its
  // own.
  if (impact.unit) text(w, "unit", *impact.unit);
  flag(w, "precise", impact.precise);
  w.key("hits");
  w.begin_array();
  for (const ImpactHit& h : impact.hits) {
    w.begin_object();
    text(w, "unit", h.unit);
    text(w, "name", h.name);
    count(w, "depth", h.depth);
    text(w, "what", h.what);
    text(w, "through", h.through);
    flag(w, "test", h.test);
    write_evidence_list_member(w, h.evidence);
    w.end_object();
  }
  w.end_array();
  w.end_object();
  return out;
}

// The array is the whole document here, with no object around it.
std::string to_json(std::span<const RuleInfo> rules, JsonLayout layout) { return array(rules, write_rule, layout); }

std::string to_json(std::span<const Measure> measures, JsonLayout layout) {
  return array(measures, write_measure, layout);
}

std::string to_json(const History& history, JsonLayout layout) {
  std::string out;
  JsonWriter w(out, layout);
  w.begin_object();
  optional_text(w, "head", history.head);
  optional_text(w, "branch", history.branch);
  // The lambda writes bare members and no braces of its own, unlike write_measure, because
  // objects() supplies the enclosing object.
  objects(w, "commits", history.commits, [&](const HistoryCommit& c) {
    text(w, "id", c.id);
    texts(w, "parents", c.parents);
    text(w, "summary", c.summary);
    text(w, "author", c.author);
    w.key("time");
    w.number(c.time);
    w.key("refs");
    w.begin_array();
    // Each label is a two-element array read by position, so swapping the two strings would change
    // its meaning without any error.
    for (const RefLabel& l : c.refs) {
      w.begin_array();
      w.string(l.first);
      w.string(l.second);
      w.end_array();
    }
    w.end_array();
  });
  flag(w, "more", history.more);
  flag(w, "shallow", history.shallow);
  w.end_object();
  return out;
}

std::string to_json(const Diff& diff, JsonLayout layout) {
  std::string out;
  JsonWriter w(out, layout);
  // These lambdas capture the writer and write nothing until objects() runs them. Sharing one
  // between the added and removed lists keeps both in the same shape.
  const auto node = [&](const NodeChange& c) {
    text(w, "id", c.id);
    text(w, "name", c.name);
    text(w, "kind", c.kind);
  };
  const auto link = [&](const LinkChange& c) {
    text(w, "kind", c.kind);
    text(w, "source", c.source);
    text(w, "source_name", c.source_name);
    text(w, "target", c.target);
    text(w, "target_name", c.target_name);
    write_evidence_list_member(w, c.evidence);
  };
  const auto package = [&](const PackageChange& p) {
    text(w, "unit", p.unit);
    text(w, "unit_name", p.unit_name);
    text(w, "package", p.package);
    // Each side is tested on its own, so a change may carry from, to, or both.
    if (p.from) text(w, "from", *p.from);
    if (p.to) text(w, "to", *p.to);
    write_evidence_list_member(w, p.evidence);
  };
  w.begin_object();
  text(w, "base", diff.base);
  text(w, "head", diff.head);
  objects(w, "added", diff.added, node);
  objects(w, "removed", diff.removed, node);
  objects(w, "links_added", diff.links_added, link);
  objects(w, "links_removed", diff.links_removed, link);
  objects(w, "packages", diff.packages, package);
  write_findings_member(w, "findings_added", diff.findings_added);
  write_findings_member(w, "findings_resolved", diff.findings_resolved);
  texts(w, "skipped", diff.skipped);
  w.end_object();
  return out;
}

}  // namespace tiravelon::explore
