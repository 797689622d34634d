#pragma once
// The fixed patterns of the legacy .NET extractors, kept in one table so that a test can compile
// every one of them. Private to the legacy extractors.

#include <cstddef>
#include <span>
#include <string_view>

#include "core/regex.hpp"

namespace tiravelon::legacy {

/// The fixed patterns, one per form read.
enum class Pat : size_t {
  CLASS_START,
  INTERFACE_START,
  SPACES,
  MAP_ROUTE,
  STRING,
  DEFAULTS,
  DEFAULT_ENTRY,
  URL_ARG,
  ROUTE_TEMPLATE_ARG,
  METHOD,
  HTTP_VERB,
  ACCEPT_VERBS,
  ACTION_NAME,
  ROUTE_ATTR,
  ROUTE_PREFIX,
  CONSTRAINT,
  SVC_SERVICE,
  ASMX_CLASS,
  SERVICE_HOST,
  OPERATION,
  WEB_METHOD,
  MAP_PAGE_ROUTE,
  CLIENT_BASE,
  CONTRACT_METHOD,
  MEMBER_CALL,
  WORD,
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

}  // namespace tiravelon::legacy
