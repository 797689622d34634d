#pragma once
// HTTP routes of every framework dialect brought to one comparable form.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tiravelon {

/// The route with each parameter reduced to `{name}` (no stars, constraints, defaults or optional
/// marks) and one trailing '/' removed unless it follows a space ("GET /" stays).
std::string canonical_route(std::string_view route);

/// Every concrete route that the square-bracketed optional parts of `route` stand for, the form
/// without each optional part first; at least one, duplicates kept. At most `limit` (at least
/// one) are made, the first ones of that order: n optional parts stand for 2^n routes.
std::vector<std::string> route_variants(std::string_view route, size_t limit = SIZE_MAX);

}  // namespace tiravelon
