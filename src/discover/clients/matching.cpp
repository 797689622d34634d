// Scoring of HTTP calls against route templates: parameters, wildcards, optional and catch-all
// segments, and the bracketed optional parts of a route.
#include <algorithm>

#include "core/routes.hpp"
#include "core/text.hpp"
#include "discover/clients/clients.hpp"

namespace tiravelon::clients {

namespace {

// Each optional part doubles the paths a route stands for: only the first variants are tried, and
// a route path longer than this is matched as written.
constexpr size_t MAX_EXPANDED_PATH = 1024;
constexpr size_t MAX_VARIANTS = 64;

enum class Kind { catch_all, optional, parameter, wildcard, literal };

bool is_parameter(std::string_view s) {
  return s.starts_with(':') || (s.size() >= 2 && s.front() == '{' && s.back() == '}');
}

Kind kind_of(std::string_view s) {
  if (s == "**") return Kind::catch_all;
  if (is_parameter(s)) {
    if (s.size() >= 2 && s[1] == '*') return Kind::catch_all;
    if (s.ends_with("?}") || (s.starts_with(':') && s.ends_with('?'))) return Kind::optional;
    return Kind::parameter;
  }
  if (s == "*") return Kind::wildcard;
  return Kind::literal;
}

std::vector<std::string> segments(std::string_view path) {
  std::vector<std::string> out;
  for (std::string_view s : split(path, '/')) {
    if (!s.empty()) out.emplace_back(s);
  }
  return out;
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool ascii_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The score of one route variant against the call's segments, or nothing.
std::optional<size_t> walk(const std::vector<std::string>& route, const std::vector<std::string_view>& call) {
  size_t score = 0;
  for (size_t k = 0; k < route.size(); ++k) {
    Kind kind = kind_of(route[k]);
    if (kind == Kind::catch_all) return score;
    if (k < call.size()) {
      if (kind != Kind::literal) continue;
      if (call[k] == PLACEHOLDER || !ascii_equal(route[k], call[k])) return std::nullopt;
      ++score;
    } else {
      if (kind == Kind::optional && k + 1 == route.size()) return score;
      return std::nullopt;
    }
  }
  if (route.size() != call.size()) return std::nullopt;
  return score;
}

}  // namespace

RouteTemplate::RouteTemplate(std::string_view label) {
  size_t space = label.find(' ');
  if (space == std::string_view::npos) return;
  valid_ = true;
  verb_ = label.substr(0, space);
  std::string_view path = label.substr(space + 1);
  std::vector<std::string> forms;
  size_t close = path.find('}');
  if (path.starts_with('{') && close != std::string_view::npos) {
    // A leading parameter (a tenant, a culture) may be absent from the call or take one segment.
    std::string_view rest = path.substr(close + 1);
    forms = {std::string(rest), "/{}" + std::string(rest)};
  } else {
    forms = {std::string(path)};
  }
  for (const std::string& form : forms) {
    std::vector<std::string> variants =
        form.size() <= MAX_EXPANDED_PATH ? route_variants(form, MAX_VARIANTS) : std::vector<std::string>{form};
    for (const std::string& v : variants) variants_.push_back(segments(v));
  }
}

CallLabel::CallLabel(std::string_view label) {
  size_t space = label.find(' ');
  if (space == std::string_view::npos) return;
  valid = true;
  verb = label.substr(0, space);
  for (std::string_view s : split(label.substr(space + 1), '/')) {
    if (!s.empty()) segments.push_back(s);
  }
}

RouteMatch RouteTemplate::match(const CallLabel& call) const {
  if (!valid_ || !call.valid) return {};
  // "*" accepts any method on either side: a Feign request mapping says no more of its own.
  if (verb_ != "*" && call.verb != "*" && !ascii_equal(verb_, call.verb)) return {};
  RouteMatch best;
  for (const auto& variant : variants_) {
    if (auto score = walk(variant, call.segments); score && (!best.matched || *score > best.score)) {
      best = RouteMatch{true, *score};
    }
  }
  return best;
}

RouteMatch route_match(std::string_view call, std::string_view route) { return RouteTemplate(route).match(call); }

}  // namespace tiravelon::clients
