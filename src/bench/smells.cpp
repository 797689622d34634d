// Code-quality findings against established linters, over the files those linters analysed; the
// rules no linter checks are only counted.

#include <fmt/format.h>

#include "bench/corpus.hpp"

namespace tiravelon::bench {

namespace {

// Scores the scan's code findings by place, a pair of file and line, against lines read from up to
// two linter outputs. smell_scores first gathers all oracle lines, then derives from them the
// covered files and the places the linter could not bind. Each entry of the linter table is then
// turned into a set of expected places and a set of predicted ones, which judge compares. Rules
// from the second table have no such truth and yield a bare count. With neither oracle present no
// file is covered, so only those counts can appear.
struct SmellLine {
  // Three values are acted on: "finding", "covered" and "unbound_member"; lines of another type
  // have no effect.
  std::string type;
  std::string source;
  std::string rule;
  uint32_t line = 0;
  // Read on "covered" lines alone, where an empty value counts as csharp.
  std::string language;
};

struct LinterRule {
  std::string_view rule;
  // A linter finding with any one of these codes is expected truth for the rule, so several codes
  // can share one row.
  std::vector<std::string_view> codes;
  std::string_view label;
  // Compared as a prefix with the tool entries the oracle reports, so an entry may carry more text
  // after the name.
  std::string_view tool;
};

const std::vector<LinterRule>& linter_rules() {
  // Built once, on the first call. Table order is the order of the measured rows, and the part of
  // each rule id before the dot must be a language code that the covered lines use.
  static const std::vector<LinterRule> RULES = {
      {"csharp.sync-over-async@1", {"VSTHRD002"}, "anti-pattern : attente synchrone d'une tâche (VSTHRD002)",
       "vs-threading"},
      {"csharp.async-void@1", {"S3168"}, "anti-pattern : async void (S3168)", "sonar"},
      {"csharp.empty-catch@1", {"S108"}, "anti-pattern : catch vide (S108)", "sonar"},
      {"csharp.sql-concatenation@1", {"CA2100"}, "anti-pattern : SQL construit à l'exécution (CA2100)",
       "netanalyzers"},
      {"python.sql-concatenation@1", {"ruff:S608"}, "anti-pattern Python : SQL construit à l'exécution (ruff S608)",
       "ruff"},
      {"python.empty-except@1", {"ruff:S110"}, "anti-pattern Python : except qui ne fait que pass (ruff S110)",
       "ruff"},
      {"python.blocking-in-async@1",
       {"ruff:ASYNC210", "ruff:ASYNC220", "ruff:ASYNC221", "ruff:ASYNC222", "ruff:ASYNC230", "ruff:ASYNC251"},
       "anti-pattern Python : appel bloquant dans une coroutine (ruff ASYNC2xx)", "ruff"},
      {"js.empty-catch@1", {"eslint:no-empty"}, "anti-pattern TS/JS : catch vide (ESLint no-empty)", "eslint"},
      {"js.await-in-loop@1", {"eslint:no-await-in-loop"},
       "goulet TS/JS : await dans une boucle (ESLint no-await-in-loop)", "eslint"},
      {"go.sql-concatenation@1", {"gosec:G201", "gosec:G202"},
       "anti-pattern Go : SQL construit à l'exécution (gosec G201/G202)", "gosec"},
      {"java.empty-catch@1", {"pmd:EmptyCatchBlock"}, "anti-pattern Java : catch vide (PMD EmptyCatchBlock)", "pmd"},
  };
  return RULES;
}

struct UnmeasuredRule {
  std::string_view rule;
  std::string_view label;
};

// These rows come after the measured ones, in this order.
constexpr UnmeasuredRule UNMEASURED_RULES[] = {
    {"csharp.io-in-loop@1", "goulet : appel base/réseau dans une boucle"},
    {"csharp.httpclient-per-call@1", "anti-pattern : HttpClient créé à chaque appel"},
    {"python.io-in-loop@1", "goulet Python : appel base/réseau dans une boucle"},
    {"python.httpclient-per-call@1", "anti-pattern Python : client HTTP créé à chaque appel"},
    {"js.sql-concatenation@1", "anti-pattern TS/JS : SQL construit à l'exécution"},
    {"go.io-in-loop@1", "goulet Go : appel base/réseau dans une boucle"},
    {"go.empty-error-branch@1", "anti-pattern Go : if err != nil {} vide"},
    {"go.transport-per-call@1", "anti-pattern Go : http.Transport créé à chaque appel"},
    {"java.sql-concatenation@1", "anti-pattern Java : SQL construit à l'exécution"},
    {"java.io-in-loop@1", "goulet Java : appel base/réseau dans une boucle"},
    {"java.httpclient-per-call@1", "anti-pattern Java : client HTTP créé à chaque appel"},
};

// Any code not tested here falls through to the Java wording, so a further language in the rule
// table needs its own line.
std::string_view language_phrase(std::string_view code) {
  if (code == "csharp") return "fichiers C# compilés";
  if (code == "python") return "fichiers Python analysés";
  if (code == "js") return "fichiers TS/JS analysés";
  if (code == "go") return "fichiers Go analysés";
  return "fichiers Java analysés";
}

using Place = std::pair<std::string_view, uint32_t>;

}  // namespace

Result<RowList> smell_scores(const Graph& graph, const std::filesystem::path& corpus, std::string_view name) {
  std::vector<SmellLine> lines;
  std::vector<std::string> tools;
  // The order matters for naming: tools from the "smell" oracle come first, and the first matching
  // tool is the one shown in a row.
  for (std::string_view suffix : {"smell", "lint"}) {
    auto oracle = read_tool_oracle<SmellLine>(
        oracle_file(corpus, name, fmt::format(".{}.jsonl", suffix)),
        oracle_file(corpus, name, fmt::format(".{}.meta.json", suffix)), "SmellMeta", false, "SmellLine",
        [](SmellLine& l) {
          return std::array<records::Field, 5>{{{"type", true, &l.type},
                                                {"source", true, &l.source},
                                                {"rule", false, &l.rule},
                                                {"line", false, &l.line},
                                                {"language", false, &l.language}}};
        });
    // A failed read ends the whole scoring, whereas an absent oracle is merely skipped.
    if (!oracle) return std::unexpected(std::move(oracle.error()));
    if (!*oracle) continue;
    tools.insert(tools.end(), (*oracle)->tools.begin(), (*oracle)->tools.end());
    std::vector<SmellLine>& read = (*oracle)->lines;
    lines.insert(lines.end(), std::make_move_iterator(read.begin()), std::make_move_iterator(read.end()));
  }

  // From here on, keys and values are views into the strings of `lines`, which must not grow or
  // change while these containers are in use.
  std::map<std::string_view, std::string_view> covered;
  std::set<Place> unbound;
  for (const SmellLine& l : lines) {
    if (l.type == "covered") {
      // A file listed twice keeps the language of its later line.
      covered.insert_or_assign(l.source, l.language.empty() ? std::string_view("csharp") : std::string_view(l.language));
    } else if (l.type == "unbound_member") {
      // Such a place is taken out of the expected set and is also given to judge as a separate
      // test, so it is kept apart from plain hits and misses.
      unbound.emplace(l.source, l.line);
    }
  }

  RowList rows;
  for (const LinterRule& r : linter_rules()) {
    std::set<Place> expected;
    for (const SmellLine& l : lines) {
      // Places are a set, so gosec:G201 and gosec:G202 reported on the same line of the same file
      // give one expected place, not two.
      if (l.type != "finding" || std::ranges::find(r.codes, l.rule) == r.codes.end()) continue;
      if (!unbound.contains({l.source, l.line})) expected.emplace(l.source, l.line);
    }
    std::set<Place> predictions;
    for (const Finding& f : graph.findings) {
      // A finding in a file the linters did not analyse proves nothing either way, so it is left
      // out instead of being counted as wrong.
      if (f.rule == r.rule && covered.contains(f.subject)) predictions.emplace(f.subject, f.evidence.line);
    }
    // No row is made when both sides are empty, which includes a rule whose linter findings all
    // fall on unbound places.
    if (predictions.empty() && expected.empty()) continue;
    const Judged judged = judge(
        predictions, [&](const Place& p) { return expected.contains(p); },
        [&](const Place& p) { return unbound.contains(p); });
    // Stays "?" when no reported tool starts with the rule's tool name.
    std::string_view tool = "?";
    for (const std::string& t : tools) {
      if (t.starts_with(r.tool)) {
        tool = t;
        break;
      }
    }
    // For "js.await-in-loop@1" this gives "js", the same code that covered files carry.
    const std::string_view code = r.rule.substr(0, r.rule.find('.'));
    uint64_t files = 0;
    // Counts covered files of the rule's language only: with two js files and one go file covered,
    // a js rule reports 2.
    for (const auto& [file, language] : covered) files += language == code ? 1 : 0;
    Score s = measured_score(expected.size(), predictions.size(), judged.true_positives, judged.false_positives, true,
                             fmt::format("oracle ({}, {} {})", tool, files, language_phrase(code)));
    s.abstained = judged.abstained;
    rows.emplace_back(std::string(r.label), std::move(s));
  }

  for (const UnmeasuredRule& u : UNMEASURED_RULES) {
    uint64_t count = 0;
    // Every finding of the rule counts here, covered file or not, since there is no truth to
    // compare it with.
    for (const Finding& f : graph.findings) count += f.rule == u.rule ? 1 : 0;
    if (count > 0) rows.emplace_back(std::string(u.label), unmeasured(count));
  }
  return rows;
}

}  // namespace tiravelon::bench
