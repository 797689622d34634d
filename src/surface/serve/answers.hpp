#pragma once
// The answer forms every route shares, and the routes the table names outside its own file.

#include <string>
#include <string_view>
#include <variant>

#include "surface/serve/routes.hpp"
#include "core/error.hpp"

namespace tiravelon::serve {

inline constexpr std::string_view JSON_TYPE = "application/json";
inline constexpr std::string_view PLAIN_TYPE = "text/plain";

/// A computed answer: the JSON text, or the message of a failure.
struct AnswerResult {
  bool ok = false;
  std::string text;  ///< the JSON text, or the failure's message
  static AnswerResult success(std::string json) { return {true, std::move(json)}; }
  static AnswerResult failure(std::string message) { return {false, std::move(message)}; }
};

/// 200 with the JSON text, or 404 with {"error": message}.
Result<void> answer_result(platform::Connection& connection, const AnswerResult& result);
/// 200 with the JSON text.
Result<void> answer_json(platform::Connection& connection, std::string_view json);
/// `status` (404 unless told otherwise) with {"error": message}.
Result<void> answer_error(platform::Connection& connection, std::string_view message,
                          std::string_view status = "404 Not Found");
/// 429 with {"busy": true, "error": message}.
Result<void> answer_busy(platform::Connection& connection, std::string_view message);
/// `status` with an empty "text/plain" body.
Result<void> answer_empty(platform::Connection& connection, std::string_view status);

/// The text of an error's outermost message alone.
std::string error_message(const Error& error);

// Report routes.
Result<void> get_impact(Call& c);
Result<void> get_path(Call& c);
Result<void> get_report(Call& c);
Result<void> get_front(Call& c);
Result<void> get_history(Call& c);
Result<void> get_refs(Call& c);
Result<void> get_diff(Call& c);

// Workspace routes.
Result<void> get_source(Call& c);
Result<void> get_survey(Call& c);
Result<void> post_open(Call& c);
Result<void> post_pick(Call& c);
Result<void> post_locate(Call& c);
Result<void> post_open_folder(Call& c);
Result<void> post_forget(Call& c);

}  // namespace tiravelon::serve
