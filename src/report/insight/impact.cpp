/*
 * Passes the target to the explore module, then either forwards its error unchanged or renders
 * what it found as Markdown.
 */
#include "report/explore/explore.hpp"
#include "report/insight/insights.hpp"

namespace tiravelon::insight {

Result<std::string> impact(const Graph& map, std::string_view target) {
  auto found = explore::impact_of(map, target);
  if (!found) return std::unexpected(std::move(found.error()));
  return explore::impact_markdown(*found);
}

}  // namespace tiravelon::insight
