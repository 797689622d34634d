// The report routes: change impact, paths between two elements, the audit report, the front
// view of a front-end unit, the history of one repository, the references common to every
// repository and the comparison of two states of the target. Each takes what it needs of the
// state under the lock and computes without it.

#include <memory>

#include "cli/explore/explore.hpp"
#include "cli/insight/attrs.hpp"
#include "cli/insight/insights.hpp"
#include "cli/serve/answers.hpp"
#include "cli/serve/http.hpp"
#include "core/i18n.hpp"
#include "core/map_file.hpp"

namespace tiravelon::serve {

namespace {

std::shared_ptr<const Graph> loaded_map(const Handle& state) { return state->lock()->map; }

}  // namespace

Result<void> get_impact(Call& c) {
  auto map = loaded_map(c.state);
  auto impact = explore::impact_of(*map, c.request.param("target"));
  if (!impact) return answer_error(c.connection, error_text(impact.error()));
  std::string json = explore::to_json(*impact, JsonLayout::compact);
  emit(c.state, "info",
       trf("Impact de {} : {}", impact->name,
           insight::labelled(impact->hits.size(), "unité touchée", "unités touchées")));
  return answer_json(c.connection, json);
}

Result<void> get_path(Call& c) {
  auto map = loaded_map(c.state);
  const std::string_view from = c.request.param("from"), to = c.request.param("to");
  auto found = c.request.param("mode") == "flux" ? explore::flows(*map, from, to)
                                                 : explore::paths(*map, from, to, c.request.param("code") == "1");
  if (!found) return answer_error(c.connection, error_text(found.error()));
  std::string json = explore::to_json(*found, JsonLayout::compact);
  emit(c.state, "info",
       trf("Parcours {} → {} : {}", found->from_name, found->to_name,
           insight::labelled(found->routes.size(), "chemin", "chemins")));
  return answer_json(c.connection, json);
}

Result<void> get_report(Call& c) {
  auto map = loaded_map(c.state);
  return respond(c.connection, "200 OK", "text/markdown; charset=utf-8", explore::report(*map, insight::today()));
}

}  // namespace tiravelon::serve
