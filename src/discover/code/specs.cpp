/*
 * Takes the text of one file to its list of facts. Markup is scanned directly; any other language
 * borrows a parser from the pool, is parsed under a budget, and its tree goes to `facts_of_tree`.
 * There C# takes a path of its own through its summary, while the other languages make one walk
 * that feeds the import reader and, through a `SmellVisitor`, the smell rules and flow detector.
 * Import facts come first in the list, then smells, then flows.
 */
#include "discover/code/specs.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "discover/code/budget.hpp"
#include "discover/code/imports.hpp"
#include "discover/code/java.hpp"
#include "discover/flows/flows.hpp"

namespace tiravelon::code {

// Facts without an offset get 0, so a stable sort by this key moves them to the front in the order
// they were read.
uint32_t position_key(const Spec& spec) {
  if (const auto* m = std::get_if<Module>(&spec)) return m->offset;
  if (const auto* j = std::get_if<JavaImport>(&spec)) return j->offset;
  if (const auto* p = std::get_if<PyImport>(&spec)) return p->offset;
  return 0;
}

void fatal(std::string_view message) {
  // The precision argument bounds the print, since a string view need not end in a null byte.
  std::fprintf(stderr, "tiravelon: %.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
  std::abort();
}

// The reference points into a vector that grows when a new language is asked for, so it must not
// be kept across a later call for another language.
syntax::Parser& ParserPool::parser(Lang lang) {
  for (auto& [l, p] : parsers_) {
    if (l == lang) return p;
  }
  syntax::Parser parser;
  if (!parser.set_language(syntax::grammar(lang))) fatal("grammaire compatible avec tree-sitter");
  parsers_.emplace_back(lang, std::move(parser));
  return parsers_.back().second;
}

void sort_and_thin(std::vector<smells::Smell>& smells) {
  if (smells.size() < 2) return;
  std::stable_sort(smells.begin(), smells.end(), [](const smells::Smell& a, const smells::Smell& b) {
    if (a.line != b.line) return a.line < b.line;
    if (a.col != b.col) return a.col < b.col;
    return a.rule < b.rule;
  });
  size_t kept = 0;
  for (size_t i = 1; i < smells.size(); ++i) {
    // Compares with the last smell kept, so only neighbours are thinned. On one line, rules r1,
    // r1, r2 become r1, r2, but r1, r2, r1 all stay.
    if (smells[i].line == smells[kept].line && smells[i].rule == smells[kept].rule) continue;
    ++kept;
    if (kept != i) smells[kept] = std::move(smells[i]);
  }
  smells.resize(kept + 1);
}

namespace {

// Feeds each named node of the import readers' walk to the smell rules and the flow detector
// of the file's language.
class FlowRider final : public SmellVisitor {
 public:
  // Either pointer may be null. Both are borrowed, so their owners must outlive the walk.
  FlowRider(SmellVisitor* rules, flows::Rider* detector) : rules_(rules), detector_(detector) {}
  void visit(syntax::Node node, std::span<const syntax::Node> ancestors) override {
    if (rules_) rules_->visit(node, ancestors);
    if (detector_) detector_->visit(node);
  }
  // Empty because `facts_of_tree` takes the smells from the rules directly after the walk.
  std::vector<smells::Smell> finish() override { return {}; }
  bool acted_kinds(std::vector<TSSymbol>& out) const override {
    // One reader that may act on any node makes the pair do so too; an absent reader sets no such
    // demand.
    return (!rules_ || rules_->acted_kinds(out)) && (!detector_ || detector_->acted_kinds(out));
  }

 private:
  SmellVisitor* rules_;
  flows::Rider* detector_;
};

// Every analyser over a parsed tree.
std::vector<Spec> facts_of_tree(const syntax::Tree& tree, std::string_view text, Lang lang,
                                const Analysers& analysers) {
  syntax::Node root = tree.root();

  // C# files make no walk of their import readers for a detector to ride: their flows ride the
  // C# file summary's walk instead.
  const bool summary_flows = lang == Lang::csharp && analysers.csharp;
  std::unique_ptr<flows::Rider> detector;
  if (analysers.flow_rider && lang != Lang::csharp) detector = analysers.flow_rider(lang, root, text);
  std::optional<Flows> flows;
  // Runs only when neither a riding detector nor the C# summary will supply the flows, so they are
  // not detected twice.
  if (analysers.flows && !detector && !summary_flows) {
    if (auto found = analysers.flows(lang, root, text)) flows = Flows{std::move(found)};
  }

  std::vector<Spec> out;
  if (lang == Lang::csharp) {
    std::shared_ptr<const flows::Found> found;
    // For C#, `analysers.flows` only serves as a switch here: when it is set, the summary is
    // handed a place to put its flows.
    if (analysers.csharp) out.emplace_back(analysers.csharp(root, text, analysers.flows ? &found : nullptr));
    else out.emplace_back(CSharpSummary{});
    if (found) flows = Flows{std::move(found)};
    if (flows) out.emplace_back(std::move(*flows));
    return out;
  }

  // The smell rules and, in script files, the flow detector ride on the walk of the import
  // readers.
  std::unique_ptr<SmellVisitor> rules = analysers.smells ? analysers.smells(lang, root, text) : nullptr;
  FlowRider rider(rules.get(), detector.get());
  // Without a detector the rules are passed on directly, as a null pointer when the language has
  // none.
  SmellVisitor* visitor = detector ? &rider : rules.get();
  if (lang == Lang::java) {
    read_java(root, text, out, visitor);
  } else {
    read_imports(lang, root, text, out, visitor);
  }
  if (detector) {
    // The detector is complete only after the walk above, so its result is collected here. A null
    // from `kept` means that no flows fact is added.
    flows::Found result;
    detector->finish(result);
    flows::order(result);
    if (auto shared = flows::kept(std::move(result))) flows = Flows{std::move(shared)};
  }
  std::vector<smells::Smell> found;
  if (rules) found = rules->finish();
  sort_and_thin(found);
  // Java facts stay in reading order. Sorting would pull wildcards and names, whose key is 0,
  // ahead of the single-type imports.
  if (lang != Lang::java) {
    std::stable_sort(out.begin(), out.end(), [](const Spec& a, const Spec& b) {
      return position_key(a) < position_key(b);
    });
  }
  // Appended after the sort, since the key 0 of smells and flows would otherwise carry them to the
  // front.
  if (!found.empty()) out.emplace_back(Smells{std::move(found)});
  if (flows) out.emplace_back(std::move(*flows));
  return out;
}

}  // namespace

std::optional<syntax::KindSet> kinds_acted_on(std::vector<TSSymbol> own, const SmellVisitor* also) {
  // `acted_kinds` appends to `own`, a local copy, so on success it holds the kinds of both
  // readers.
  if (also && !also->acted_kinds(own)) return std::nullopt;
  return syntax::KindSet(own);
}

std::vector<Spec> specs_of(ParserPool& pool, std::string_view text, Lang lang,
                           const Analysers& analysers) {
  return file_facts(pool, text, lang, analysers).specs;
}

FileFacts file_facts(ParserPool& pool, std::string_view text, Lang lang, const Analysers& analysers) {
  // Markup leaves before the pool is asked for a parser, and so can never be over budget.
  if (lang == Lang::markup) return FileFacts{markup_scan(text), false};
  syntax::Parser& parser = pool.parser(lang);
  syntax::Attempt attempt = parser.parse(text, parse_budget(text.size()));
  // `exhausted` tells a parse that ran out of budget from one that failed otherwise; both give no
  // facts.
  if (!attempt.tree) return FileFacts{{}, attempt.exhausted};
  return FileFacts{facts_of_tree(*attempt.tree, text, lang, analysers), false};
}

}  // namespace tiravelon::code
