// Client call collection: which files are read, the fetch wrappers of the JavaScript code, the
// finders of each file, and the one sorted list of calls.
#include <algorithm>
#include <set>

#include "core/text.hpp"
#include "discover/clients/clients.hpp"
#include "discover/clients/patterns.hpp"
#include "discover/code/paths.hpp"

namespace tiravelon::clients {

namespace {

using endpoints::Family;

bool is_js_extension(std::string_view ext) {
  return ext == "js" || ext == "ts" || ext == "mjs" || ext == "cjs" || ext == "mts" || ext == "cts" || ext == "jsx" ||
         ext == "tsx";
}

std::string_view extension(std::string_view lower_path) {
  size_t dot = lower_path.rfind('.');
  return dot == std::string_view::npos ? std::string_view{} : lower_path.substr(dot + 1);
}

bool skipped(std::string_view lower_path) {
  return code::is_test_like(lower_path) || is_built_or_vendored(lower_path);
}

// The functions of one blanked JavaScript text that pass their first parameter to fetch.
void add_wrappers(std::string_view text, std::set<std::string>& wrappers) {
  std::vector<size_t> fetches;
  for (size_t at = text.find("fetch"); at != std::string_view::npos; at = text.find("fetch", at + 1)) {
    fetches.push_back(at);
  }
  if (fetches.empty()) return;
  for (const Match& m : pattern(Pattern::js_fn_def).find_all(text)) {
    size_t g = m.has(1) ? 1 : 3;
    std::string_view name = m.group(g);
    std::string_view param = m.group(g + 1);
    if (name == "fetch") continue;
    size_t open = text.find('(', m.span(g).second);
    if (open == std::string_view::npos) continue;
    size_t close = open + 1 + call_len(text.substr(open + 1));
    size_t brace = text.find('{', close);
    if (brace == std::string_view::npos) continue;
    size_t body_start = brace + 1;
    std::string_view body = text.substr(body_start);
    body = body.substr(0, call_len(body));
    // A call of fetch starts at one of its occurrences: only bodies holding one are searched.
    auto first = std::lower_bound(fetches.begin(), fetches.end(), body_start);
    if (first == fetches.end() || *first >= body_start + body.size()) continue;
    const Regex* call = Regex::cached(R"(\bfetch\s*\(\s*)" + Regex::escape(param) + R"(\s*[,)])");
    if (!call) continue;
    for (auto at = first; at != fetches.end() && *at < body_start + body.size(); ++at) {
      if (call->match_at(body, *at - body_start)) {
        wrappers.emplace(name);
        break;
      }
    }
  }
}

// The names a blanked JavaScript text declares as a function or a variable, or imports by name.
std::set<std::string_view> declared_names(std::string_view text) {
  std::set<std::string_view> out;
  for (const Match& m : pattern(Pattern::js_declared_function).find_all(text)) out.insert(m.group(1));
  for (const Match& m : pattern(Pattern::js_declared_variable).find_all(text)) out.insert(m.group(1));
  for (const Match& m : pattern(Pattern::js_named_imports).find_all(text)) {
    for (const Match& w : pattern(Pattern::word).find_all(m.group(1))) out.insert(w.group(0));
  }
  return out;
}

// Whether the raw text of a file can hold any call its family's finders look for; blanking
// comments only turns bytes into spaces, so a word missing from the raw text is missing after.
bool may_call(std::string_view text, Family family, bool grpc, std::span<const std::string> wrappers) {
  auto has = [&](std::string_view word) { return text.find(word) != std::string_view::npos; };
  switch (family) {
    case Family::javascript:
      if (has("fetch") || has("axios")) return true;
      return std::any_of(wrappers.begin(), wrappers.end(), [&](const std::string& w) { return has(w); });
    case Family::csharp: return has("Async") || has("HttpRequestMessage") || (grpc && has("Client"));
    case Family::go: return has("http") || (grpc && has("Client"));
    case Family::python: return true;
    case Family::java: return has("uri") || has("For") || (grpc && has("Grpc"));
  }
  return true;
}

// SOAP calls through the client proxies of older .NET projects; those projects are not told
// apart yet, so none are found.
std::vector<Call> legacy_client_calls(std::span<const endpoints::Input>) { return {}; }

}  // namespace

bool is_built_or_vendored(std::string_view path) {
  if (path.ends_with(".min.js")) return true;
  for (std::string_view part : {"_pb2", ".pb.", "_pb.", "wwwroot/lib/"}) {
    if (path.find(part) != std::string_view::npos) return true;
  }
  static const std::set<std::string_view> SEGMENTS = {"out",      "dist",      "build",     ".next",       "vendor",
                                                      "coverage", "genproto",  "generated", "node_modules"};
  for (std::string_view segment : split(path, '/')) {
    if (SEGMENTS.contains(segment)) return true;
  }
  return false;
}

std::optional<Family> call_family(std::string_view lower_path) {
  std::string_view ext = extension(lower_path);
  if (ext == "cs") return Family::csharp;
  if (ext == "go") return Family::go;
  if (is_js_extension(ext)) return Family::javascript;
  if (ext == "py") return Family::python;
  if (ext == "java" || ext == "kt") return Family::java;
  return std::nullopt;
}

std::vector<Call> extract(std::span<const endpoints::Input> inputs, const endpoints::ProtoMap& protos) {
  std::vector<std::string> lower(inputs.size());
  for (size_t i = 0; i < inputs.size(); ++i) lower[i] = ascii_lower(inputs[i].path);

  std::set<std::string> wrapper_set;
  for (size_t i = 0; i < inputs.size(); ++i) {
    if (!is_js_extension(extension(lower[i])) || skipped(lower[i])) continue;
    if (inputs[i].text.find("fetch") == std::string_view::npos) continue;
    add_wrappers(endpoints::blank_comments(inputs[i].text, Family::javascript), wrapper_set);
  }
  const std::vector<std::string> wrappers(wrapper_set.begin(), wrapper_set.end());

  std::vector<Call> out;
  for (size_t i = 0; i < inputs.size(); ++i) {
    auto family = call_family(lower[i]);
    if (!family || skipped(lower[i])) continue;
    std::string_view text = inputs[i].text;
    if (text.empty() || !may_call(text, *family, !protos.empty(), wrappers)) continue;
    const std::string blanked = endpoints::blank_comments(text, *family);

    std::vector<std::string> used;
    if (*family == Family::javascript && !wrappers.empty()) {
      const std::set<std::string_view> declared = declared_names(blanked);
      for (const std::string& w : wrappers) {
        if (declared.contains(w)) used.push_back(w);
      }
    }
    for (HttpCall& c : http_calls(blanked, *family, used)) {
      out.push_back(Call{std::move(c.verb) + " " + c.path, "http", i, c.offset});
    }
    for (GrpcCall& c : grpc_calls(blanked, *family, protos)) out.push_back(Call{std::move(c.label), "grpc", i, c.offset});
  }
  for (Call& c : legacy_client_calls(inputs)) out.push_back(std::move(c));

  std::stable_sort(out.begin(), out.end(), [](const Call& a, const Call& b) {
    if (a.file != b.file) return a.file < b.file;
    if (a.offset != b.offset) return a.offset < b.offset;
    return a.label < b.label;
  });
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

}  // namespace tiravelon::clients
