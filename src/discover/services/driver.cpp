// The service extraction: one context, the stages in a fixed order, and the finish that keeps
// only the resource nodes some link reaches.
#include <set>

#include "core/text.hpp"
#include "discover/services/images.hpp"
#include "discover/services/stages.hpp"

namespace tiravelon::services {

bool is_compose_file(const Source& s) {
  std::string name = ascii_lower(file_name(s.path));
  if (!name.ends_with(".yaml") && !name.ends_with(".yml")) return false;
  if (s.text.find("{{") != std::string_view::npos) return false;
  return name.starts_with("docker-compose") || name.starts_with("compose.");
}

Extracted extract(std::span<const Source> sources, std::span<const UnitInfo> units) {
  Ctx ctx;
  ctx.sources = sources;
  ctx.units = units;
  ImageIndex index;

  if (!sources.empty()) {
    // Images built from scanned folders must be known before any workload is read.
    fill_image_index(index, sources, ctx.lookups());

    // Compose files, in source order. .NET application hosts (".cs" files creating a
    // distributed application) are read in this same pass, between them.
    for (uint64_t i = 0; i < sources.size(); ++i) {
      const Source& s = sources[i];
      if (is_compose_file(s)) {
        compose(ctx, i, index);
      } else if (ascii_lower(file_name(s.path)).ends_with(".cs") &&
                 s.text.find("DistributedApplication.CreateBuilder") != std::string_view::npos) {
        aspire(ctx, i);
      }
    }
  }

  kubernetes(ctx, index);
  spring(ctx, index);
  dotnet_config(ctx);
  wrangler(ctx);
  dev_proxy(ctx);
  events(ctx);
  // Infrastructure last: container files, charts, compose builds, skaffold, CI pipelines, Terraform.
  infra::extract(ctx, index);

  // Finish: a resource node stays only when some link reaches it.
  std::set<std::string_view> targets;
  for (const Link& l : ctx.links) targets.insert(l.to);
  for (auto& [id, node] : ctx.resources) {
    if (targets.contains(id)) ctx.nodes.push_back(std::move(node));
  }
  return Extracted{.links = std::move(ctx.links),
                   .nodes = std::move(ctx.nodes),
                   .unresolved = std::move(ctx.unresolved),
                   .routes = std::move(ctx.routes),
                   .service_names = std::move(ctx.service_names)};
}

}  // namespace tiravelon::services
