// Cross-service flows against a static-analysis oracle of the standard library's concepts: per
// covered language, database queries through a driver and file access are measured, calls of
// third-party HTTP APIs are judged; flow rules of other kinds are only counted.

#include <fmt/format.h>

#include "bench/corpus.hpp"

namespace tiravelon::bench {

namespace {

// A line is either "covered", which uses only `language`, or "site", which uses the other fields
// too. Only `type` is required, so an omitted field keeps its default.
struct FlowLine {
  std::string type;
  std::string language;
  std::string source;
  uint32_t line = 0;
  std::string kind;
  std::string callee;
};

// Ties the kinds found in rule ids to the kinds the oracle writes for the same sort of flow.
// `measured` families get a recall; the others get a verdict on their predictions alone.
// `graph_kinds` must not be empty, since its first entry is read to recognise file access.
struct FlowFamily {
  std::vector<std::string_view> graph_kinds;
  std::vector<std::string_view> oracle_kinds;
  std::string_view label;
  bool measured;
};

const std::vector<FlowFamily>& flow_families() {
  static const std::vector<FlowFamily> FAMILIES = {
      {{"sql", "nosql"},
       {"database.sql", "database.nosql", "database"},
       "requête base de données par pilote (SQL, NoSQL)",
       true},
      {{"file"}, {"file", "file.write"}, "accès fichier", true},
      {{"http"}, {"http"}, "appel d'API tierce (URL écrite)", false},
  };
  return FAMILIES;
}

// `code` must equal both the prefix of the rule ids and the oracle's `language` value; `display`
// appears only in row labels.
struct FlowLanguage {
  std::string_view code;
  std::string_view display;
};

constexpr FlowLanguage FLOW_LANGUAGES[] = {
    {"python", "Python"}, {"js", "TS/JS"}, {"go", "Go"}, {"java", "Java"}, {"csharp", "C#"}};

/// The callees whose file sites the recall of file access expects, per language.
const std::set<std::string_view>& file_callees(std::string_view language) {
  static const std::map<std::string_view, std::set<std::string_view>> CALLEES = {
      {"csharp",
       {"ReadAllText", "ReadAllTextAsync", "ReadAllBytes", "ReadAllBytesAsync", "ReadAllLines", "ReadAllLinesAsync",
        "ReadLines", "WriteAllText", "WriteAllTextAsync", "WriteAllBytes", "WriteAllBytesAsync", "WriteAllLines",
        "WriteAllLinesAsync", "AppendAllText", "AppendAllTextAsync", "AppendAllLines", "Open", "OpenRead",
        "OpenWrite", "OpenText", "Create", "CreateText", "AppendText", "Copy", "Move", "FileStream", "StreamReader",
        "StreamWriter"}},
      {"go", {"Open", "OpenFile", "Create", "ReadFile", "WriteFile"}},
      {"java",
       {"FileInputStream", "FileOutputStream", "FileReader", "FileWriter", "RandomAccessFile", "readAllBytes",
        "readString", "readAllLines", "write", "writeString", "newBufferedReader", "newBufferedWriter",
        "newInputStream", "newOutputStream", "lines", "copy", "move", "PrintWriter"}},
      {"js",
       {"readFile", "readFileSync", "writeFile", "writeFileSync", "appendFile", "appendFileSync", "createReadStream",
        "createWriteStream", "copyFile", "copyFileSync", "outputFile", "outputFileSync", "readJson", "readJsonSync",
        "writeJson", "writeJsonSync", "readJSON", "writeJSON", "outputJson"}},
      {"python",
       {"open", "read_text", "read_bytes", "write_text", "write_bytes", "copy", "copyfile", "copy2", "copytree",
        "move"}},
  };
  // Static because the function returns a reference: a language without a list gets this lasting
  // empty set, and then no file site of it is expected.
  static const std::set<std::string_view> NONE;
  auto it = CALLEES.find(language);
  return it == CALLEES.end() ? NONE : it->second;
}

/// The flow kind a rule id names: "python.sql@1" gives "sql".
std::string_view kind_of(std::string_view rule) {
  // A rule without a dot yields an empty kind, and a further dotted part is cut off: "a.b.c@1"
  // gives "b". The result is a view into `rule`.
  const size_t dot = rule.find('.');
  if (dot == std::string_view::npos) return {};
  std::string_view kind = rule.substr(dot + 1);
  kind = kind.substr(0, kind.find('.'));
  return kind.substr(0, kind.find('@'));
}

using Site = std::pair<std::string_view, uint32_t>;

}  // namespace

// Collects predicted sites per rule, scores each covered language by family against the oracle,
// then appends plain counts for the remaining rules. A site is a (source, line) pair, so several
// calls on one line count once.
Result<RowList> flow_scores(const Graph& graph, const std::filesystem::path& corpus, std::string_view name) {
  const auto path = oracle_file(corpus, name, ".flows.jsonl");
  const bool has_oracle = records::present(path);
  std::vector<FlowLine> lines;
  // Kept as the tool name when the meta document lists no tools.
  std::string tool = "CodeQL";
  if (has_oracle) {
    auto read = records::read_records<FlowLine>(path, "FlowLine", [](FlowLine& l) {
      return std::array<records::Field, 6>{{{"type", true, &l.type},
                                            {"language", false, &l.language},
                                            {"source", false, &l.source},
                                            {"line", false, &l.line},
                                            {"kind", false, &l.kind},
                                            {"callee", false, &l.callee}}};
    });
    if (!read) return std::unexpected(std::move(read.error()));
    lines = std::move(*read);
    auto tools = read_tools(oracle_file(corpus, name, ".flows.meta.json"), "SmellMeta", false);
    if (!tools) return std::unexpected(std::move(tools.error()));
    if (!tools->empty()) tool = tools->front();
  }
  // These views, like the sites built below, point into `lines`, which must stay unchanged from
  // here on.
  std::set<std::string_view> covered;
  for (const FlowLine& l : lines) {
    if (l.type == "covered") covered.insert(l.language);
  }

  // What the map predicts, per rule: an edge's i-th citation belongs to its i-th detector when
  // it names one, else to the edge's own rule.
  std::map<std::string_view, std::set<Site>> predicted;
  for (const Edge& e : graph.edges) {
    if (!e.attrs.contains("flow") || !e.rule) continue;
    std::vector<std::string_view> detectors;
    if (auto it = e.attrs.find("detected_by"); it != e.attrs.end() && it->second.is_array()) {
      for (const auto& d : it->second) {
        if (d.is_string()) detectors.push_back(d.get_ref<const std::string&>());
      }
    }
    for (size_t i = 0; i < e.evidence.size(); ++i) {
      // With three citations and two detectors, the first two citations go to their detectors and
      // the third to the edge's own rule.
      const std::string_view rule = i < detectors.size() ? detectors[i] : std::string_view(*e.rule);
      predicted[rule].emplace(e.source, e.evidence[i].line);
    }
  }
  std::set<std::string_view> file_nodes;
  for (const Node& n : graph.nodes) {
    if (n.type == NodeType::file) file_nodes.insert(n.id);
  }

  const std::string truth = fmt::format("oracle ({}, concepts de la bibliothèque standard)", tool);
  RowList rows;
  for (const FlowLanguage& language : FLOW_LANGUAGES) {
    if (!covered.contains(language.code)) continue;
    for (const FlowFamily& family : flow_families()) {
      std::set<Site> p;
      for (std::string_view kind : family.graph_kinds) {
        // For "python" and "sql" this looks up "python.sql@1". Kinds of one family merge into a
        // single set, so a line found by both the sql and nosql rules counts once.
        if (auto it = predicted.find(fmt::format("{}.{}@1", language.code, kind)); it != predicted.end()) {
          p.insert(it->second.begin(), it->second.end());
        }
      }
      // `confirming` holds each oracle site of the family and decides precision; `expected` is its
      // subset used for recall. A prediction at a file call outside the callee list can thus still
      // be right, without the scanner being asked to find all such calls.
      std::set<Site> confirming;
      std::set<Site> expected;
      const bool files = family.graph_kinds.front() == "file";
      for (const FlowLine& l : lines) {
        if (l.type != "site" || l.language != language.code) continue;
        if (std::ranges::find(family.oracle_kinds, l.kind) == family.oracle_kinds.end()) continue;
        confirming.emplace(l.source, l.line);
        if (files && !file_callees(language.code).contains(l.callee)) continue;
        // Sites in files the graph has no node for are not expected, so they do not lower the
        // recall.
        if (!file_nodes.contains(l.source)) continue;
        expected.emplace(l.source, l.line);
      }
      // A measured family with expected sites but no prediction still gets its row, with recall 0.
      // A judged family needs at least one prediction.
      if (p.empty() && (expected.empty() || !family.measured)) continue;
      uint64_t tp = 0;
      for (const Site& s : p) tp += confirming.contains(s) ? 1 : 0;
      // Counted apart from `tp` because the two sets differ. With 10 predictions, 8 of them
      // confirmed, and 12 expected sites, 6 of them predicted, precision is 8/10 = 0.8 and recall
      // 6/12 = 0.5.
      uint64_t found = 0;
      for (const Site& s : expected) found += p.contains(s) ? 1 : 0;
      const uint64_t n = expected.size();
      Score s;
      s.annotated = family.measured ? n : 0;
      s.predicted = p.size();
      s.true_positives = tp;
      s.false_positives = p.size() - tp;
      if (!p.empty()) s.precision = static_cast<double>(tp) / static_cast<double>(p.size());
      s.recall = family.measured && n > 0 ? static_cast<double>(found) / static_cast<double>(n) : 0.0;
      s.recall_interval = family.measured ? wilson_interval(found, n) : std::pair{0.0, 0.0};
      s.closed = true;
      s.verdict = !family.measured;
      s.truth = truth;
      rows.emplace_back(fmt::format("flux {} : {}", language.display, family.label), std::move(s));
    }
  }

  // Without an oracle no language is covered, so the loop above adds nothing and each rule is
  // merely counted here. With one, the four kinds that belong to a family are left out. The map's
  // order makes these rows follow the rule ids.
  for (const auto& [rule, sites] : predicted) {
    const std::string_view kind = kind_of(rule);
    if (has_oracle && (kind == "sql" || kind == "nosql" || kind == "file" || kind == "http")) continue;
    rows.emplace_back(fmt::format("flux {} (non mesurée)", rule), unmeasured(sites.size()));
  }
  return rows;
}

}  // namespace tiravelon::bench
