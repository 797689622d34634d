/*
 * Condenses what is known of one unit into a card: its role, main language, size, inputs, outputs,
 * data, callers and dependencies. The role is worked out first, the file figures come from the
 * unit's files, and the rest is read from the link tables that `prepare` has filled. Nearly every
 * listed line carries the evidence of a link that proves it, and links that say the same thing are
 * merged before they are listed.
 */
#include <algorithm>

#include <fmt/format.h>

#include "report/insight/attrs.hpp"
#include "report/insight/prepared.hpp"
#include "core/i18n.hpp"
#include "core/text.hpp"

namespace tiravelon::insight {

namespace {

// Languages of data, markup and build files: they say nothing of what the unit's code is written in.
constexpr std::string_view NOT_CODE[] = {"xml",  "css",  "sql",      "json",     "yaml",       "toml",
                                         "text", "html", "shell",    "markdown", "protobuf",   "dockerfile"};

// Minified, bundled, vendored and copied-in code would outweigh the unit's own.
bool is_foreign_code(std::string_view file_id) {
  // The added slash lets a folder at the repository root match too: `Vendor/x.js` becomes
  // `/vendor/x.js`, which contains `/vendor/`.
  const std::string path = "/" + ascii_lower(after_second_colon(file_id));
  if (path.ends_with(".min.js") || path.ends_with(".bundle.js")) return true;
  for (std::string_view dir :
       {"/scripts/", "/wwwroot/lib/", "/node_modules/", "/vendor/", "/bower_components/", "/content/"}) {
    if (path.find(dir) != std::string::npos) return true;
  }
  return false;
}

struct MainLanguage {
  std::string language;
  uint64_t lines = 0;
};

// Adds up the lines per language and returns the largest total. Files without a language or a line
// count are skipped, and when no file qualifies the result is an empty language with 0 lines.
MainLanguage main_language(std::span<const Node* const> files) {
  std::map<std::string_view, uint64_t> totals;
  for (const Node* f : files) {
    const auto language = text_attr(f, "language");
    const auto lines = count_attr(f, "lines");
    if (!language || !lines) continue;
    if (std::find(std::begin(NOT_CODE), std::end(NOT_CODE), *language) != std::end(NOT_CODE)) continue;
    if (is_foreign_code(f->id)) continue;
    totals[*language] += *lines;
  }
  MainLanguage best;
  bool any = false;
  for (const auto& [language, total] : totals) {  // ascending: on a tie the later one wins
    if (!any || total >= best.lines) best = {std::string(language), total};
    any = true;
  }
  return best;
}

}  // namespace

Card card_of(const Node& unit, const Ix& ix, const Prepared& rel) {
  Role role = role_of(unit, ix, rel);
  Card c;
  c.unit = unit.id;
  c.name = ix.name(unit.id);
  c.repo = unit.parent ? std::string(repo_name(*unit.parent)) : std::string();
  c.role = std::move(role.role);
  c.kind = role.kind;
  c.role_basis = std::move(role.role_basis);
  c.framework = std::move(role.framework);

  std::span<const Node* const> files;
  if (auto it = ix.files_of_unit.find(unit.id); it != ix.files_of_unit.end()) files = it->second;
  c.files = files.size();
  // `lines` covers the main language's own files only, while `files` above counts every file of
  // the unit, so the two must not be divided by one another.
  auto [language, lines] = main_language(files);
  c.language = std::move(language);
  c.lines = lines;
  c.dead_files = std::count_if(files.begin(), files.end(), [](const Node* f) { return has_attr(f, "orphan"); });
  // Either sign is enough: a test unit references this one, or a file id contains "test" or
  // "spec". The match is on the whole lower-cased id, which includes the repository and folders as
  // well as the file name.
  c.tested = rel.tested_by_tests.contains(unit.id) || std::any_of(files.begin(), files.end(), [](const Node* f) {
    const std::string id = ascii_lower(f->id);
    return id.find("test") != std::string::npos || id.find("spec") != std::string::npos;
  });

  for (const Edge* e : Prepared::in(rel.exposures, unit.id)) c.inputs.push_back(fact(ix.name(e->target), e->evidence));

  // Each output and datum is listed once, in the order first met, and each caller once, in id
  // order; each is proved by the link that `Ix::keep` lets stand for it.
  std::vector<std::string> outputs;
  std::map<std::string, const Edge*, std::less<>> output_link;
  for (const Edge* e : Prepared::in(rel.outgoing, unit.id)) {
    const auto target_unit = ix.unit_of(e->target);
    // A target in no unit gives an empty optional, which never equals the unit's id, so such a
    // link is kept. Only links back into the unit itself are dropped.
    if (target_unit == std::string_view(unit.id)) continue;
    const std::string peer = ix.name(target_unit ? *target_unit : std::string_view(e->target));
    // An endpoint is shown with its owner in brackets, so two endpoints of one unit stay two
    // outputs, while other links to that unit merge under its name.
    std::string text = e->target.starts_with("endpoint:") ? fmt::format("{} ({})", ix.name(e->target), peer) : peer;
    // The key is a copy because `text` itself is moved into `outputs` right after.
    if (Ix::keep(output_link, std::string(text), e)) outputs.push_back(std::move(text));
  }
  for (std::string& text : outputs) {
    // Read only after all links have been offered to `Ix::keep`, so the evidence is that of the
    // link finally retained for this text.
    const Edge* e = output_link.find(text)->second;
    c.outputs.push_back(fact(std::move(text), e->evidence));
  }

  std::vector<std::string_view> resources;
  std::map<std::string_view, const Edge*> resource_link;
  for (const Edge* e : Prepared::in(rel.resource_uses, unit.id)) {
    if (Ix::keep(resource_link, e->target, e)) resources.push_back(e->target);
  }
  for (std::string_view id : resources) {
    const Node* resource = ix.node(id);
    std::string text = fmt::format("{} {}", text_attr(resource, "kind").value_or("ressource"), ix.name(id));
    if (auto shared = count_attr(resource, "shared_by")) text += trf(" (partagée par {} unités)", *shared);
    c.data.push_back(fact(std::move(text), resource_link.at(id)->evidence));
  }

  std::map<std::string_view, const Edge*> callers;
  // Takes every incoming link, including published messages and asynchronous calls, and leaves out
  // neither tests nor orchestrators. `Prepared::callers` is stricter, so the two can differ for
  // the same unit.
  for (const Edge* e : Prepared::in(rel.incoming, unit.id)) {
    if (auto source = ix.unit_of(e->source)) Ix::keep(callers, *source, e);
  }
  for (const auto& [source, e] : callers) c.used_by.push_back(fact(ix.name(source), e->evidence));

  // The packages are counted, not listed: each manifest that declares some is cited once, at the
  // first package it declares.
  std::map<std::pair<std::string_view, std::string_view>, size_t> manifests;  // to its citation
  // These are the links whose source is the unit node itself; imports made by its files are not
  // among them.
  for (const Edge* e : Prepared::in(rel.own_depends_on, unit.id)) {
    if (e->target.starts_with("unit:")) c.depends_on.push_back(fact(ix.name(e->target), e->evidence));
    if (!e->target.starts_with("pkg:")) continue;
    // Counted before the citation is looked up, so a package without evidence still adds to the
    // total.
    ++c.packages;
    const Evidence* at = Ix::cited(e->evidence);
    if (at == nullptr) continue;
    auto [place, fresh] = manifests.try_emplace({at->repo, at->path}, c.packages_evidence.size());
    if (fresh) {
      c.packages_evidence.push_back(*at);
    } else if (Evidence& kept = c.packages_evidence[place->second]; at->line < kept.line) {
      kept = *at;
    }
  }
  return c;
}

}  // namespace tiravelon::insight
