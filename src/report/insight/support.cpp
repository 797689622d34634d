/*
 * Works out when the support of a .NET target ends and reports two kinds of risk: databases used
 * by several units, and frameworks with a known end of support. `end_of_support` turns a framework
 * label into a version, looks it up in the constant tables and compares the date with the caller's
 * `today`. `unsupported_frameworks` groups the cards by label, asks it once per label and cites
 * the project file through `framework_evidence`. `shared_databases` works apart from these, on the
 * links of the map. Both risk functions append to the caller's vector and leave what it holds in
 * place.
 */
#include <charconv>

#include <fmt/format.h>

#include "report/insight/attrs.hpp"
#include "report/insight/risks.hpp"
#include "core/i18n.hpp"
#include "core/text.hpp"

namespace tiravelon::insight {

namespace {

constexpr std::string_view RELEASE_INDEX =
    "https://dotnetcli.blob.core.windows.net/dotnet/release-metadata/releases-index.json";
constexpr std::string_view FRAMEWORK_LIFECYCLE =
    "https://learn.microsoft.com/lifecycle/products/microsoft-net-framework";
constexpr std::string_view FRAMEWORK_PREFIX = ".NET Framework ";

// `date` is written year-month-day with leading zeros, so comparing the texts also compares the
// days. A new entry must keep that form, or `passed` gives wrong answers.
struct Release {
  std::string_view version;
  std::string_view date;
};

// Versions are matched as exact text, with major and minor both present.
constexpr Release DOTNET[] = {
    {"1.0", "2019-06-27"}, {"1.1", "2019-06-27"}, {"2.0", "2018-10-01"},  {"2.1", "2021-08-21"},  {"2.2", "2019-12-23"},
    {"3.0", "2020-03-03"}, {"3.1", "2022-12-13"}, {"5.0", "2022-05-10"},  {"6.0", "2024-11-12"},  {"7.0", "2024-05-14"},
    {"8.0", "2026-11-10"}, {"9.0", "2026-11-10"}, {"10.0", "2028-11-14"}, {"11.0", "2028-11-14"},
};

constexpr std::string_view FRAMEWORK_2016 = "2016-01-12";
constexpr std::string_view FRAMEWORK_452 = "2022-04-26";
constexpr std::string_view FRAMEWORK_462 = "2027-01-12";
// 3.5 Service Pack 1 is supported as a component of the Windows versions that ship it.
constexpr std::string_view FRAMEWORK_35 = "2029-01-09";

// The numbers of a .NET Framework version, pieces that are no number dropped.
std::vector<uint32_t> version_numbers(std::string_view version) {
  // "4.6.2" gives {4, 6, 2}, "4.x" gives {4}, and a piece too large for 32 bits is dropped. The
  // leading plus is removed by hand because `from_chars` does not accept one.
  std::vector<uint32_t> out;
  for (std::string_view piece : split(version, '.')) {
    if (piece.starts_with('+')) piece.remove_prefix(1);
    if (piece.empty() || piece.find_first_not_of("0123456789") != std::string_view::npos) continue;
    uint32_t n = 0;
    auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), n);
    if (ec == std::errc() && end == piece.data() + piece.size()) out.push_back(n);
  }
  return out;
}

// Maps version numbers to an end date; an empty result means that no date is given for that
// version, and no risk follows from it. Only the first three numbers count.
std::optional<std::string_view> framework_end(std::span<const uint32_t> n) {
  if (n.empty()) return FRAMEWORK_2016;
  if (n.size() == 1) return n[0] <= 4 ? std::optional(FRAMEWORK_2016) : std::nullopt;
  const uint32_t major = n[0], minor = n[1];
  // A missing third number counts as below 2, so 4.6 is treated like 4.6.1 and gets FRAMEWORK_452,
  // while 4.6.2 gets FRAMEWORK_462.
  const bool early_patch = n.size() < 3 || n[2] < 2;
  // This test must come before the one for `major <= 3`, which would otherwise take 3.5 as well.
  if (major == 3 && minor == 5) return FRAMEWORK_35;
  if (major <= 3) return FRAMEWORK_2016;
  if (major >= 5) return std::nullopt;
  if (minor <= 4) return FRAMEWORK_2016;
  if (minor == 5) return early_patch ? FRAMEWORK_2016 : FRAMEWORK_452;
  if (minor == 6) return early_patch ? FRAMEWORK_452 : FRAMEWORK_462;
  return std::nullopt;
}

