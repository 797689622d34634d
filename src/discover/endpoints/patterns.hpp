#pragma once
// The fixed patterns of the interface extractors, kept in one table so that a test can compile
// every one of them. Private to the interface extractor.

#include <cstddef>
#include <span>
#include <string_view>

#include "core/regex.hpp"

namespace tiravelon::endpoints {

/// The fixed patterns, one per declaration form read.
enum class Pat : size_t {
  PY_ROUTE,
  PY_METHODS,
  PY_GRPC,
  JAVA_GRPC,
  JAVA_MAPPING,
  GO_HANDLE,
  GO_METHODS,
  GO_REGISTER,
  CS_GROUP,
  CS_MAP,
  CS_GRPC_IMPL,
  CS_ROUTE_ATTR,
  CS_CLASS,
  CS_HTTP_ATTR,
  CS_USING_STATIC,
  CS_GRPC_STATIC,
  RAZOR_PAGE,
  PROTO_PACKAGE,
  PROTO_SERVICE,
  PROTO_RPC,
  DJANGO_ROUTE,
  DJANGO_STATIC,
  DJANGO_ROOT,
  DJANGO_CONVERTER,
  CS_MAP_HANDLER,
  TYPE_NAME,
  FEIGN_CLIENT,
  FEIGN_MAPPING,
  COUNT,
};

/// One entry of the table: which pattern, its name and its text.
struct PatternDef {
  Pat id;
  std::string_view name;
  std::string_view text;
};

/// Every fixed pattern, in `Pat` order.
std::span<const PatternDef> pattern_table();

/// The compiled form of pattern `p`; the whole table is compiled once, on first use, and shared
/// read-only by every thread.
const Regex& pattern(Pat p);

}  // namespace tiravelon::endpoints
