// Client call collection: which files are read, the fetch wrappers of the JavaScript code, the
// finders of each file, and the one sorted list of calls.
#include <atomic>
#include <iterator>
#include <algorithm>
#include <map>
#include <set>

#include "core/text.hpp"
#include "discover/clients/budget.hpp"
#include "discover/clients/by_size.hpp"
#include "discover/clients/clients.hpp"
#include "discover/legacy/legacy.hpp"
#include "discover/clients/patterns.hpp"
#include "discover/code/mentions.hpp"
#include "discover/code/paths.hpp"
#include "discover/literals.hpp"

namespace tiravelon::clients {

namespace {

using endpoints::Family;

constexpr size_t MAX_KEPT_BLANKED = 64 * 1024 * 1024;

bool is_js_extension(std::string_view ext) {
  return ext == "js" || ext == "ts" || ext == "mjs" || ext == "cjs" || ext == "mts" || ext == "cts" || ext == "jsx" ||
         ext == "tsx";
}

std::string_view extension(std::string_view lower_path) {
  size_t dot = lower_path.rfind('.');
  return dot == std::string_view::npos ? std::string_view{} : lower_path.substr(dot + 1);
}

// The functions of one blanked JavaScript text that pass their first parameter to fetch.
void add_wrappers(std::string_view text, std::set<std::string>& wrappers) {
  // fetch called with a bare name first: where, and the name. Only a function whose first
  // parameter is one of these names can be a wrapper, and only these calls can show it.
  std::map<std::string_view, std::vector<std::pair<size_t, size_t>>> calls_with;
  for (size_t at = text.find("fetch"); at != std::string_view::npos; at = text.find("fetch", at + 1)) {
    if (auto m = pattern(Pattern::js_fetch_name).match_at(text, at)) calls_with[m->group(1)].emplace_back(at, m->end());
  }
  if (calls_with.empty()) return;
  ScanBudget budget(text.size());
  for (const Match& m : pattern(Pattern::js_fn_def).find_all(text)) {
    if (budget.spent()) break;
    size_t g = m.has(1) ? 1 : 3;
    std::string_view name = m.group(g);
    auto calls = calls_with.find(m.group(g + 1));
    if (name == "fetch" || calls == calls_with.end()) continue;
    size_t open = text.find('(', m.span(g).second);
    if (open == std::string_view::npos) continue;
    size_t params = call_len(text.substr(open + 1));
    budget.spend(params);
    size_t close = open + 1 + params;
    size_t brace = text.find('{', close);
    if (brace == std::string_view::npos) continue;
    // The first such call after the body opens is inside the body when the body has not closed
    // before the call's end; no later call can be inside when it is not.
    size_t body_start = brace + 1;
    auto call = std::lower_bound(calls->second.begin(), calls->second.end(), std::pair{body_start, size_t{0}});
    if (call == calls->second.end()) continue;
    std::string_view before_end = text.substr(body_start, call->second - body_start);
    size_t walked = call_len(before_end);
    budget.spend(walked);
    if (walked == before_end.size()) wrappers.emplace(name);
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

// Whether the raw text of a JavaScript file may call fetch: a "fetch" that starts a word and is
// followed by '(', white space or a comment. Blanking comments only turns bytes into spaces, so a
// call in the blanked text shows so in the raw text.
bool may_fetch(std::string_view text) {
  static const discover::Literals FETCH({"fetch"});
  bool may = false;
  FETCH.each(text, [&](size_t, size_t at) {
    auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    bool starts_word = at == 0 || byte(at - 1) >= 0x80 || !code::is_identifier_byte(byte(at - 1));
    size_t next = at + 5;
    if (!starts_word || next >= text.size()) return true;
    unsigned char c = byte(next);
    may = c == '(' || c == '/' || c == ' ' || (c >= '\t' && c <= '\r') || c >= 0x80;
    return !may;
  });
  return may;
}

// Whether the raw text of a file can hold any call its family's finders look for; blanking
// comments only turns bytes into spaces, so a word missing from the raw text is missing after.
bool may_call(std::string_view text, Family family, bool grpc, bool fetches, const discover::Literals& js_words) {
  auto has = [&](std::string_view word) { return text.find(word) != std::string_view::npos; };
  switch (family) {
    case Family::javascript: return fetches || js_words.any(text);
    case Family::csharp: return has("Async") || has("HttpRequestMessage") || (grpc && has("Client"));
    case Family::go: return has("http") || (grpc && has("Client"));
    case Family::python:
      return has("requests") || has("httpx") || has("session") || has("client") || (grpc && has("Stub"));
    case Family::java: return has("uri") || has("For") || has("FeignClient") || (grpc && has("Grpc"));
  }
  return true;
}

// A request of a Feign client, tied to the service the client names and cited at its mapping
// annotation in `file`.
void feign_call(const endpoints::FeignMethod& m, const std::string& service, size_t file, std::vector<Call>& out) {
  auto path = url_path(m.path);
  if (path) out.push_back(Call{m.verb + " " + *path, "http", file, m.offset, service});
}

// The requests the Feign clients of one blanked Java or Kotlin text declare.
void feign_calls(std::string_view blanked, size_t file, std::vector<Call>& out) {
  for (const endpoints::FeignClient& client : endpoints::feign_clients(blanked)) {
    for (const endpoints::FeignMethod& m : client.methods) feign_call(m, client.service, file, out);
  }
}

}  // namespace

std::vector<Call> legacy_calls(std::span<const endpoints::Input> inputs) {
  std::vector<Call> out;
  for (legacy::ProxyCall& c : legacy::client_calls(inputs)) {
    out.push_back(Call{std::move(c.label), "soap", c.file, c.offset, std::nullopt});
  }
  return out;
}

std::vector<Call> extract(std::span<const endpoints::Input> inputs, const endpoints::ProtoMap& protos,
                          std::span<const std::string> blanked) {
  return extract(inputs, protos, blanked, legacy_calls(inputs));
}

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

std::vector<Call> extract(std::span<const endpoints::Input> inputs, const endpoints::ProtoMap& protos,
                          std::span<const std::string> blanked_given, std::vector<Call> legacy) {
  // A given text is never empty: blanking keeps the length of a non-empty text.
  auto given = [&](size_t i) -> const std::string* {
    return i < blanked_given.size() && !blanked_given[i].empty() ? &blanked_given[i] : nullptr;
  };
  // The family of every file that is read: none for built and vendored files, nor for any that is
  // not the unit's own code (tests, build tooling, bundled libraries).
  std::vector<std::optional<Family>> families(inputs.size());
  for (size_t i = 0; i < inputs.size(); ++i) {
    const std::string lower = ascii_lower(inputs[i].path);
    if (auto family = call_family(lower);
        family && !is_built_or_vendored(lower) && code::origin_of(lower) == code::Origin::own) {
      families[i] = family;
    }
  }

  // The pre-pass blanks the files that may call fetch; the pass over every file reads them again,
  // as kept here up to a bound on the memory they take. Both passes read each file on its own, in
  // parallel, and join what the files give in file order.
  std::vector<std::set<std::string>> wrappers_of(inputs.size());
  std::vector<std::string> blanked_js(inputs.size());
  std::vector<char> fetches(inputs.size(), 0);
  std::atomic<size_t> kept{0};
  const std::vector<size_t> order = size_order(inputs);
  parallel_in(order, [&](size_t i) {
    if (families[i] != Family::javascript || !(fetches[i] = may_fetch(inputs[i].text))) return;
    if (const std::string* text = given(i)) return add_wrappers(*text, wrappers_of[i]);
    std::string blanked = endpoints::blank_comments(inputs[i].text, Family::javascript);
    add_wrappers(blanked, wrappers_of[i]);
    if (kept.fetch_add(blanked.size(), std::memory_order_relaxed) + blanked.size() <= MAX_KEPT_BLANKED) {
      blanked_js[i] = std::move(blanked);
    }
  });
  std::set<std::string> wrapper_set;
  for (std::set<std::string>& w : wrappers_of) wrapper_set.merge(w);
  const std::vector<std::string> wrappers(wrapper_set.begin(), wrapper_set.end());
  // What else a JavaScript file must name to hold a call: axios or a wrapper.
  std::vector<std::string> js_words = {"axios"};
  js_words.insert(js_words.end(), wrappers.begin(), wrappers.end());
  const discover::Literals js_literals(std::move(js_words));

  std::vector<std::vector<Call>> per_file(inputs.size());
  std::vector<char> extending(inputs.size(), 0);  ///< may hold a Feign client extending an interface
  parallel_in(order, [&](size_t i) {
    const std::optional<Family> family = families[i];
    if (!family) return;
    std::string_view text = inputs[i].text;
    if (text.empty() || !may_call(text, *family, !protos.empty(), fetches[i], js_literals)) return;
    // A kept text is never empty: blanking keeps the length of a non-empty text.
    std::string own;
    const std::string* shared = *family == Family::javascript ? given(i) : nullptr;
    if (!shared) own = !blanked_js[i].empty() ? std::move(blanked_js[i]) : endpoints::blank_comments(text, *family);
    const std::string_view blanked = shared ? std::string_view(*shared) : std::string_view(own);

    std::vector<std::string> used;
    if (*family == Family::javascript && !wrappers.empty()) {
      const std::set<std::string_view> declared = declared_names(blanked);
      for (const std::string& w : wrappers) {
        if (declared.contains(w)) used.push_back(w);
      }
    }
    std::vector<Call>& out = per_file[i];
    for (HttpCall& c : http_calls(blanked, *family, used)) {
      out.push_back(Call{std::move(c.verb) + " " + c.path, "http", i, c.offset, std::nullopt});
    }
    for (GrpcCall& c : grpc_calls(blanked, *family, protos)) {
      out.push_back(Call{std::move(c.label), "grpc", i, c.offset, std::nullopt});
    }
    if (*family == Family::java) {
      feign_calls(blanked, i, out);
      extending[i] = endpoints::may_extend(inputs[i]);
    }
  });
  std::vector<Call> out;
  for (std::vector<Call>& calls : per_file) std::move(calls.begin(), calls.end(), std::back_inserter(out));
  // A Feign client also makes the requests of the interfaces it extends, cited where they are mapped.
  if (std::find(extending.begin(), extending.end(), 1) != extending.end()) {
    std::vector<size_t> java_files, clients;
    for (size_t i = 0; i < inputs.size(); ++i) {
      if (families[i] == Family::java && !inputs[i].text.empty()) java_files.push_back(i);
      if (extending[i]) clients.push_back(i);
    }
    for (const endpoints::FeignBase& base : endpoints::feign_bases(inputs, java_files, clients)) {
      for (const endpoints::FeignRequest& r : base.requests) feign_call(r.method, r.service, base.file, out);
    }
  }
  std::move(legacy.begin(), legacy.end(), std::back_inserter(out));

  std::stable_sort(out.begin(), out.end(), [](const Call& a, const Call& b) {
    if (a.file != b.file) return a.file < b.file;
    if (a.offset != b.offset) return a.offset < b.offset;
    return a.label < b.label;
  });
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

}  // namespace tiravelon::clients
