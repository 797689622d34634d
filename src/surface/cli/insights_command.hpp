#pragma once
// `insights`: scans the target and prints its reading guide, as Markdown or as JSON.

#include <span>
#include <string_view>

#include "surface/cli/grammar.hpp"
#include "report/insight/insights.hpp"
#include "surface/cli/output.hpp"
#include "core/error.hpp"

namespace tiravelon::cli {

/// The first card, in list order, whose unit id is `text`, whose name equals `text` with A-Z
/// folded (same length in bytes), or whose unit id ends with ":" and `text`; null when none.
const insight::Card* find_card(std::span<const insight::Card> cards, std::string_view text);

/// Runs `insights`: a unit that names no card is the error "unité introuvable : {unit}", with
/// or without JSON.
Result<void> insights(const Insights& command, const Streams& streams);

}  // namespace tiravelon::cli
