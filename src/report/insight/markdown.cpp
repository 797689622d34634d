/*
 * Renders an Insights as Markdown, appending to one string that the helpers receive by reference.
 * Without a unit, markdown writes a title and totals, then starting points, coverage, risks, flows
 * and finally the cards; with a unit id it writes that card alone. The first four sections write
 * nothing when they have nothing to show, so their headings never stand empty. Long lists of
 * facts, calls and citations are cut at the limits below, and fixed labels are translated as they
 * are written, so the Insights is only read.
 */
#include <algorithm>

#include <fmt/format.h>

#include "report/insight/attrs.hpp"
#include "report/insight/insights.hpp"
#include "core/i18n.hpp"

namespace tiravelon::insight {

namespace {

constexpr size_t MAX_UNLINKED = 10;
constexpr size_t MAX_RISK_FACTS = 6;
constexpr size_t MAX_FLOW_CALLS = 8;
constexpr size_t MAX_CARD_FACTS = 12;

// A translated text that forms a line of its own.
void line(std::string& out, std::string text) {
  out += text;
  // A text that already ends in a newline, as the headings do, therefore leaves a blank line after
  // it, which separates it from the next Markdown block.
  out += '\n';
}

constexpr size_t MAX_CITATIONS = 6;

// " — `repo/path:line`" for each of the first `limit` lines, comma-separated, with how many were
// left out; nothing for no line.
std::string citations(std::span<const Evidence> evidence, size_t limit = MAX_CITATIONS) {
  std::string out;
  for (size_t i = 0; i < evidence.size() && i < limit; ++i) {
    const Evidence& e = evidence[i];
    out += fmt::format("{}`{}/{}:{}`", i == 0 ? " — " : ", ", repo_name(e.repo), e.path, e.line);
  }
  // Eight entries under the default limit of 6 give six places, then a count of 2. The comparison
  // also keeps the unsigned subtraction from wrapping.
  if (evidence.size() > limit) out += fmt::format(", {}", trf("… {} autre(s)", evidence.size() - limit));
  return out;
}

// Cites the first place and only counts the others, so a fact with 3 entries stays on one short
// line.
std::string location(const Fact& f) { return citations(f.evidence, 1); }

void fact_line(std::string& out, const Fact& f) { out += fmt::format("  - {}{}\n", f.text, location(f)); }

// The first `limit` facts, and a line saying how many were left out.
void fact_lines(std::string& out, std::span<const Fact> facts, size_t limit) {
  for (size_t i = 0; i < facts.size() && i < limit; ++i) fact_line(out, facts[i]);
  if (facts.size() > limit) line(out, trf("  - … {} autre(s)", facts.size() - limit));
}

// A language without a row is shown under its own key, and an empty one as "code". The result may
// view the argument's characters, so it must not outlive them.
std::string_view language_name(std::string_view language) {
  static constexpr std::pair<std::string_view, std::string_view> NAMES[] = {
      {"", "code"},         {"vb", "VB.NET"},     {"vbnet", "VB.NET"},     {"go", "Go"},
      {"cpp", "C++"},       {"php", "PHP"},       {"java", "Java"},        {"rust", "Rust"},
      {"ruby", "Ruby"},     {"csharp", "C#"},     {"fsharp", "F#"},        {"python", "Python"},
      {"kotlin", "Kotlin"}, {"javascript", "JavaScript"}, {"typescript", "TypeScript"}};
  for (const auto& [key, shown] : NAMES) {
    if (key == language) return shown;
  }
  return language;
}

std::string joined(std::span<const std::string> texts) {
  std::string out;
  for (const std::string& t : texts) {
    // The test looks at what is already written, not at the position, so empty texts at the front
    // add no comma.
    if (!out.empty()) out += ", ";
    out += t;
  }
  return out;
}

void start_section(std::string& out, const Insights& g) {
  if (g.start_here.empty()) return;
  line(out, tr_text("## Par où commencer\n"));
  size_t number = 0;
  for (const Step& s : g.start_here) {
    out += fmt::format("{}. **{}** — {}\n   - {}{}\n", ++number, s.name, s.title, s.why, citations(s.evidence));
    // The indent keeps these lines inside the numbered item. This list is written whole, without a
    // limit.
    for (const Fact& f : s.read_first) line(out, trf("   - Ouvrir {}{}", f.text, location(f)));
  }
  out += '\n';
}

void coverage_section(std::string& out, const Insights& g) {
  // Repos with no detected call are skipped in the loop, so without this test the heading and its
  // introduction could stand alone.
  if (std::none_of(g.coverage.begin(), g.coverage.end(), [](const RepoCoverage& c) { return c.detected > 0; })) return;
  line(out, tr_text("## Ce que la carte ne voit pas\n"));
  line(out, tr_text("Appels vers d'autres services, reliés ou non à la route qui les sert.\n"));
  for (const RepoCoverage& c : g.coverage) {
    if (c.detected == 0) continue;
    // An empty string still fills the last placeholder, so both templates below work with or
    // without this remark.
    const std::string own = c.own > 0 ? trf(" ({} vers sa propre unité parmi les non reliés)", c.own) : std::string();
    // "reliés" agrees with the linked count: "1 sur 3 relié", "2 sur 3 reliés".
    const std::string_view tmpl = plural(c.linked) ? "- **{}** : {} sur {} reliés{}" : "- **{}** : {} sur {} relié{}";
    line(out, trf(tmpl, c.repo, c.linked, c.detected, own));
    for (size_t i = 0; i < c.unlinked.size() && i < MAX_UNLINKED; ++i) {
      const Unlinked& u = c.unlinked[i];
      // The repo is left out of the place, unlike in citations, because the bullet above already
      // names it.
      out += fmt::format("  - `{}` — {} ({}:{})\n", u.request, u.reason, u.evidence.path, u.evidence.line);
    }
    if (c.unlinked.size() > MAX_UNLINKED) line(out, trf("  - … {} autre(s)", c.unlinked.size() - MAX_UNLINKED));
  }
  out += '\n';
}

void risk_section(std::string& out, const Insights& g) {
  if (g.risks.empty()) return;
  line(out, tr_text("## Zones à risque\n"));
  for (const Risk& r : g.risks) {
    out += fmt::format("- **[{}] {}**\n", tr(r.severity), r.title);
    if (!r.severity_basis.empty()) line(out, trf("  - Gravité : {}", r.severity_basis));
    fact_lines(out, r.facts, MAX_RISK_FACTS);
    out += fmt::format("  - {}\n", r.reading);
    if (r.source) line(out, trf("  - Source : {}", *r.source));
  }
  out += '\n';
}

void flow_section(std::string& out, const Insights& g) {
  if (g.flows.empty()) return;
  line(out, tr_text("## Parcours traversants\n"));
  for (const Flow& f : g.flows) {
    // The count covers all the calls while the loop stops at 8: with 11 calls the reader sees 11
    // here and eight lines below, and no line counts the other 3.
    out += fmt::format("- **{} → {}** ({})\n", f.caller, f.server,
                       labelled(f.calls.size(), "route appelée", "routes appelées"));
    for (size_t i = 0; i < f.calls.size() && i < MAX_FLOW_CALLS; ++i) fact_line(out, f.calls[i]);
    if (!f.then.empty()) {
      std::vector<std::string> texts;
      for (const Fact& t : f.then) texts.push_back(t.text);
      // These facts are joined on one line by their text alone; their evidence is not cited here.
      line(out, trf("  - puis {} touche (au niveau de l'unité) : {}", f.server, joined(texts)));
    }
  }
  out += '\n';
}

}  // namespace

// Appends one card, for the full guide as well as for a single unit. The caller passes the whole
// risk list and the card picks out its own.
void card(const Card& c, std::span<const Risk> risks, std::string& out) {
  out += fmt::format("### {} — {}\n\n", c.name, c.role);
  const std::string framework = c.framework ? fmt::format(", {}", *c.framework) : std::string();
  const std::string basis = c.role_basis.empty() ? std::string() : fmt::format(" ({})", joined(c.role_basis));
  line(out, trf("Repo `{}`, {}, {} de {}{}{}.\n", c.repo, labelled(c.files, "fichier", "fichiers"),
                labelled(c.lines, "ligne", "lignes"), language_name(c.language), framework, basis));
  // The order of this table is the order on the card. Pointers avoid copying the fact lists, and
  // the titles stay untranslated until they are written.
  const std::pair<std::string_view, const std::vector<Fact>*> sections[] = {
      {"Entrées (interfaces exposées)", &c.inputs},
      {"Appelée par", &c.used_by},
      {"Sorties (ce qu'elle appelle)", &c.outputs},
      {"Données", &c.data},
      {"Dépend de (unités de la cible)", &c.depends_on},
  };
  for (const auto& [title, facts] : sections) {
    if (facts->empty()) continue;
    // The number is the full size, before the cut: 15 facts show 15 here, then twelve lines and
    // one that counts the remaining 3.
    line(out, trf("- {} : {}", tr(title), facts->size()));
    fact_lines(out, *facts, MAX_CARD_FACTS);
  }
  line(out, trf("- Paquets externes : {}", c.packages) + citations(c.packages_evidence));
  for (const Risk& r : risks) {
    // Subjects are matched by unit id, not by display name, so a risk over several units appears
    // on the card of each.
    if (std::find(r.subjects.begin(), r.subjects.end(), c.unit) != r.subjects.end()) {
      line(out, trf("- Risque [{}] : {}", tr(r.severity), r.title));
    }
  }
  out += '\n';
}

Result<std::string> markdown(const Insights& g, std::optional<std::string_view> unit) {
  std::string out;
  if (unit) {
    auto it = std::find_if(g.cards.begin(), g.cards.end(), [&](const Card& c) { return c.unit == *unit; });
    // An empty text would read as a unit with nothing to say.
    if (it == g.cards.end()) return fail("unité introuvable : {}", *unit);
    card(*it, g.risks, out);
    return out;
  }
  line(out, trf("# {} : vue d'ensemble\n", g.target));
  // This line carries its own newlines because it does not go through line(); the second one ends
  // the paragraph before the first heading.
  out += fmt::format("{}, {}, {}, {}.\n\n", labelled(g.repos, "repo", "repos"), labelled(g.units, "unité", "unités"),
                     labelled(g.interfaces, "point d'entrée", "points d'entrée"),
                     labelled(g.databases, "base de données", "bases de données"));
  start_section(out, g);
  coverage_section(out, g);
  risk_section(out, g);
  flow_section(out, g);
  line(out, tr_text("## Fiches\n"));
  for (const Card& c : g.cards) card(c, g.risks, out);
  return out;
}

}  // namespace tiravelon::insight
