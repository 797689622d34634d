/*
 * Scans the target, derives a guide from its graph and prints it as JSON or Markdown. Scan, lookup
 * and rendering failures return before anything is printed.
 */
#include "surface/cli/insights_command.hpp"

#include "core/text.hpp"
#include "discover/scan.hpp"

namespace tiravelon::cli {

const insight::Card* find_card(std::span<const insight::Card> cards, std::string_view text) {
  for (const insight::Card& c : cards) {
    // With text "b", unit "a:b" matches but "a:xb" does not: the byte before the suffix must be a
    // colon, and the strict size test keeps its index in range.
    if (c.unit == text || ascii_iequal(c.name, text) ||
        (c.unit.size() > text.size() && std::string_view(c.unit).ends_with(text) &&
         c.unit[c.unit.size() - text.size() - 1] == ':')) {
      return &c;
    }
  }
  return nullptr;
}

Result<void> insights(const Insights& command, const Streams& streams) {
  auto scanned = discover::discover(command.path, discover::Keep::nothing);
  if (!scanned) return std::unexpected(std::move(scanned.error()));
  const insight::Insights guide = insight::insights(scanned->graph, insight::today());

  const insight::Card* chosen = nullptr;
  if (command.unit) {
    chosen = find_card(guide.cards, *command.unit);
    if (chosen == nullptr) return fail("unité introuvable : {}", *command.unit);
  }
  // JSON carries the whole guide even when a unit is named; the lookup then only rejects an
  // unknown one.
  if (command.json) {
    auto json = insight::to_pretty_json(guide);
    if (!json) return std::unexpected(std::move(json.error()));
    return print(streams.out, *json + "\n");
  }
  auto text = chosen ? insight::markdown(guide, chosen->unit) : insight::markdown(guide);
  if (!text) return std::unexpected(std::move(text.error()));
  return print(streams.out, *text);
}

}  // namespace tiravelon::cli
