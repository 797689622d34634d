/*
 * Resolves a reference against a folder purely as text, on one stack that the base fills and the
 * reference pushes to or pops.
 */
#include "discover/normalize.hpp"

#include <vector>

namespace tiravelon::discover {

std::optional<std::string> normalize(std::string_view base, std::string_view reference) {
  std::vector<std::string_view> stack;
  auto split = [](std::string_view text, auto&& each) {
    size_t pos = 0;
    while (true) {
      size_t slash = text.find('/', pos);
      each(text.substr(pos, slash == std::string_view::npos ? std::string_view::npos : slash - pos));
      if (slash == std::string_view::npos) break;
      pos = slash + 1;
    }
  };
  // A "." or ".." in the base stays as an ordinary segment.
  split(base, [&](std::string_view piece) {
    if (!piece.empty()) stack.push_back(piece);
  });
  // The split cannot stop early, so this turns the remaining pieces into no-ops: "a" with
  // "../../b" fails at the second "..".
  bool escaped = false;
  split(reference, [&](std::string_view piece) {
    if (escaped || piece.empty() || piece == ".") return;
    if (piece == "..") {
      if (stack.empty()) {
        escaped = true;
        return;
      }
      stack.pop_back();
      return;
    }
    stack.push_back(piece);
  });
  if (escaped) return std::nullopt;
  std::string out;
  for (std::string_view piece : stack) {
    if (!out.empty()) out += '/';
    out += piece;
  }
  // Empty, not nullopt, when everything was popped, as for "a" with "..".
  return out;
}

}  // namespace tiravelon::discover
