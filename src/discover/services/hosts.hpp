#pragma once
// Host names in configuration values, host-and-port of absolute URLs, resource kinds, and the
// link a reference from one workload to another becomes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "discover/services/context.hpp"

namespace tiravelon::services {

/// The loopback host name that local addresses are reported under.
inline constexpr std::string_view LOOPBACK = "localhost";

/// The host references of a configuration value, in order: (first label lowered, byte offset of
/// the host). A host inside the userinfo of a URL is never one.
std::vector<std::pair<std::string, size_t>> hosts(std::string_view value);

/// "host:port" and "/path" of an absolute URL (default port 443 for https, 80 otherwise; local
/// hosts as `LOOPBACK`), or nothing when the text is no absolute URL or its port is not numeric.
std::optional<std::pair<std::string, std::string>> host_port(std::string_view url);

/// "cache", "database", "broker", "search", "storage", "gateway", "identity", "ai" or "service",
/// from fragments of the name (ASCII case ignored).
std::string_view resource_kind(std::string_view name);

/// Links the workload running `from` to what `to` runs: "calls" to a unit, "uses" to a resource
/// node named `service` for an outside image. Nothing when `from` runs no unit.
void connect(Ctx& ctx, uint64_t repo, Runs from, Runs to, std::string_view rule, std::string_view via,
             std::string_view service, Place evidence);

/// Byte ranges [start, end) of the userinfo ("user:password@") of every "scheme://" URL in
/// `text`, sorted and with overlapping ranges merged.
std::vector<std::pair<size_t, size_t>> userinfo_spans(std::string_view text);

/// The range of `spans` (as `userinfo_spans` gives them) that holds `offset`, or null.
const std::pair<size_t, size_t>* span_at(const std::vector<std::pair<size_t, size_t>>& spans, size_t offset);

}  // namespace tiravelon::services
