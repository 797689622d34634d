#pragma once
// The service stages the driver runs on one context, and the helpers they expose for tests.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "discover/services/context.hpp"

namespace tiravelon::services {

/// True for a file the compose stage reads: a YAML file named "docker-compose…" or "compose.…"
/// (ASCII case ignored) that is not a template.
bool is_compose_file(const Source& s);

/// Reads one compose file (source `file`): what each service runs, and the links its
/// environment values make to the other services of the file.
void compose(Ctx& ctx, uint64_t file, const ImageIndex& index);

/// The units, other than the context unit `context_unit`, whose folders hold the program that
/// a Dockerfile's CMD or ENTRYPOINT lines start; paths are taken relative to `context_dir`.
std::set<std::string> entrypoint_unit(const Units& units, uint64_t repo, std::string_view dockerfile,
                                      std::string_view context_dir, const UnitInfo* context_unit);

/// Whether the Kubernetes stage reads `f`: a YAML file with "kind:" in it that is neither a
/// template nor a compose file.
bool kubernetes_reads(const Source& f);
/// Every source whose text or presence may change what the Spring stage finds: compose files,
/// configuration files, and the files it searches for references that hold any.
bool spring_reads(const Source& s);
/// Whether the Cloudflare stage reads `s`.
bool wrangler_reads(const Source& s);
/// Whether the integration-event stage reads `s`.
bool events_read(const Source& s);
/// Whether the .NET configuration stage reads the text of `src` (it also looks for service
/// files by path among every source).
bool dotnet_config_reads(const Source& src);

/// Links containers to the workloads that the Kubernetes Services named in their environment select.
void kubernetes(Ctx& ctx, const ImageIndex& index);

/// The scalar entries of a mapping, by key (the later of two equal keys wins); empty otherwise.
std::map<std::string, std::string> string_map(const yaml::Yaml* node);

/// Service-discovery links and gateway routes from Spring configuration and code.
void spring(Ctx& ctx, const ImageIndex& index);

namespace gateway_routes {
/// Name and arguments of one gateway predicate or filter, in shortcut ("Path=/a,/b") or full
/// (name and args) form; nothing for any other node.
std::optional<std::pair<std::string, std::vector<std::string>>> parts(const yaml::Yaml& item);
}  // namespace gateway_routes

/// Resources that Cloudflare workers bind and the asset folders they serve.
void wrangler(Ctx& ctx);

/// Reads one .NET application host (source `file`): the projects and resources it declares,
/// and a link for every reference a project is given to another project or to a resource.
void aspire(Ctx& ctx, uint64_t file);

/// Endpoint and connection-string links from the web.config and app.config files of the units,
/// matched against the addresses their launch settings and project files listen on.
void dotnet_config(Ctx& ctx);

/// Front ends linked to the back ends that listen on the local ports their development servers
/// proxy paths to (rule "dev-server.proxy@1"); a rule reaching several back ends gives one link
/// to each, marked "ambiguous", for the scan to settle against the routes they expose.
void dev_proxy(Ctx& ctx);

/// Integration events of C# code: a topic per event that is published or consumed, the units
/// that publish and consume it, and a link from each publisher to each other consumer.
void events(Ctx& ctx);

}  // namespace tiravelon::services

namespace tiravelon::infra {
/// Deployment links from Dockerfiles, Helm charts, compose builds, skaffold, CI pipelines and
/// Terraform, flushed into the context (the area's own header is discover/infra/infra.hpp).
void extract(services::Ctx& ctx, const services::ImageIndex& index);
}  // namespace tiravelon::infra
