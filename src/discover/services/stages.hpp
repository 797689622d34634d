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

/// Reads one compose file (source `file`): what each service runs, and the links its
/// environment values make to the other services of the file.
void compose(Ctx& ctx, uint64_t file, const ImageIndex& index);

/// The units, other than the context unit `context_unit`, whose folders hold the program that
/// a Dockerfile's CMD or ENTRYPOINT lines start; paths are taken relative to `context_dir`.
std::set<std::string> entrypoint_unit(std::span<const UnitInfo> units, uint64_t repo, std::string_view dockerfile,
                                      std::string_view context_dir, const UnitInfo* context_unit);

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

}  // namespace tiravelon::services
