/*
 * Looks for links that keep units from changing separately: loops of calls, reliance on less
 * stable units, and libraries tied to a deployable unit. Each measure reads the relations of a
 * finished `Units` and backs its smells with the offending links as facts. Call loops come from
 * `components::find`, while the other two measures judge one unit at a time from its own
 * dependencies and the degrees of their targets, and report it only if some dependency is kept.
 * Results follow ascending id order.
 */
#include <fmt/format.h>

#include "report/architecture/architecture.hpp"
#include "core/i18n.hpp"

namespace tiravelon::architecture {

namespace {

constexpr std::string_view CALL_CYCLE_EXPLANATION =
    "Ces services s'appellent en boucle et attendent chacun la réponse de l'autre : ils ne se déploient, ne se "
    "testent ni ne tombent en panne séparément (monolithe distribué). Remplacer un sens par un message, ou "
    "regrouper les responsabilités.";
constexpr std::string_view UNSTABLE_EXPLANATION =
    "Une unité dont d'autres dépendent s'appuie sur des unités qui changent plus qu'elle : chacun de leurs "
    "changements se propage à ses dépendants. Inverser la dépendance (interface du côté stable) ou déplacer le code "
    "instable.";
constexpr std::string_view LAYERING_EXPLANATION =
    "Une bibliothèque qui dépend d'une unité déployable inverse les couches : elle ne peut plus être réutilisée ni "
    "livrée sans ce service, et tout changement du service la touche. Déplacer le code partagé vers la "
    "bibliothèque, ou définir une interface qu'elle expose et que le service implémente.";

constexpr std::string_view DEPLOYABLE[] = {"app", "infra", "worker", "service", "gateway"};

std::string joined_names(std::span<const std::string_view> ids, const NameOf& name) {
  std::string out;
  for (std::string_view id : ids) {
    if (!out.empty()) out += ", ";
    out += name(id);
  }
  return out;
}

std::string pct(double x) { return fmt::format("{:.0f} %", x * 100.0); }

// A unit without a card yields an empty kind, which matches neither "library" nor a deployable
// kind, so `layering` passes it by.
std::string_view kind_of(const Units& units, std::string_view unit) {
  auto it = units.kinds.find(unit);
  return it == units.kinds.end() ? std::string_view{} : it->second;
}

}  // namespace

std::vector<Smell> call_cycles(const Units& units, const NameOf& name) {
  std::vector<Smell> out;
  for (const std::vector<std::string_view>& members : components::find(units.calls)) {
    Smell s;
    s.title = fmt::format("Cycle d'appels synchrones entre {}", joined_names(members, name));
    for (std::string_view u : members) {
      s.units.emplace_back(u);
      // Every member has an outgoing call inside its component, so `at` finds an entry.
      for (const auto& [t, link] : units.calls.at(u)) {
        // `components::find` returns members in ascending order, which the binary search relies
        // on; calls that leave the cycle are not listed as facts.
        if (std::binary_search(members.begin(), members.end(), t)) {
          s.facts.emplace_back(fmt::format("{} appelle {} et attend sa réponse", name(u), name(t)), link);
        }
      }
    }
    s.kind = "cycle-appels";
    s.explanation = CALL_CYCLE_EXPLANATION;
    out.push_back(std::move(s));
  }
  return out;
}

std::vector<Smell> unstable_dependencies(const Units& units, const NameOf& name) {
  std::vector<Smell> out;
  // The share of a unit's links that point outwards: 3 dependents and 1 dependency give 1 / 4 =
  // 0.25. A unit with no links counts as fully stable, which also avoids dividing zero by zero.
  auto instability = [&](std::string_view u) {
    const double in = static_cast<double>(units.in_degree(u));
    const double dep = static_cast<double>(units.out_degree(u));
    return in + dep == 0 ? 0.0 : dep / (in + dep);
  };
  for (std::string_view u : units.units) {
    auto entry = units.deps.find(u);
    if (entry == units.deps.end()) continue;
    const uint64_t in = units.in_degree(u);
    const uint64_t dep = entry->second.size();
    const double mine = instability(u);
    std::vector<std::pair<std::string, const Edge*>> kept;
    for (const auto& [v, link] : entry->second) {
      const double theirs = instability(v);
      // A unit nobody depends on has instability 1, which no target can exceed, so it drops out
      // here without a check of its own.
      if (theirs > mine)
        kept.emplace_back(fmt::format("{} dépend de {} (instabilité {})", name(u), name(v), pct(theirs)), link);
    }
    // The share must exceed 0.3: 1 of 3 dependencies is enough, 1 of 4 is not.
    if (kept.empty() || !(static_cast<double>(kept.size()) / static_cast<double>(dep) > 0.3)) continue;
    Smell s;
    s.title = fmt::format("{} dépend de {} sur {}", name(u), kept.size(),
                          labelled_fr(dep, "unité moins stable qu'elle", "unités moins stables qu'elle"));
    s.units.emplace_back(u);
    s.facts.emplace_back(
        fmt::format("{} : instabilité {} ({} dépendant(s), {} dépendance(s))", name(u), pct(mine), in, dep), nullptr);
    for (auto& f : kept) s.facts.push_back(std::move(f));
    s.kind = "dependance-instable";
    s.explanation = UNSTABLE_EXPLANATION;
    s.source = SMELL_CATALOGUE;
    out.push_back(std::move(s));
  }
  return out;
}

std::vector<Smell> layering(const Units& units, const NameOf& name) {
  std::vector<Smell> out;
  for (const auto& [u, targets] : units.deps) {
    if (kind_of(units, u) != "library") continue;
    std::vector<std::string_view> kept;
    // Collects facts during the scan and is dropped if no target qualifies; the title needs the
    // complete `kept` list, so it is set afterwards.
    Smell s;
    for (const auto& [v, link] : targets) {
      const std::string_view kind = kind_of(units, v);
      const bool deployable = std::find(std::begin(DEPLOYABLE), std::end(DEPLOYABLE), kind) != std::end(DEPLOYABLE);
      // `u` itself is a dependent of `v`, so a degree below 2 means no other unit depends on `v`.
      if (!deployable || units.in_degree(v) >= 2) continue;
      kept.push_back(v);
      s.facts.emplace_back(
          fmt::format("{} ({}) dépend à la compilation de {} ({})", name(u), kind_of(units, u), name(v), kind), link);
    }
    if (kept.empty()) continue;
    s.title = fmt::format("La bibliothèque {} dépend de {}", name(u), joined_names(kept, name));
    s.units.emplace_back(u);
    for (std::string_view v : kept) s.units.emplace_back(v);
    s.kind = "violation-de-couches";
    s.explanation = LAYERING_EXPLANATION;
    out.push_back(std::move(s));
  }
  return out;
}

}  // namespace tiravelon::architecture
