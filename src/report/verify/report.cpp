/*
 * Writes a verification report as pretty JSON, the counters and pass rate first and then one
 * object per verdict, all through one JsonWriter over the string that is returned.
 */
#include "report/verify/verify.hpp"
#include "core/map_file.hpp"

namespace tiravelon::verify {

std::string to_json(const Report& report) {
  std::string out;
  JsonWriter w(out, JsonLayout::pretty);
  auto count = [&](std::string_view key, uint64_t n) {
    w.key(key);
    w.number(n);
  };
  w.begin_object();
  w.key("schema");
  w.string(REPORT_SCHEMA);
  count("claims", report.claims);
  count("accepted", report.accepted);
  count("rejected", report.rejected);
  count("stale", report.stale);
  count("questions", report.questions);
  w.key("pass_rate");
  w.number(report.pass_rate);
  w.key("displayable");
  w.boolean(report.displayable);
  w.key("verdicts");
  w.begin_array();
  for (const Verdict& v : report.verdicts) {
    w.begin_object();
    w.key("id");
    w.string(v.id);
    w.key("status");
    w.string(v.status);
    // An empty list or map leaves its key out altogether, so a consumer must take a missing
    // "reasons" or "hashes" as none; "id" and "status" are written for every verdict.
    if (!v.reasons.empty()) {
      w.key("reasons");
      w.begin_array();
      for (const std::string& r : v.reasons) w.string(r);
      w.end_array();
    }
    if (!v.hashes.empty()) {
      w.key("hashes");
      w.begin_object();
      for (const auto& [id, hash] : v.hashes) {
        w.key(id);
        w.string(hash);
      }
      w.end_object();
    }
    w.end_object();
  }
  w.end_array();
  w.end_object();
  return out;
}

}  // namespace tiravelon::verify
