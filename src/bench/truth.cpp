// One source's ground truth: its hand annotations, corrected by the oracles that cover part of
// what they state (run-time traces, import oracles, exposed gRPC methods, the dependency oracle).

#include <set>

#include <fmt/format.h>

#include "bench/corpus.hpp"
#include "platform/system.hpp"
#include "core/i18n.hpp"

namespace tiravelon::bench {

namespace {

// Builds the reference links for one corpus source by layering oracles over hand annotations.
// ground_truth runs its steps in a fixed order on a single list, so a later step also sees, and
// may drop, links that an earlier one added. Beside the links it fills a description per link
// type, which names the origin of that type's truth; a type without one had no step describe it.
// Oracle files are optional, but one that is present and cannot be read, or whose required meta
// file fails, makes the whole call fail.
std::array<records::Field, 5> code_line_fields(CodeOracleLine& l) {
  return {{{"type", true, &l.type},
           {"source", false, &l.source},
           {"target", false, &l.target},
           {"unit", false, &l.unit},
           {"package", false, &l.package}}};
}

/// An import oracle from its line file and meta file; nothing when the line file is absent.
Result<std::optional<CodeOracle>> import_oracle(const std::filesystem::path& lines,
                                                const std::filesystem::path& meta) {
  auto read = read_tool_oracle<CodeOracleLine>(lines, meta, "CodeMeta", true, "CodeOracleLine", code_line_fields);
  if (!read) return std::unexpected(std::move(read.error()));
  // Absence is a success with an empty optional, so callers must test the result first and the
  // optional second.
  if (!*read) return std::optional<CodeOracle>{};
  return std::optional<CodeOracle>(CodeOracle{std::move((*read)->lines), std::move((*read)->tools)});
}

/// The distinct link types of `links`.
std::set<std::string> types_of(const std::vector<TruthLink>& links) {
  std::set<std::string> out;
  for (const TruthLink& l : links) out.insert(l.type);
  return out;
}

struct RuntimeMeta {
  // The instrumented units; both ends of an annotated link must be among them for traces to
  // replace it.
  std::vector<std::string> covered;
};

struct OracleMeta {
  // Units whose annotations are kept even for link types the dependency oracle states.
  std::vector<std::string> uncovered;
  std::vector<std::string> tools;
};

}  // namespace

Result<std::vector<TruthLink>> load_annotations(const std::filesystem::path& path) {
  const std::string shown = platform::to_utf8(path);
  auto text = records::read_text(path);
  if (!text) return std::unexpected(std::move(text.error()).context("annotations introuvables : " + shown));
  std::vector<TruthLink> links;
  auto ok = records::for_each_record_line(*text, [&](std::string_view line, size_t number) -> Result<void> {
    auto link = records::decode_as<TruthLink>(line, "Annotation", link_fields);
    // The path and record number are added here because the decoder is given only the text of the
    // line.
    if (!link) return std::unexpected(std::move(link.error()).context(fmt::format("{}:{}", shown, number)));
    links.push_back(std::move(*link));
    return {};
  });
  if (!ok) return std::unexpected(std::move(ok.error()));
  return links;
}

// Reads the TS/JS oracle, whose files carry "code" where the other languages carry their own code.
Result<std::optional<CodeOracle>> code_oracle(const std::filesystem::path& corpus, std::string_view name) {
  return import_oracle(oracle_file(corpus, name, ".code.jsonl"), oracle_file(corpus, name, ".code.meta.json"));
}

// `lang` becomes part of the file name: "py" selects the files ending in ".py.jsonl" and
// ".py.meta.json".
Result<std::optional<CodeOracle>> lang_oracle(const std::filesystem::path& corpus, std::string_view name,
                                              std::string_view lang) {
  return import_oracle(oracle_file(corpus, name, fmt::format(".{}.jsonl", lang)),
                       oracle_file(corpus, name, fmt::format(".{}.meta.json", lang)));
}

Result<GroundTruth> ground_truth(const std::filesystem::path& corpus, std::string_view name) {
  GroundTruth truth;
  // Both names refer into `truth`, so each change below is already made on the value returned at
  // the end.
  std::vector<TruthLink>& links = truth.links;
  auto& descriptions = truth.descriptions;

  // 1. Hand annotations.
  auto annotated = load_annotations(corpus / "annotations" / (std::string(name) + ".jsonl"));
  if (!annotated) return std::unexpected(std::move(annotated.error()));
  links = std::move(*annotated);

  // 2. Run-time traces replace the annotations between instrumented units, for the link types
  // they recorded.
  if (const auto lines = oracle_file(corpus, name, ".runtime.jsonl"); records::present(lines)) {
    // The meta file is read only once the trace file is known to exist; without its list of
    // covered units there would be no telling which annotations the traces can overrule.
    auto meta = records::read_document<RuntimeMeta>(
        oracle_file(corpus, name, ".runtime.meta.json"), "RuntimeMeta",
        [](RuntimeMeta& m) { return std::array<records::Field, 1>{{{"covered", true, &m.covered}}}; });
    if (!meta) return std::unexpected(std::move(meta.error()));
    const std::set<std::string> covered(meta->covered.begin(), meta->covered.end());
    auto runtime = records::read_records<TruthLink>(lines, "OracleLink", link_fields);
    if (!runtime) return std::unexpected(std::move(runtime.error()));
    const std::set<std::string> types = types_of(*runtime);
    std::erase_if(links, [&](const TruthLink& l) {
      // All three conditions are needed. With traces of type "calls" and units a and b covered, an
      // annotated call from a to b is dropped, while a call from a to an uncovered c stays, as
      // does an a to b link of a type the traces lack. An empty trace file drops nothing.
      return types.contains(l.type) && covered.contains(l.source) && covered.contains(l.target);
    });
    links.insert(links.end(), runtime->begin(), runtime->end());
    for (const std::string& type : types) {
      descriptions[type] = fmt::format("oracle d'exécution (OpenTelemetry, {}) + annotations hors couverture",
                                       labelled_fr(covered.size(), "unité instrumentée", "unités instrumentées"));
    }
  }

  // 3. Import oracles replace every annotated import.
  struct Language {
    std::string_view code;  ///< empty for the TS/JS oracle
    std::string_view label;
  };
  // This order fixes both the order of the imported links and that of the tools in the
  // description.
  constexpr Language LANGUAGES[] = {
      {"", "fichiers TS/JS"}, {"py", "fichiers Python"}, {"java", "fichiers Java"}, {"go", "fichiers Go"}};
  std::vector<std::pair<CodeOracle, std::string_view>> imports;
  for (const Language& l : LANGUAGES) {
    // The empty code would make a wrong file name in lang_oracle, so it is routed to code_oracle.
    auto oracle = l.code.empty() ? code_oracle(corpus, name) : lang_oracle(corpus, name, l.code);
    if (!oracle) return std::unexpected(std::move(oracle.error()));
    if (*oracle) imports.emplace_back(std::move(**oracle), l.label);
  }
  if (!imports.empty()) {
    // One oracle of any language is enough to drop all import links gathered so far: with only a
    // Python oracle, annotated Java imports go too.
    std::erase_if(links, [](const TruthLink& l) { return l.type == "imports"; });
    std::vector<std::string> pieces;
    for (const auto& [oracle, label] : imports) {
      for (const CodeOracleLine& line : oracle.lines) {
        // Import oracles also hold lines of other types, such as the "imported_package" lines that
        // verdicts reads; they are not links of this truth.
        if (line.type == "imports") links.push_back({line.type, line.source, line.target});
      }
      // With two oracles the final text reads "oracle (x, fichiers TS/JS ; y, fichiers Python)",
      // where x and y stand for the tool lists.
      pieces.push_back(fmt::format("{}, {}", joined(oracle.tools, ", "), label));
    }
    descriptions["imports"] = fmt::format("oracle ({})", joined(pieces, " ; "));
  }

  // 4. Exposed gRPC methods seen at run time.
  if (const auto exposes = oracle_file(corpus, name, ".exposes.jsonl"); records::present(exposes)) {
    auto read = records::read_records<TruthLink>(exposes, "Annotation", link_fields);
    if (!read) return std::unexpected(std::move(read.error()));
    // These links are added without removing any: annotated "exposes" links stay beside them.
    links.insert(links.end(), read->begin(), read->end());
    descriptions["exposes"] = "oracle d'exécution (OpenTelemetry, méthodes gRPC servies)";
  }

  // 5. The dependency oracle replaces the annotations of its link types, except for the units
  // it does not cover.
  if (const auto deps = oracle_file(corpus, name, ".jsonl"); records::present(deps)) {
    // Only a meta file that cannot be read says which source it belongs to.
    auto meta_text = records::read_text(oracle_file(corpus, name, ".meta.json"));
    if (!meta_text) {
      return std::unexpected(std::move(meta_text.error()).context(fmt::format("métadonnées de l'oracle {}", name)));
    }
    auto meta = records::decode_as<OracleMeta>(*meta_text, "OracleMeta", [](OracleMeta& m) {
      return std::array<records::Field, 2>{{{"uncovered", false, &m.uncovered}, {"tools", false, &m.tools}}};
    });
    if (!meta) return std::unexpected(std::move(meta.error()));
    const std::set<std::string> uncovered(meta->uncovered.begin(), meta->uncovered.end());
    auto read = records::read_records<TruthLink>(deps, "OracleLink", link_fields);
    if (!read) return std::unexpected(std::move(read.error()));
    // Must be taken before the next line moves the records away; the set holds its own copies of
    // the type names.
    const std::set<std::string> types = types_of(*read);
    std::vector<TruthLink> merged = std::move(*read);
    for (TruthLink& l : links) {
      // Only the source end decides here, unlike with the traces. If the oracle states
      // "depends_on" and lists a as uncovered, links from a are kept and those from other units
      // are dropped, whatever their target. Links of types the oracle does not state are all kept.
      if (!types.contains(l.type) || uncovered.contains(l.source)) merged.push_back(std::move(l));
    }
    // Oracle links now come first, followed by the surviving ones in their former order.
    links = std::move(merged);
    std::string text = fmt::format("oracle ({})", joined(meta->tools, ", "));
    // The count is of distinct uncovered units named in the meta file, whether or not they have
    // annotations.
    if (!uncovered.empty()) text += fmt::format(" + annotations pour {} unité(s)", uncovered.size());
    descriptions["depends_on"] = std::move(text);
  }
  return truth;
}

}  // namespace tiravelon::bench
