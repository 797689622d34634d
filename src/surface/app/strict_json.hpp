#pragma once
// Reading the small JSON records of the data folder and of the page's requests strictly: one
// value, white space around it allowed, nothing else after it, and no key twice in one object.

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tiravelon::app {

/// The value of `text`, or nothing when it is not one JSON value or repeats a key in an object.
std::optional<nlohmann::json> parse_strict(std::string_view text);

}  // namespace tiravelon::app
