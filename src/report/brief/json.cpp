/*
 * Turns a finished Brief into one JSON object, appended by a single JsonWriter to the string that
 * is returned. The top-level members go out in a fixed order, from the schema to the excerpts, and
 * the loops walk the lists as the Brief holds them, with no sorting or filtering, so any ranking
 * must be done beforehand. The writer works as a stream: a key comes right before its value, and
 * each begin call needs its matching end call.
 */
#include "report/brief/brief.hpp"
#include "core/json_members.hpp"

namespace tiravelon::brief {

namespace {

using namespace json_members;

/// The member "evidence", left out when there is none.
void evidence(JsonWriter& w, const std::optional<Evidence>& e) {
  // The test comes before the key, since a key without a value would break the enclosing object.
  if (!e) return;
  w.key("evidence");
  write_evidence(w, *e);
}

}  // namespace

std::string to_json(const Brief& b, JsonLayout layout) {
  std::string out;
  JsonWriter w(out, layout);
  w.begin_object();
  text(w, "schema", BRIEF_SCHEMA);
  text(w, "target", b.target);
  count(w, "repos", b.repos);
  count(w, "units", b.units);
  w.key("vital");
  // An empty list still gives an empty array, unlike missing evidence, whose member is left out.
  w.begin_array();
  for (const Vital& v : b.vital) {
    w.begin_object();
    text(w, "id", v.id);
    text(w, "name", v.name);
    count(w, "direct", v.direct);
    count(w, "reach", v.reach);
    count(w, "journeys", v.journeys);
    text(w, "why", v.why);
    evidence(w, v.evidence);
    w.end_object();
  }
  w.end_array();
  w.key("journeys");
  w.begin_array();
  for (const Journey& j : b.journeys) {
    w.begin_object();
    text(w, "id", j.id);
    text(w, "start", j.start);
    text(w, "trigger", j.trigger);
    texts(w, "units", j.units);
    w.key("steps");
    w.begin_array();
    for (const explore::Hop& h : j.steps) explore::write_hop(w, h);
    w.end_array();
    w.end_object();
  }
  w.end_array();
  w.key("domains");
  w.begin_array();
  for (const Domain& d : b.domains) {
    w.begin_object();
    text(w, "id", d.id);
    text(w, "label", d.label);
    texts(w, "units", d.units);
    texts(w, "endpoints", d.endpoints);
    texts(w, "resources", d.resources);
    texts(w, "topics", d.topics);
    texts(w, "basis", d.basis);
    w.end_object();
  }
  w.end_array();
  texts(w, "frontends", b.frontends);
  w.key("facts");
  w.begin_object();
  // Facts are members named by their id, not array items, so the id is not repeated inside.
  for (const auto& [id, f] : b.facts) {
    w.key(id);
    w.begin_object();
    text(w, "kind", f.kind);
    text(w, "name", f.name);
    evidence(w, f.evidence);
    w.end_object();
  }
  w.end_object();
  w.key("excerpts");
  w.begin_array();
  for (const Excerpt& e : b.excerpts) {
    w.begin_object();
    text(w, "repo", e.repo);
    text(w, "path", e.path);
    text(w, "why", e.why);
    w.end_object();
  }
  w.end_array();
  w.end_object();
  return out;
}

}  // namespace tiravelon::brief
