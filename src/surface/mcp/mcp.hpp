#pragma once
// The tool server for AI agents: JSON-RPC 2.0, one message per line, over standard input and
// output, as the Model Context Protocol frames it. It offers four read-only tools over the map of
// one target folder, and keeps nothing between messages: every tool call scans the folder again,
// so an answer always reflects the folder as it is at that moment.
//
// Every text here is French or fixed English and never goes through the translation table; the
// reports the tools return follow their own language rules. Everything a tool returns is map
// text carried as data inside JSON strings.

#include <cstddef>
#include <filesystem>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/error.hpp"
#include "core/graph.hpp"

namespace tiravelon::mcp {

using Json = nlohmann::json;

/// The versions an "initialize" request can settle on, the first being the default.
inline constexpr std::string_view NEGOTIABLE_VERSIONS[] = {"2025-11-25", "2025-06-18", "2025-03-26"};
/// Named in a request's `_meta`, selects the stateless form of results.
inline constexpr std::string_view STATELESS_VERSION = "2026-07-28";
/// The longest line the loop reads; the rest of a longer line is skipped and the line refused.
inline constexpr size_t MAX_LINE_BYTES = size_t{4} << 20;
/// The deepest nesting of arrays and objects a message may have; a deeper one is refused unread.
inline constexpr size_t MAX_DEPTH = 256;
/// The most elements the search lists (it still counts all of them).
inline constexpr size_t SEARCH_LIMIT = 40;

/// Makes `target` canonical, writes the banner "tiravelon mcp : cible {}" on standard error and
/// answers the messages of standard input on standard output until the input ends. Fails at once,
/// before any output, when the target cannot be made canonical; fails on a read, write or flush
/// fault.
Result<void> serve(std::filesystem::path target);

/// The loop of `serve` over given streams, with a target already canonical: reads `in` line by
/// line, answers each message on `out` (compact JSON, one line, flushed) and ends with success at
/// the end of `in`. A line that is not UTF-8, not JSON, nested deeper than `MAX_DEPTH` or longer
/// than `MAX_LINE_BYTES` gets a parse error and the loop goes on. Fails only when `out` fails.
Result<void> serve_lines(std::istream& in, std::ostream& out, const std::filesystem::path& target);

/// The answer to one parsed message, or nothing for a notification, a response, a batch or a
/// scalar.
std::optional<Json> handle(const Json& message, const std::filesystem::path& target);

/// The error answer: "error" with "code", "data" (only when given) and "message", then "id" and
/// "jsonrpc".
Json error(Json id, int64_t code, std::string_view message, std::optional<Json> data = std::nullopt);

/// The server information object: "name" "tiravelon", "version" "0.1.0".
Json server_info();

/// The four tool descriptions, in listing order.
Json tools();

/// The hints every tool carries: read-only, idempotent, closed world, not destructive.
Json read_only();

/// The result of one "tools/call" with `params` (any JSON value). Never fails: every fault is a
/// result whose "isError" is true. A name that is not a tool scans nothing.
Json call(const Json& params, const std::filesystem::path& target);

/// A tool result holding one text: "content" [{"text", "type": "text"}] and "isError".
Json text_result(std::string text, bool is_error);

/// The answer of the `chercher` tool on `map` for the trimmed text `text` as typed.
std::string search(const Graph& map, std::string_view text);

}  // namespace tiravelon::mcp
