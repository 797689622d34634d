#pragma once
// The benchmark: scans every checkout of an annotated corpus, compares what the map holds with
// hand annotations and with the output of independent tools (oracles), and scores each kind of
// result as precision, recall and a 95 % Wilson interval of the recall. The results print as a
// Markdown table and are kept as the corpus's baseline, against which later runs are checked.
//
// Corpus folder layout (every path relative to it):
//   sources.toml                     the sources, in processing order
//   .cache/<name>/                   the checkout of each source (prepared by corpus/fetch.sh)
//   annotations/<name>.jsonl         hand annotations, one link per line
//   oracle/<name>.<kind>.jsonl       independent oracles, with their .meta.json files
//   baseline.json                    the accepted results

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.hpp"
#include "core/graph.hpp"

namespace tiravelon::bench {

// ---------------------------------------------------------------------------------------------
// Scores

/// One benchmark row: what the truth expects, what the scanner produced and how far they agree.
struct Score {
  uint64_t annotated = 0;        ///< truth items of the row (the recall denominator)
  uint64_t predicted = 0;        ///< items the scanner produced
  uint64_t true_positives = 0;   ///< truth items also produced; on a verdict row, confirmations
  uint64_t false_positives = 0;  ///< predictions the truth refutes (only where it is complete)
  std::optional<double> precision;  ///< TP / (TP + FP); absent when that sum is 0
  double recall = 0.0;              ///< TP / annotated; 0 when nothing is annotated
  std::pair<double, double> recall_interval{0.0, 1.0};  ///< 95 % Wilson interval of the recall
  bool closed = false;  ///< the truth is complete, so the precision is a measured value
  std::string truth;    ///< where the truth comes from, for the reader of the report
  bool verdict = false;    ///< the row judges the scanner's own findings; recall not measured
  uint64_t abstained = 0;  ///< predictions the oracle neither confirmed nor refuted
  friend bool operator==(const Score&, const Score&) = default;
};

/// The rows of one source by label, in byte order of the labels.
using Rows = std::map<std::string, Score>;
/// The rows of every source by source name.
using Results = std::map<std::string, Rows>;
/// Rows in the order a scorer produced them.
using RowList = std::vector<std::pair<std::string, Score>>;

/// The 95 % Wilson score interval of k successes out of n trials; [0, 1] when n is 0.
std::pair<double, double> wilson_interval(uint64_t k, uint64_t n);

/// A row from its four counts: precision over TP + FP, recall over `annotated`, and the Wilson
/// interval of the recall; not a verdict, nothing abstained.
Score measured_score(uint64_t annotated, uint64_t predicted, uint64_t true_positives, uint64_t false_positives,
                     bool closed, std::string truth);

/// One (type, source, target) link of the ground truth.
struct TruthLink {
  std::string type;
  std::string source;
  std::string target;
  friend auto operator<=>(const TruthLink&, const TruthLink&) = default;
  friend bool operator==(const TruthLink&, const TruthLink&) = default;
};

/// The generic comparison: one row per edge type seen among the edges or in the truth, edges
/// and truth compared as (type, source, target) triples. False positives count only for the
/// types named in `closed`, and only for sources the truth mentions.
Rows score(const Graph& graph, std::span<const TruthLink> truth, std::span<const std::string> closed);

// ---------------------------------------------------------------------------------------------
// Corpus list

/// One source of the corpus.
struct Source {
  std::string name;                  ///< checkout folder, file-name stem and result key
  std::string url;                   ///< informative
  std::string commit;                ///< informative
  std::vector<std::string> closed;   ///< edge types annotated exhaustively
  std::optional<std::string> scope;  ///< free text
  friend bool operator==(const Source&, const Source&) = default;
};

/// The text of `sources.toml` as its sources, in file order; the error is the reader's, with
/// its line and column.
Result<std::vector<Source>> parse_sources(std::string_view text);

// ---------------------------------------------------------------------------------------------
// Ground truth

/// One line of an import oracle.
struct CodeOracleLine {
  std::string type;  ///< "imports" or "imported_package"; others are skipped by consumers
  std::string source;
  std::string target;
  std::string unit;
  std::string package;
  friend bool operator==(const CodeOracleLine&, const CodeOracleLine&) = default;
};

/// An import oracle: its lines in file order and the tools that made it.
struct CodeOracle {
  std::vector<CodeOracleLine> lines;
  std::vector<std::string> tools;
};

/// One source's truth: the truth links, and per row label the text naming where its truth
/// comes from.
struct GroundTruth {
  std::vector<TruthLink> links;
  std::map<std::string, std::string> descriptions;
};

/// The links of an annotation file, in file order. Errors: "annotations introuvables : {path}"
/// over the system's cause; "{path}:{record}" over the reader's message for a bad record.
Result<std::vector<TruthLink>> load_annotations(const std::filesystem::path& path);
/// The TS/JS import oracle of source `name`, or nothing when it is absent.
Result<std::optional<CodeOracle>> code_oracle(const std::filesystem::path& corpus, std::string_view name);
/// The import oracle of language `lang` ("py", "java", "go") of source `name`, or nothing.
Result<std::optional<CodeOracle>> lang_oracle(const std::filesystem::path& corpus, std::string_view name,
                                              std::string_view lang);
/// Annotations merged with the runtime, import, exposes and dependency oracles of `name`.
Result<GroundTruth> ground_truth(const std::filesystem::path& corpus, std::string_view name);

// ---------------------------------------------------------------------------------------------
// Dedicated scorers (each reads its own oracle files; an absent oracle gives no row)

/// "imports (C#)": name-lookup import links against the compiler oracle, with abstentions at
/// the positions of members the compiler left unbound.
Result<std::optional<Score>> csharp_score(const Graph& graph, const std::filesystem::path& corpus,
                                          std::string_view name);
/// One row per client-call rule; only gRPC stubs have an oracle (client spans).
Result<Rows> client_scores(const Graph& graph, const std::filesystem::path& corpus, std::string_view name);
/// "uses (base de données)": connection-string links against the database oracle.
Result<std::optional<Score>> db_score(const Graph& graph, const std::filesystem::path& corpus, std::string_view name);

/// The exposed-route score with the units its oracles cover.
struct RouteScore {
  Score score;
  std::set<std::string> covered;
};
/// "exposes (HTTP)": the routes of covered units against the framework route tables.
Result<std::optional<RouteScore>> http_score(const Graph& graph, const std::filesystem::path& corpus,
                                             std::string_view name);
/// Flow rows per covered language and family, then one unmeasured row per other flow rule.
Result<RowList> flow_scores(const Graph& graph, const std::filesystem::path& corpus, std::string_view name);
/// "infra reliée au code (preuve relue)": each citation of a deployment link re-read from the
/// checkout and confirmed when the cited line names one of the link's `via` texts.
std::optional<std::pair<std::string, Score>> infra_anchor(const Graph& graph, const std::filesystem::path& checkout);
/// "orphelin (verdict)" and "paquet non importé (verdict)", judged by the TS/JS import oracle.
Result<Rows> verdicts(const Graph& graph, const std::filesystem::path& corpus, std::string_view name);
/// Anti-pattern rows against the linter oracles, then unmeasured rows for rules without one.
Result<RowList> smell_scores(const Graph& graph, const std::filesystem::path& corpus, std::string_view name);

// ---------------------------------------------------------------------------------------------
// Driver and report

/// Scans every source of the corpus folder and scores it. Prints and writes nothing.
Result<Results> run(const std::filesystem::path& corpus);

/// The nine-column Markdown report table.
std::string markdown(const Results& results);

/// The rows that dropped by more than one point (or vanished) against `baseline`, as lines.
std::vector<std::string> regressions(const Results& current, const Results& baseline);

/// The whole of a corpus file as UTF-8 text; the error is the system's message, or the refusal
/// of text that is not UTF-8.
Result<std::string> read_corpus_file(const std::filesystem::path& path);

/// The indented JSON text of the baseline file, ending with one line feed.
std::string write_baseline(const Results& results);
/// Reads a baseline text back; the error is the reader's, with its line and column.
Result<Results> read_baseline(std::string_view text);

}  // namespace tiravelon::bench
