// ASP.NET routes: minimal-API maps under the MapGroup prefixes of their file, controller
// attribute routes, gRPC service implementations, and the page routes of Razor pages.
#include <map>
#include <string>
#include <vector>

#include "core/text.hpp"
#include "discover/endpoints/families.hpp"
#include "discover/endpoints/patterns.hpp"

namespace tiravelon::endpoints {

namespace {

// The [Http…] attributes after the first [Route] of the file, under that route's template. The
// controllers of older .NET projects are read elsewhere, with their conventional routes.
void controller_routes(std::string_view blanked, size_t file, std::vector<Found>& out) {
  auto route = pattern(Pat::CS_ROUTE_ATTR).find(blanked);
  if (!route) return;
  const size_t after = route->end();
  std::string_view controller;
  if (auto cls = pattern(Pat::CS_CLASS).find(blanked, after)) {
    controller = cls->group(1);
    if (controller.size() >= 10 && controller.ends_with("Controller")) controller.remove_suffix(10);
  }
  const std::string base = replace_all(route->group(1), "[controller]", controller);
  for (const Match& m : pattern(Pat::CS_HTTP_ATTR).find_all(blanked.substr(after))) {
    std::string_view own = m.group(2);
    std::string path;
    if (!own.empty() && (own.starts_with('/') || own.starts_with("~/"))) {
      while (own.starts_with('~')) own.remove_prefix(1);
      path = join_route("", own);
    } else {
      path = join_route(base, own);
    }
    out.push_back(Found{http_label(m.group(1), path), "http", file, after + m.start(), "aspnet.controller-route@1"});
  }
}

}  // namespace

void csharp_routes(std::string_view blanked, size_t file, const ProtoMap& protos, std::vector<Found>& out,
                   bool legacy) {
  // Every group of the file is read first, so a map on a group declared further down still gets
  // its prefix; a parent declared further down is not known yet when its child is read.
  std::map<std::string, std::string, std::less<>> groups;
  for (const Match& m : pattern(Pat::CS_GROUP).find_all(blanked)) {
    auto parent = groups.find(m.group(2));
    std::string prefix = join_route(parent == groups.end() ? std::string_view() : parent->second, m.group(4));
    groups.insert_or_assign(std::string(m.group(1)), std::move(prefix));
  }
  for (const Match& m : pattern(Pat::CS_MAP).find_all(blanked)) {
    auto group = groups.find(m.group(1));
    std::optional<std::string_view> rule;
    std::string_view prefix;
    if (group != groups.end()) {
      prefix = group->second;
      rule = "aspnet.map-group@1";
    }
    out.push_back(Found{http_label(m.group(2), join_route(prefix, m.group(3))), "http", file, m.span(3).first, rule});
  }
  for (const Match& m : pattern(Pat::CS_GRPC_IMPL).find_all(blanked)) {
    grpc_methods(m.group(2), protos, m.span(2).first, file, out);
  }
  if (!legacy) controller_routes(blanked, file, out);
}

void razor_routes(std::string_view text, size_t file, std::vector<Found>& out) {
  for (const Match& m : pattern(Pat::RAZOR_PAGE).find_all(text)) {
    out.push_back(Found{"GET " + join_route("", m.group(1)), "http", file, m.span(1).first, std::nullopt});
  }
}

}  // namespace tiravelon::endpoints
