/*
 * Parses one JSON text while a callback tracks the keys of the objects still open, since the
 * parser alone accepts a repeated key and keeps one value for it.
 */
#include "surface/app/strict_json.hpp"

#include <set>
#include <string>
#include <vector>

namespace tiravelon::app {

std::optional<nlohmann::json> parse_strict(std::string_view text) {
  using json = nlohmann::json;
  std::vector<std::set<std::string>> open;  // the keys seen in each object being read
  bool repeated = false;
  json::parser_callback_t seen = [&](int, json::parse_event_t event, json& parsed) {
    switch (event) {
      case json::parse_event_t::object_start:
        open.emplace_back();
        break;
      case json::parse_event_t::key:
        // Checks the innermost object alone: {"a":{"a":1}} passes, {"a":1,"a":2} is refused.
        if (!open.empty() && !open.back().insert(parsed.get<std::string>()).second) repeated = true;
        break;
      case json::parse_event_t::object_end:
        if (!open.empty()) open.pop_back();
        break;
      default:
        break;
    }
    return true;
  };
  json value = json::parse(text.begin(), text.end(), seen, false);
  // With exceptions off, a syntax error arrives as a discarded value.
  if (value.is_discarded() || repeated) return std::nullopt;
  return value;
}

}  // namespace tiravelon::app
