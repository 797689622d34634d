#include "discover/code/specs.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "discover/code/budget.hpp"
#include "discover/code/imports.hpp"
#include "discover/code/java.hpp"
#include "discover/flows/java.hpp"
#include "discover/flows/js.hpp"

namespace tiravelon::code {

uint32_t position_key(const Spec& spec) {
  if (const auto* m = std::get_if<Module>(&spec)) return m->offset;
  if (const auto* j = std::get_if<JavaImport>(&spec)) return j->offset;
  if (const auto* p = std::get_if<PyImport>(&spec)) return p->offset;
  return 0;
}

void fatal(std::string_view message) {
  std::fprintf(stderr, "tiravelon: %.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
  std::abort();
}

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
  FlowRider(SmellVisitor* rules, flows::js::Detector* detector, flows::java::Detector* java)
      : rules_(rules), detector_(detector), java_(java) {}
  void visit(syntax::Node node, std::span<const syntax::Node> ancestors) override {
    if (rules_) rules_->visit(node, ancestors);
    if (detector_) detector_->visit(node);
    if (java_) java_->visit(node);
  }
  std::vector<smells::Smell> finish() override { return {}; }

 private:
  SmellVisitor* rules_;
  flows::js::Detector* detector_;
  flows::java::Detector* java_;
};

// The flows a detector appended, in their final order; nothing when there are none.
std::optional<Flows> flows_of(flows::Found found) {
  flows::order(found);
  if (auto shared = flows::kept(std::move(found))) return Flows{std::move(shared)};
  return std::nullopt;
}

// Every analyser over a parsed tree.
std::vector<Spec> facts_of_tree(const syntax::Tree& tree, std::string_view text, Lang lang,
                                const Analysers& analysers) {
  syntax::Node root = tree.root();

  const bool js_family = lang == Lang::typescript || lang == Lang::tsx || lang == Lang::javascript;
  // Java and C# flows ride on the walk of the file's other readers.
  const bool rides = js_family || lang == Lang::java || (lang == Lang::csharp && analysers.csharp);
  std::optional<Flows> flows;
  if (analysers.flows && !rides) {
    if (auto found = analysers.flows(lang, root, text)) flows = Flows{std::move(found)};
  }

  std::vector<Spec> out;
  if (lang == Lang::csharp) {
    std::shared_ptr<const flows::Found> found;
    if (analysers.csharp) out.emplace_back(analysers.csharp(root, text, analysers.flows ? &found : nullptr));
    else out.emplace_back(CSharpSummary{});
    if (found) flows = Flows{std::move(found)};
    if (flows) out.emplace_back(std::move(*flows));
    return out;
  }

  // The smell rules and, in script files, the flow detector ride on the walk of the import
  // readers.
  std::unique_ptr<SmellVisitor> rules = analysers.smells ? analysers.smells(lang, root, text) : nullptr;
  std::optional<flows::js::Detector> detector;
  if (js_family && analysers.js_flows) detector.emplace(root, text);
  std::optional<flows::java::Detector> java;
  if (lang == Lang::java && analysers.flows) java.emplace(root, text);
  FlowRider rider(rules.get(), detector ? &*detector : nullptr, java ? &*java : nullptr);
  SmellVisitor* visitor = detector || java ? &rider : rules.get();
  if (lang == Lang::java) {
    read_java(root, text, out, visitor);
  } else {
    read_imports(lang, root, text, out, visitor);
  }
  if (detector || java) {
    flows::Found result;
    if (detector) detector->finish(result);
    if (java) java->finish(result);
    flows = flows_of(std::move(result));
  }
  std::vector<smells::Smell> found;
  if (rules) found = rules->finish();
  sort_and_thin(found);
  if (lang != Lang::java) {
    std::stable_sort(out.begin(), out.end(), [](const Spec& a, const Spec& b) {
      return position_key(a) < position_key(b);
    });
  }
  if (!found.empty()) out.emplace_back(Smells{std::move(found)});
  if (flows) out.emplace_back(std::move(*flows));
  return out;
}

}  // namespace

std::vector<Spec> specs_of(ParserPool& pool, std::string_view text, Lang lang,
                           const Analysers& analysers) {
  return file_facts(pool, text, lang, analysers).specs;
}

FileFacts file_facts(ParserPool& pool, std::string_view text, Lang lang, const Analysers& analysers) {
  if (lang == Lang::markup) return FileFacts{markup_scan(text), false};
  syntax::Parser& parser = pool.parser(lang);
  syntax::Attempt attempt = parser.parse(text, parse_budget(text.size()));
  if (!attempt.tree) return FileFacts{{}, attempt.exhausted};
  return FileFacts{facts_of_tree(*attempt.tree, text, lang, analysers), false};
}

}  // namespace tiravelon::code
