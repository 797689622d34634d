#pragma once
// Reading JSON that the program did not write (messages of the tool server, bodies of the local
// server's requests, the data folder's stores, cached analyses) without letting an exception of
// the JSON library escape: whatever the bytes, a value or an error comes back.

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/error.hpp"

namespace tiravelon {

/// What a reader makes of a key given twice in one object.
enum class RepeatedKeys : uint8_t {
  last_wins,  ///< the later value replaces the earlier one
  refused,    ///< the text does not read
};

/// The one JSON value of `text`, white space around it allowed. The error's message is the
/// reader's description of the fault: not JSON, something after the value, a number beyond the
/// range of a double, or (when refused) a repeated key. Never throws for any text.
Result<nlohmann::json> read_json(std::string_view text, RepeatedKeys keys = RepeatedKeys::last_wins);

/// The description of a fault of the JSON library, without its "[json.exception.…] " tag.
std::string json_fault_text(const std::exception& e);

}  // namespace tiravelon
