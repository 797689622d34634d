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
