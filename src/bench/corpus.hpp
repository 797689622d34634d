#pragma once
// Where a corpus keeps each source's oracle files, and the records several scorers share.

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "bench/bench.hpp"
#include "bench/records.hpp"

namespace tiravelon::bench {

/// The file `{name}{suffix}` of the corpus's "oracle" folder (".db.jsonl" gives N.db.jsonl).
inline std::filesystem::path oracle_file(const std::filesystem::path& corpus, std::string_view name,
                                         std::string_view suffix) {
  return corpus / "oracle" / (std::string(name) + std::string(suffix));
}

/// The fields of an annotation or oracle link line: `type`, `source`, `target`, all required.
inline std::array<records::Field, 3> link_fields(TruthLink& l) {
  return {{{"type", true, &l.type}, {"source", true, &l.source}, {"target", true, &l.target}}};
}

/// A meta document holding only the list of the tools that made an oracle.
struct ToolsMeta {
  std::vector<std::string> tools;
};

/// Reads the meta document at `path`, named `record` in messages, whose `tools` is `required`
/// or defaults to empty.
inline Result<std::vector<std::string>> read_tools(const std::filesystem::path& path, std::string_view record,
                                                   bool required) {
  auto meta = records::read_document<ToolsMeta>(path, record, [required](ToolsMeta& m) {
    return std::array<records::Field, 1>{{{"tools", required, &m.tools}}};
  });
  if (!meta) return std::unexpected(std::move(meta.error()));
  return std::move(meta->tools);
}

/// An oracle whose meta document names the tools that made it.
template <class T>
struct ToolOracle {
  std::vector<std::string> tools;
  std::vector<T> lines;
};

/// Reads the oracle whose line file is `lines`, a record `record` per line, after its meta
/// document `meta` (named `meta_record`, its `tools` required or not); nothing when the line
/// file is absent. A missing meta file is an error, not an absent oracle.
template <class T, class FieldsOf>
Result<std::optional<ToolOracle<T>>> read_tool_oracle(const std::filesystem::path& lines,
                                                      const std::filesystem::path& meta, std::string_view meta_record,
                                                      bool tools_required, std::string_view record, FieldsOf fields_of) {
  if (!records::present(lines)) return std::optional<ToolOracle<T>>{};
  ToolOracle<T> oracle;
  auto tools = read_tools(meta, meta_record, tools_required);
  if (!tools) return std::unexpected(std::move(tools.error()));
  oracle.tools = std::move(*tools);
  auto read = records::read_records<T>(lines, record, fields_of);
  if (!read) return std::unexpected(std::move(read.error()));
  oracle.lines = std::move(*read);
  return std::optional<ToolOracle<T>>(std::move(oracle));
}

/// How an oracle judged a list of predictions.
struct Judged {
  uint64_t true_positives = 0;
  uint64_t abstained = 0;
  uint64_t false_positives = 0;
};

/// Each prediction is true when `confirmed` says so, else abstained when `abstains` does, else
/// false.
template <class Range, class Confirmed, class Abstains>
Judged judge(const Range& predictions, Confirmed confirmed, Abstains abstains) {
  Judged out;
  for (const auto& p : predictions) {
    if (confirmed(p)) {
      ++out.true_positives;
    } else if (abstains(p)) {
      ++out.abstained;
    } else {
      ++out.false_positives;
    }
  }
  return out;
}

/// `items` joined with `separator`.
inline std::string joined(const std::vector<std::string>& items, std::string_view separator) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += separator;
    out += items[i];
  }
  return out;
}

/// The truth text of rules that no independent oracle checks yet.
inline constexpr std::string_view NO_ORACLE = "aucune (pas encore d'oracle indépendant)";

/// A row that only counts what the scanner predicted.
inline Score unmeasured(uint64_t predicted) {
  Score s;
  s.predicted = predicted;
  s.recall_interval = {0.0, 0.0};
  s.truth = std::string(NO_ORACLE);
  return s;
}

/// A row judging `predicted` of the scanner's own findings, `confirmed` of them upheld.
inline Score verdict_row(uint64_t predicted, uint64_t confirmed, std::string truth) {
  Score s = measured_score(0, predicted, confirmed, predicted - confirmed, true, std::move(truth));
  s.recall_interval = {0.0, 0.0};
  s.verdict = true;
  return s;
}

}  // namespace tiravelon::bench
