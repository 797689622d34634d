#pragma once
// Writers of one object member each (key then value) over a `JsonWriter`, shared by the reports
// that write their JSON forms by hand.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/map_file.hpp"

namespace tiravelon::json_members {

/// The member `key` with a string value.
inline void text(JsonWriter& w, std::string_view key, std::string_view value) {
  w.key(key);
  w.string(value);
}

/// The member `key` with a string value, or `null` without one.
inline void optional_text(JsonWriter& w, std::string_view key, const std::optional<std::string>& value) {
  w.key(key);
  if (value) {
    w.string(*value);
  } else {
    w.null();
  }
}

/// The member `key` with a boolean value.
inline void flag(JsonWriter& w, std::string_view key, bool value) {
  w.key(key);
  w.boolean(value);
}

/// The member `key` with an unsigned integer value.
inline void count(JsonWriter& w, std::string_view key, uint64_t value) {
  w.key(key);
  w.number(value);
}

/// The member `key`: an array of strings.
inline void texts(JsonWriter& w, std::string_view key, std::span<const std::string> values) {
  w.key(key);
  w.begin_array();
  for (const std::string& v : values) w.string(v);
  w.end_array();
}

/// The member `key`: an array of objects, the members of each written by `write`.
template <class T, class Write>
void objects(JsonWriter& w, std::string_view key, const std::vector<T>& items, Write write) {
  w.key(key);
  w.begin_array();
  for (const T& item : items) {
    w.begin_object();
    write(item);
    w.end_object();
  }
  w.end_array();
}

}  // namespace tiravelon::json_members
