// Lines an agent's client may send to the tool server. Whatever the bytes, the loop ends with
// success, writes at most one answer per line, and every answer is one line of JSON-RPC 2.0.

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "surface/mcp/mcp.hpp"
#include "input.hpp"

int tiravelon::fuzz::one_input(const uint8_t* data, size_t size) {
  using namespace tiravelon;
  const std::string input(fuzz::text_of(data, size));
  std::istringstream in(input);
  std::ostringstream out;
  // A target that does not exist: a tool call answers its scan failure without reading anything.
  fuzz::check(mcp::serve_lines(in, out, "/nonexistent/tiravelon-fuzz").has_value(), "the loop failed");
  size_t lines = 0;
  for (char c : input) lines += c == '\n';
  if (!input.empty() && !input.ends_with('\n')) ++lines;
  std::istringstream answers(out.str());
  size_t count = 0;
  for (std::string line; std::getline(answers, line); ++count) {
    const auto answer = mcp::Json::parse(line, nullptr, false);
    fuzz::check(answer.is_object() && answer.value("jsonrpc", "") == "2.0", "an answer is not JSON-RPC 2.0");
    fuzz::check(answer.contains("id") && (answer.contains("result") != answer.contains("error")),
                "an answer has no id, or not exactly one of result and error");
  }
  fuzz::check(count <= lines, "more answers than lines");
  return 0;
}
