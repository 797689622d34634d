/*
 * Turns results, failures and refusals into HTTP answers by choosing a status, a content type and
 * a body, then handing them to `respond`, whose outcome goes back to the caller.
 */
#include "surface/serve/answers.hpp"

#include <nlohmann/json.hpp>

#include "surface/serve/http.hpp"
#include "core/map_file.hpp"

namespace tiravelon::serve {

Result<void> answer_json(platform::Connection& connection, std::string_view json) {
  return respond(connection, "200 OK", JSON_TYPE, json);
}

Result<void> answer_error(platform::Connection& connection, std::string_view message, std::string_view status) {
  // Building the body as JSON escapes quotes and line feeds in the message, which pasted text
  // would not.
  nlohmann::json body = {{"error", std::string(message)}};
  return respond(connection, status, JSON_TYPE, json_text(body, JsonLayout::compact));
}

Result<void> answer_result(platform::Connection& connection, const AnswerResult& result) {
  // A failure gets the default status of `answer_error`, 404, whatever its cause.
  return result.ok ? answer_json(connection, result.text) : answer_error(connection, result.text);
}

Result<void> answer_busy(platform::Connection& connection, std::string_view message) {
  nlohmann::json body = {{"busy", true}, {"error", std::string(message)}};
  return respond(connection, "429 Too Many Requests", JSON_TYPE, json_text(body, JsonLayout::compact));
}

Result<void> answer_empty(platform::Connection& connection, std::string_view status) {
  return respond(connection, status, PLAIN_TYPE, "");
}

std::string error_message(const Error& error) { return error.message(); }

}  // namespace tiravelon::serve
