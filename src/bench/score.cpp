// The score record, the measurement rule every scorer shares, the generic comparison of a
// map's links with the truth, and the baseline file that keeps accepted scores.

#include <algorithm>
#include <cmath>
#include <tuple>

#include "bench/bench.hpp"
#include "bench/records.hpp"
#include "core/map_file.hpp"

namespace tiravelon::bench {

namespace {

/// Two-sided 95 % normal quantile, and its square held on its own (the double nearest z * z).
constexpr double Z = 1.959963984540054;
constexpr double Z2 = 3.8414588206941254;

using Triple = std::tuple<std::string_view, std::string_view, std::string_view>;

}  // namespace

// Wilson score interval for k successes out of n. It needs k <= n, as a larger k can make the
// value under the root negative. For k = 5 and n = 10 it gives about 0.237 to 0.763; with n = 0
// nothing is known, so it is the full range.
std::pair<double, double> wilson_interval(uint64_t k, uint64_t n) {
  if (n == 0) return {0.0, 1.0};
  const double nd = static_cast<double>(n);
  const double p = static_cast<double>(k) / nd;
  // Evaluated in this order, so the bounds are the same to the last bit on every machine.
  const double centre = p + Z2 / (nd * 2.0);
  const double denominator = 1.0 + Z2 / nd;
  const double half = Z * std::sqrt(Z2 / ((nd * 4.0) * nd) + (1.0 - p) * p / nd);
  // At k = 0 the low bound is exactly 0 on paper, and at k = n the high bound is exactly 1; the
  // clamps keep rounding from pushing them outside.
  const double low = std::max((centre - half) / denominator, 0.0);
  const double high = std::min((half + centre) / denominator, 1.0);
  return {low, high};
}

// With 10 annotated, 8 true and 2 false positives, precision and recall are both 0.8. Precision
// stays unset when nothing was judged, while recall falls back to 0.0 with the interval 0 to 1, so
// readers must look at annotated first. verdict and abstained keep their defaults.
Score measured_score(uint64_t annotated, uint64_t predicted, uint64_t true_positives, uint64_t false_positives,
                     bool closed, std::string truth) {
  Score s;
  s.annotated = annotated;
  s.predicted = predicted;
  s.true_positives = true_positives;
  s.false_positives = false_positives;
  if (true_positives + false_positives > 0) {
    s.precision = static_cast<double>(true_positives) / static_cast<double>(true_positives + false_positives);
  }
  s.recall = annotated > 0 ? static_cast<double>(true_positives) / static_cast<double>(annotated) : 0.0;
  s.recall_interval = wilson_interval(true_positives, annotated);
  s.closed = closed;
  s.truth = std::move(truth);
  return s;
}

// Compares links as sets of (type, source, target). Suppose a closed type has the truth a→b and
// the graph holds a→b, a→c and d→e. Then tp is 1, and fp is 1 for a→c; d→e is not judged, since d
// has no annotation. Precision is 0.5, recall 1.0 and predicted 3.
Rows score(const Graph& graph, std::span<const TruthLink> truth, std::span<const std::string> closed) {
  std::vector<Triple> expected;
  expected.reserve(truth.size());
  // The triples are views into truth and graph, so neither may change while they are in use.
  for (const TruthLink& t : truth) expected.emplace_back(t.type, t.source, t.target);
  std::ranges::sort(expected);
  expected.erase(std::ranges::unique(expected).begin(), expected.end());

  std::vector<Triple> predicted;
  predicted.reserve(graph.edges.size());
  for (const Edge& e : graph.edges) predicted.emplace_back(name_of(e.type), e.source, e.target);
  std::ranges::sort(predicted);
  // Links that share type and both ends count once, even if different rules found them. unique
  // needs the sort before it, and so do the binary searches below.
  predicted.erase(std::ranges::unique(predicted).begin(), predicted.end());

  // Taken from both lists, so a type that was only predicted, or only annotated, still gets a row.
  std::set<std::string_view> types;
  for (const Triple& t : expected) types.insert(std::get<0>(t));
  for (const Triple& t : predicted) types.insert(std::get<0>(t));

  // Both lists are sorted by type first, so each type's items are one run of each.
  auto run_of = [](const std::vector<Triple>& list, std::string_view type) {
    auto lo = std::ranges::lower_bound(list, type, {}, [](const Triple& t) { return std::get<0>(t); });
    auto hi = std::ranges::upper_bound(list, type, {}, [](const Triple& t) { return std::get<0>(t); });
    return std::span<const Triple>(lo, hi);
  };

  Rows rows;
  for (std::string_view type : types) {
    const bool is_closed = std::ranges::find(closed, type) != closed.end();
    const auto truths = run_of(expected, type);
    const auto predictions = run_of(predicted, type);
    std::set<std::string_view> annotated_sources;
    for (const Triple& t : truths) annotated_sources.insert(std::get<1>(t));
    uint64_t tp = 0;
    // Searching the whole predicted list is enough, because the type is part of the triple.
    for (const Triple& t : truths) tp += std::ranges::binary_search(predicted, t) ? 1 : 0;
    uint64_t fp = 0;
    // An open type's annotations are not taken as complete, so an unmatched link proves nothing
    // and fp stays 0.
    if (is_closed) {
      for (const Triple& p : predictions) {
        if (annotated_sources.contains(std::get<1>(p)) && !std::ranges::binary_search(expected, p)) ++fp;
      }
    }
    rows.emplace(std::string(type), measured_score(truths.size(), predictions.size(), tp, fp, is_closed, "annotations"));
  }
  return rows;
}

// ---------------------------------------------------------------------------------------------
// Baseline file

std::string write_baseline(const Results& results) {
  std::string out;
  JsonWriter w(out, JsonLayout::pretty);
  w.begin_object();
  for (const auto& [source, rows] : results) {
    w.key(source);
    w.begin_object();
    for (const auto& [label, s] : rows) {
      w.key(label);
      w.begin_object();
      w.key("annotated");
      w.number(s.annotated);
      w.key("predicted");
      w.number(s.predicted);
      w.key("true_positives");
      w.number(s.true_positives);
      w.key("false_positives");
      w.number(s.false_positives);
      w.key("precision");
      // Null stands for an unset precision and is read back as such through the optional slot.
      if (s.precision) {
        w.number(*s.precision);
      } else {
        w.null();
      }
      w.key("recall");
      w.number(s.recall);
      w.key("recall_interval");
      w.begin_array();
      w.number(s.recall_interval.first);
      w.number(s.recall_interval.second);
      w.end_array();
      w.key("closed");
      w.boolean(s.closed);
      w.key("truth");
      w.string(s.truth);
      // verdict and abstained are written only when they differ from the values that read_baseline
      // assumes for an absent key.
      if (s.verdict) {
        w.key("verdict");
        w.boolean(true);
      }
      if (s.abstained != 0) {
        w.key("abstained");
        w.number(s.abstained);
      }
      w.end_object();
    }
    w.end_object();
  }
  w.end_object();
  out.push_back('\n');
  return out;
}

// Accepts an object of sources, each an object of labelled rows. The first wrong value ends the
// reading, and the error gives its place in text.
Result<Results> read_baseline(std::string_view text) {
  auto json = records::Json::parse(text);
  if (!json) return std::unexpected(std::move(json.error()));
  using records::Value;
  const Value& root = json->root();
  if (root.kind != Value::Kind::object) return std::unexpected(json->invalid_type(root, "a map"));
  Results results;
  for (const auto& [source, rows] : root.members) {
    if (rows.kind != Value::Kind::object) return std::unexpected(json->invalid_type(rows, "a map"));
    Rows& into = results[source];
    into.clear();  // a source given twice: the later one wins
    for (const auto& [label, row] : rows.members) {
      Score s;
      // The slots point into this turn's s, so the list is built anew for each row. A field marked
      // false may be absent and then keeps the default of Score.
      const records::Field fields[] = {
          {"annotated", true, &s.annotated},
          {"predicted", true, &s.predicted},
          {"true_positives", true, &s.true_positives},
          {"false_positives", true, &s.false_positives},
          {"precision", false, &s.precision},
          {"recall", true, &s.recall},
          {"recall_interval", true, &s.recall_interval},
          {"closed", true, &s.closed},
          {"truth", false, &s.truth},
          {"verdict", false, &s.verdict},
          {"abstained", false, &s.abstained},
      };
      if (auto ok = json->decode(row, "Score", fields); !ok) return std::unexpected(std::move(ok.error()));
      // Reached only once the row has decoded in full; a label given twice keeps the later row.
      into[label] = std::move(s);
    }
  }
  return results;
}

}  // namespace tiravelon::bench
