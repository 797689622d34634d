#include "core/json_read.hpp"

#include <optional>
#include <set>
#include <vector>

namespace tiravelon {

Result<nlohmann::json> read_json(std::string_view text, RepeatedKeys keys) {
  using json = nlohmann::json;
  std::vector<std::set<std::string>> open;  // the keys seen in each object being read
  std::optional<std::string> repeated;
  json::parser_callback_t seen = nullptr;
  if (keys == RepeatedKeys::refused) {
    seen = [&](int, json::parse_event_t event, json& parsed) {
      switch (event) {
        case json::parse_event_t::object_start:
          open.emplace_back();
          break;
        case json::parse_event_t::key:
          if (!open.empty() && !open.back().insert(parsed.get_ref<const std::string&>()).second && !repeated) {
            repeated = parsed.get<std::string>();
          }
          break;
        case json::parse_event_t::object_end:
          if (!open.empty()) open.pop_back();
          break;
        default:
          break;
      }
      return true;
    };
  }
  // Every fault of the reader is an exception (a number overflow is not a parse error but an
  // out-of-range one): all of them become the error here.
  try {
    json value = json::parse(text.begin(), text.end(), seen);
    if (repeated) return std::unexpected(Error(fmt::format("duplicate key \"{}\"", *repeated)));
    return value;
  } catch (const json::exception& e) {
    return std::unexpected(Error(json_fault_text(e)));
  }
}

std::string json_fault_text(const std::exception& e) {
  std::string_view what = e.what();
  if (what.starts_with("[json.exception.")) {
    if (size_t end = what.find("] "); end != std::string_view::npos) what.remove_prefix(end + 2);
  }
  return std::string(what);
}

}  // namespace tiravelon
