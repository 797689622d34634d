/*
 * Rewrites route patterns as plain text so that different spellings can be compared. One function
 * reduces each brace parameter to its bare name, the other expands square-bracketed optional parts
 * by recursion. They share no state, and neither reports an unclosed bracket.
 */
#include "core/routes.hpp"

#include <algorithm>

namespace tiravelon {

std::string canonical_route(std::string_view route) {
  std::string out;
  out.reserve(route.size());
  size_t i = 0;
  while (i < route.size()) {
    char c = route[i];
    if (c != '{') {
      out += c;
      ++i;
      continue;
    }
    // Collect up to the matching '}'; braces are ASCII so byte scanning is exact on UTF-8.
    size_t depth = 1;
    size_t start = ++i;
    size_t end = route.size();
    // Counting depth lets a constraint hold braces of its own: in {id:[0-9]{2}} the brace after 2
    // only lowers the depth to 1, and the later cut at ':' leaves id. Without a matching brace,
    // end stays at the route's size, so /a/{id becomes /a/{id}.
    while (i < route.size()) {
      if (route[i] == '{') {
        ++depth;
      } else if (route[i] == '}' && --depth == 0) {
        end = i;
        break;
      }
      ++i;
    }
    std::string_view inner = route.substr(start, end - start);
    i = end == route.size() ? end : end + 1;
    size_t stars = inner.find_first_not_of('*');
    inner = stars == std::string_view::npos ? std::string_view{} : inner.substr(stars);
    inner = inner.substr(0, inner.find_first_of(":=?"));
    out += '{';
    out += inner;
    out += '}';
  }
  if (!out.empty() && out.back() == '/' && !(out.size() >= 2 && out[out.size() - 2] == ' ')) {
    out.pop_back();
  }
  return out;
}

std::vector<std::string> route_variants(std::string_view route, size_t limit) {
  size_t open = route.find('[');
  if (open == std::string_view::npos) return {std::string(route)};
  size_t depth = 0;
  size_t close = std::string_view::npos;
  for (size_t i = open; i < route.size(); ++i) {
    if (route[i] == '[') {
      ++depth;
    } else if (route[i] == ']' && --depth == 0) {
      close = i;
      break;
    }
  }
  if (close == std::string_view::npos) return {std::string(route)};
  std::string_view prefix = route.substr(0, open);
  std::string_view inside = route.substr(open + 1, close - open - 1);
  std::string_view rest = route.substr(close + 1);
  limit = std::max<size_t>(limit, 1);
  std::vector<std::string> out;
  std::vector<std::string> insides = route_variants(inside, limit);
  // Tails form the outer loop, so a[b][c] gives a, ab, ac, abc, and a limit of 3 stops after ac.
  for (const std::string& tail : route_variants(rest, limit)) {
    out.push_back(std::string(prefix) + tail);
    for (const std::string& mid : insides) {
      if (out.size() >= limit) return out;
      out.push_back(std::string(prefix) + mid + tail);
    }
    if (out.size() >= limit) return out;
  }
  return out;
}

}  // namespace tiravelon
