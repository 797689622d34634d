// JavaScript and TypeScript server routes: router calls of Node-style frameworks (held back until
// every file is read, because the prefix a router is mounted at is often declared elsewhere),
// fetch-style handlers comparing or matching the request's pathname, and gRPC registrations.
#include <iterator>
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/regex.hpp"
#include "core/text.hpp"
#include "discover/endpoints/families.hpp"
#include "discover/endpoints/javascript_patterns.hpp"
#include "discover/mounts/mounts.hpp"

namespace tiravelon::endpoints {

namespace {

constexpr std::string_view HTTP = "http";
constexpr std::string_view MOUNT_RULE = "express.mount@1";
constexpr std::string_view REGEX_RULE = "js.pathname-regex@1";
// How far past a pathname match its method tests are looked for.
constexpr size_t METHOD_WINDOW = 3000;

// Adds to `methods` each method that `text` compares the request's method with, once.
void methods_in(std::string_view text, std::vector<std::string_view>& methods) {
  for (const Match& m : pattern(JsPattern::method_eq).find_all(text)) {
    if (std::ranges::find(methods, m.group(1)) == methods.end()) methods.push_back(m.group(1));
  }
}

void emit(std::vector<std::string_view> methods, std::string_view path, size_t file, size_t offset,
          std::optional<std::string_view> rule, std::vector<Found>& out) {
  if (methods.empty()) methods.push_back("*");
  for (std::string_view method : methods) {
    out.push_back({std::string(method) + " " + std::string(path), HTTP, file, offset, rule});
  }
}

bool is_word_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// The route path that an anchored pathname expression stands for, each group written "{p}";
// nothing when the expression holds anything but literal characters and groups.
std::optional<std::string> expression_path(std::string_view e) {
  if (e.size() < 2 || e.front() != '^' || e.back() != '$') return std::nullopt;
  std::string_view body = e.substr(1, e.size() - 2);
  std::string out;
  for (size_t i = 0; i < body.size();) {
    char c = body[i];
    if (c == '\\') {
      if (i + 1 >= body.size()) return std::nullopt;
      char next = body[i + 1];
      if (std::string_view("-./_").find(next) == std::string_view::npos) return std::nullopt;
      out += next;
      i += 2;
    } else if (c == '(') {
      size_t depth = 1;
      size_t j = i + 1;
      for (; j < body.size() && depth > 0; ++j) {
        if (body[j] == '(') ++depth;
        if (body[j] == ')') --depth;
      }
      if (depth > 0) return std::nullopt;
      out += "{p}";
      i = j;
    } else if (is_word_char(c)) {
      out += c;
      ++i;
    } else {
      return std::nullopt;
    }
  }
  return out;
}

// Whether `path` is a route path: leading '/', and a group only ever as a whole segment.
bool usable_path(std::string_view path) {
  if (path.empty() || path.front() != '/') return false;
  for (std::string_view segment : split(path, '/')) {
    if (segment != "{p}" && segment.find("{p}") != std::string_view::npos) return false;
  }
  return true;
}

// The end of the method window of a pathname match: a character boundary no further than `limit`.
size_t window_end(std::string_view text, size_t from, size_t limit) {
  size_t end = std::min({from + METHOD_WINDOW, limit, text.size()});
  while (end > from && end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return end;
}

// A route call ends with the closing quote of the path literal that its hint opens.
size_t after_path(std::string_view text, size_t hint_end) {
  size_t quote = text.find_first_of("'\"`", hint_end);
  return quote == std::string_view::npos ? text.size() : quote + 1;
}

}  // namespace

void fetch_routes(std::string_view blanked, size_t file, std::vector<Found>& out) {
  // Both forms compare or match the pathname, so a file that never names it has none.
  if (blanked.find("pathname") == std::string_view::npos) return;
  if (!pattern(JsPattern::fetch_handler).is_match(blanked)) return;

  for (const Match& m : pattern(JsPattern::path_eq).find_all(blanked)) {
    std::vector<std::string_view> methods;
    methods_in(m.group(2), methods);
    emit(std::move(methods), m.group(1), file, m.span(1).first, std::nullopt, out);
  }

  auto matches = pattern(JsPattern::path_match).find_all(blanked);
  for (size_t k = 0; k < matches.size(); ++k) {
    const Match& m = matches[k];
    auto path = expression_path(m.group(2));
    if (!path || !usable_path(*path)) continue;
    size_t next = k + 1 < matches.size() ? matches[k + 1].start() : blanked.size();
    std::string_view window = blanked.substr(m.end(), window_end(blanked, m.end(), next) - m.end());
    // The tests that use the match result, `(m && method === "GET")`, name the method.
    auto tests = Regex::cached(R"(\(\s*)" + Regex::escape(m.group(1)) + R"(\s*&&([^\n]*))");
    if (!tests) continue;
    std::vector<std::string_view> methods;
    for (const Match& t : tests->find_all(window)) methods_in(t.group(1), methods);
    emit(std::move(methods), *path, file, m.span(2).first, REGEX_RULE, out);
  }
}

struct JsRouters::State {
  /// A route declared on a router object, waiting for its mount prefixes.
  struct Pending {
    size_t file;
    std::string receiver;
    std::string verb;
    std::string path;
    size_t offset;  ///< the path's first character
  };
  /// A file that may mount routers, with its blanked text.
  struct Candidate {
    size_t file;
    std::string text;
  };
  std::vector<Pending> routes;
  std::vector<Candidate> candidates;
};

JsRouters::JsRouters() : state_(std::make_unique<State>()) {}
JsRouters::~JsRouters() = default;

void JsRouters::absorb(JsRouters&& later) {
  std::move(later.state_->routes.begin(), later.state_->routes.end(), std::back_inserter(state_->routes));
  std::move(later.state_->candidates.begin(), later.state_->candidates.end(), std::back_inserter(state_->candidates));
  later.state_->routes.clear();
  later.state_->candidates.clear();
}

void JsRouters::scan(std::string_view blanked, size_t file, const ProtoMap& protos, std::vector<Found>& out) {
  // Outside a file that imports a server framework, `x.get('/path'` is only a route when a
  // request handler follows: cache and HTTP client calls look the same.
  std::optional<bool> server;
  for (const Match& m : find_all_hinted(pattern(JsPattern::route), pattern(JsPattern::route_hint), blanked, after_path)) {
    if (!server) server = pattern(JsPattern::server_import).is_match(blanked);
    if (!*server && !pattern(JsPattern::inline_handler).find(blanked.substr(m.end()))) continue;
    std::string verb = ascii_upper(m.group(2));
    if (verb == "ALL") verb = "*";
    state_->routes.push_back({file, std::string(m.group(1)), std::move(verb), std::string(m.group(3)), m.span(3).first});
  }
  if (blanked.find(".use") != std::string_view::npos || blanked.find(".route") != std::string_view::npos) {
    state_->candidates.push_back({file, std::string(blanked)});
  }
  grpc(pattern(JsPattern::grpc), blanked, protos, file, out);
  fetch_routes(blanked, file, out);
}

void JsRouters::finish(std::span<const Input> inputs, const MountContext& mounts, std::vector<Found>& out) {
  std::vector<mounts::Source> sources;
  sources.reserve(state_->candidates.size());
  for (const State::Candidate& c : state_->candidates) {
    sources.push_back({c.file < inputs.size() ? inputs[c.file].path : std::string_view(), c.text, c.file});
  }
  const mounts::Result result = mounts::compute(sources, mounts);

  for (const State::Pending& route : state_->routes) {
    const mounts::Prefixes* prefixes = nullptr;
    auto names = result.router_names.find(route.file);
    if (names != result.router_names.end() && names->second.contains(route.receiver)) {
      auto it = result.router_prefixes.find({route.file, route.receiver});
      if (it != result.router_prefixes.end()) prefixes = &it->second;
    } else if (auto it = result.file_prefixes.find(route.file); it != result.file_prefixes.end()) {
      prefixes = &it->second;
    }
    static const mounts::Prefixes UNMOUNTED{""};
    if (!prefixes || prefixes->empty()) prefixes = &UNMOUNTED;
    for (const std::string& prefix : *prefixes) {
      if (prefix.empty()) {
        out.push_back({route.verb + " " + route.path, HTTP, route.file, route.offset, std::nullopt});
      } else {
        out.push_back({route.verb + " " + join_route(prefix, route.path), HTTP, route.file, route.offset, MOUNT_RULE});
      }
    }
  }
  *state_ = State{};  // the pending routes and text copies are not needed again
}

}  // namespace tiravelon::endpoints