// Whether `date` is on or before `today`, both compared as texts.
bool passed(std::string_view date, std::string_view today) { return date <= today; }

}  // namespace

// Accepts three spellings: ".NET Framework 4.6.2", monikers with a dot such as "net8.0", and
// monikers of digits only such as "net462". Other labels, and versions the tables do not hold,
// give no result.
std::optional<SupportEnd> end_of_support(std::string_view label, std::string_view today) {
  if (label.starts_with(FRAMEWORK_PREFIX)) {
    const auto date = framework_end(version_numbers(label.substr(FRAMEWORK_PREFIX.size())));
    if (!date) return std::nullopt;
    return SupportEnd{*date, passed(*date, today), FRAMEWORK_LIFECYCLE};
  }
  // A list of target frameworks is judged by its first entry.
  const std::string moniker = ascii_lower(label.substr(0, label.find(';')));
  // A view into `moniker`, which therefore has to stay a named string.
  std::string_view rest = moniker;
  // The longer prefix is tested first, since "netcoreapp3.1" also starts with "net" and would
  // leave "coreapp3.1", which matches no release.
  if (rest.size() >= 10 && rest.starts_with("netcoreapp")) {
    rest.remove_prefix(10);
  } else if (rest.starts_with("net")) {
    rest.remove_prefix(3);
  } else {
    return std::nullopt;
  }
  const std::string_view version = rest.substr(0, rest.find('-'));  // without an OS suffix
  // The dot tells the two families apart: "net8.0-windows" arrives as "8.0" and is looked up here,
  // while "net48" arrives as "48" and goes on below. "netstandard2.0" leaves "standard2.0",
  // matches nothing and ends here.
  if (version.find('.') != std::string_view::npos) {
    for (const Release& r : DOTNET) {
      if (r.version == version) return SupportEnd{r.date, passed(r.date, today), RELEASE_INDEX};
    }
    return std::nullopt;
  }
  // net48, net462: the digits of a .NET Framework version.
  if (version.size() < 2 || version.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  // Puts a dot between the digits, so "462" becomes ".NET Framework 4.6.2". The label then starts
  // with the prefix, so the nested call takes the first branch and cannot recurse again.
  std::string spelled(FRAMEWORK_PREFIX);
  for (size_t i = 0; i < version.size(); ++i) {
    if (i > 0) spelled += '.';
    spelled += version[i];
  }
  return end_of_support(spelled, today);
}

// Points at the line that sets the unit's framework. It needs both a recorded line and a project
// file; without either there is no evidence. With several project files, the first in the unit's
// list is cited.
std::optional<Evidence> framework_evidence(const Card& card, const Ix& ix) {
  const auto line = count_attr(ix.node(card.unit), "framework_line");
  if (!line) return std::nullopt;
  auto files = ix.files_of_unit.find(card.unit);
  if (files == ix.files_of_unit.end()) return std::nullopt;
  const Node* project = nullptr;
  for (const Node* f : files->second) {
    if (ascii_lower(f->id).ends_with(".csproj")) {
      project = f;
      break;
    }
  }
  if (project == nullptr) return std::nullopt;
  // Clamping before the cast keeps an oversized line number from wrapping round to a small one.
  return file_evidence(project, static_cast<uint32_t>(std::min<uint64_t>(*line, UINT32_MAX)));
}

void shared_databases(const Graph& map, const Ix& ix, std::vector<Risk>& risks) {
  // A test that mocks a repository or opens the database to check a query makes a link like the
  // code it tests, but a unit whose only tie to the base is its tests does not share the schema
  // in production. Such links stay in the map; the risk neither counts nor cites them.
  std::unordered_map<std::string_view, std::vector<const Edge*>> uses;
  for (const Edge& e : map.edges) {
    const Evidence* cited = Ix::cited(e.evidence);
    // A link without a cited line is kept, since nothing shows that it comes from test code. The
    // map holds pointers into `map.edges`, which must not change meanwhile.
    if (e.type == EdgeType::uses && (cited == nullptr || !Ix::in_test_code(*cited))) uses[e.target].push_back(&e);
  }
  // Walking the nodes, not the hash map, makes the order of the risks follow the graph and stay
  // the same between runs.
  for (const Node& db : map.nodes) {
    if (db.type != NodeType::resource || text_attr(&db, "kind") != "database") continue;
    auto links = uses.find(db.id);
    if (links == uses.end()) continue;
    IdSet units;
    for (const Edge* e : links->second) {
      if (auto u = ix.unit_of(e->source)) units.insert(*u);
    }
    // Units count once, however many links they have: three links from two units give one risk
    // that names 2 units and lists three facts.
    if (units.size() < 2) continue;
    std::set<std::string_view> repos;
    for (std::string_view u : units) {
      if (const Node* n = ix.node(u); n != nullptr && n->parent) repos.insert(*n->parent);
    }
    const std::string suffix = repos.size() >= 2 ? fmt::format(" de {} repos", repos.size()) : std::string();
    Risk r;
    r.kind = "base-partagee";
    r.severity = "haute";
    r.title = trf("Base {} partagée par {} unités{}", db.name, units.size(), suffix);
    r.subjects.push_back(db.id);
    r.subjects.insert(r.subjects.end(), units.begin(), units.end());
    for (const Edge* e : links->second) {
      const auto u = ix.unit_of(e->source);
      // A source that belongs to no unit did not count above, but its link is still listed, under
      // the source's own id.
      r.facts.push_back(
          fact(trf("{} se connecte à {}", ix.name(u ? *u : std::string_view(e->source)), db.name), e->evidence));
    }
    r.reading = tr(
        "Couplage par les données : ces applications partagent un schéma sans contrat entre elles. Un changement de "
        "table ou de colonne peut casser l'une en réparant l'autre. Avant toute migration, recenser ce que chacune lit "
        "et écrit.");
    risks.push_back(std::move(r));
  }
}

// Adds one risk per label, not per unit, with the units as its subjects. A date already reached is
// "haute", a coming one "moyenne" however far off it is.
void unsupported_frameworks(std::span<const Card> cards, const Ix& ix, std::string_view today,
                            std::vector<Risk>& risks) {
  // The ordered map puts the risks in label order. Its keys are views into the cards, which must
  // outlive it.
  std::map<std::string_view, std::vector<const Card*>> by_label;
  for (const Card& c : cards) {
    if (c.framework) by_label[*c.framework].push_back(&c);
  }
  for (const auto& [label, group] : by_label) {
    const auto end = end_of_support(label, today);
    if (!end) continue;
    const std::string who = group.size() == 1 ? group.front()->name : trf("{} unités", group.size());
    Risk r;
    r.kind = "fin-de-support";
    if (end->past) {
      r.severity = "haute";
      r.title = trf("{} hors support depuis le {} ({})", label, end->date, who);
      r.reading = tr(
          "Plus de correctifs de sécurité de Microsoft pour cette version. Une montée de version (au minimum vers une "
          "version supportée) est un prérequis à toute évolution durable.");
    } else {
      r.severity = "moyenne";
      r.title = trf("{} hors support le {} ({})", label, end->date, who);
      r.reading = tr("Fin de support annoncée : planifier la montée de version avant cette date.");
    }
    for (const Card* c : group) {
      r.subjects.push_back(c->unit);
      Fact f{trf("{} cible {}", c->name, label), {}};
      if (auto at = framework_evidence(*c, ix)) f.evidence.push_back(std::move(*at));
      r.facts.push_back(std::move(f));
    }
    r.source = std::string(end->source);
    risks.push_back(std::move(r));
  }
}

}  // namespace tiravelon::insight
