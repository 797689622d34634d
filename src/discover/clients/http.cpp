// HTTP requests written with the common client libraries of each language: the call sites are
// found by fixed patterns, and the URL argument of each is evaluated and reduced to a path.
#include <set>

#include "core/text.hpp"
#include "core/unicode.hpp"
#include "discover/clients/budget.hpp"
#include "discover/clients/clients.hpp"
#include "discover/clients/patterns.hpp"

namespace tiravelon::clients {

namespace {

using endpoints::Family;

// A call whose URL argument starts at `start`.
struct Pending {
  size_t start;
  std::string verb;
};

// The argument list of a call whose '(' ends just before `start`; nothing once the budget is spent.
std::optional<std::string_view> arguments(std::string_view text, size_t start, ScanBudget& budget) {
  if (budget.spent()) return std::nullopt;
  std::string_view rest = text.substr(start);
  std::string_view args = rest.substr(0, call_len(rest));
  budget.spend(args.size());
  return args;
}

// C#: whether `receiver` is an HttpClient: declared with that type, or named like a client in a
// file that mentions the type. The declared names are read once per file.
class HttpClients {
 public:
  explicit HttpClients(std::string_view text) : text_(text) {}
  bool is_client(std::string_view receiver) {
    if (!declared_) {
      declared_.emplace();
      for (const Match& m : pattern(Pattern::cs_client_declared).find_all(text_)) declared_->insert(m.group(1));
    }
    if (declared_->contains(receiver)) return true;
    return ascii_lower(receiver).find("client") != std::string::npos &&
           text_.find("HttpClient") != std::string_view::npos;
  }

 private:
  std::string_view text_;
  std::optional<std::set<std::string_view>> declared_;
};

void csharp(std::string_view text, std::vector<Pending>& main, std::vector<Pending>& requests) {
  HttpClients clients(text);
  if (text.find("Async") != std::string_view::npos) {
    for (const Match& m : pattern(Pattern::cs_http).find_all(text)) {
      if (clients.is_client(m.group(1))) main.push_back({m.end(), ascii_upper(m.group(2))});
    }
  }
  if (text.find("HttpRequestMessage") != std::string_view::npos) {
    for (const Match& m : pattern(Pattern::cs_request).find_all(text)) {
      requests.push_back({m.end(), ascii_upper(m.group(1))});
    }
  }
}

void go(std::string_view text, std::vector<Pending>& main, std::vector<Pending>& requests) {
  if (text.find("http") == std::string_view::npos) return;
  for (const Match& m : pattern(Pattern::go_http).find_all(text)) main.push_back({m.end(), ascii_upper(m.group(1))});
  for (const Match& m : pattern(Pattern::go_request).find_all(text)) {
    requests.push_back({m.end(), ascii_upper(m.has(1) ? m.group(1) : m.group(2))});
  }
}

// The verb of a wrapper call from its arguments: a method property, else the one quoted verb they
// hold, else GET; nothing when they hold several (the method is chosen at run time).
std::optional<std::string> wrapper_verb(std::string_view args) {
  if (auto m = pattern(Pattern::js_method).find(args)) return ascii_upper(m->group(1));
  std::set<std::string_view> verbs;
  for (const Match& m : pattern(Pattern::js_verb).find_all(args)) verbs.insert(m.group(1));
  if (verbs.empty()) return "GET";
  if (verbs.size() == 1) return std::string(*verbs.begin());
  return std::nullopt;
}

void javascript(std::string_view text, std::span<const std::string> wrappers, std::vector<Pending>& main,
                ScanBudget& budget) {
  if (text.find("fetch") != std::string_view::npos) {
    for (const Match& m : pattern(Pattern::js_fetch).find_all(text)) {
      auto args = arguments(text, m.end(), budget);
      if (!args) break;
      auto method = pattern(Pattern::js_method).find(*args);
      main.push_back({m.end(), method ? ascii_upper(method->group(1)) : std::string("GET")});
    }
  }
  if (text.find("axios") != std::string_view::npos) {
    for (const Match& m : pattern(Pattern::js_axios).find_all(text)) main.push_back({m.end(), ascii_upper(m.group(1))});
  }
  for (const std::string& name : wrappers) {
    if (text.find(name) == std::string_view::npos) continue;
    auto call = Regex::cached(R"((?:^|[^\w.$])()" + Regex::escape(name) + R"()\s*\()");
    if (!call) continue;
    for (const Match& m : call->find_all(text)) {
      // The wrapper's own definition is no call of it.
      if (unicode::trim_end(text.substr(0, m.span(1).first)).ends_with("function")) continue;
      auto args = arguments(text, m.end(), budget);
      if (!args) break;
      if (auto verb = wrapper_verb(*args)) main.push_back({m.end(), *verb});
    }
  }
}

void python(std::string_view text, std::vector<Pending>& main) {
  for (const Match& m : pattern(Pattern::py_http).find_all(text)) main.push_back({m.end(), ascii_upper(m.group(1))});
}

void java(std::string_view text, std::vector<Pending>& main) {
  if (text.find("uri") != std::string_view::npos) {
    for (const Match& m : pattern(Pattern::java_webclient).find_all(text)) {
      main.push_back({m.end(), ascii_upper(m.group(1))});
    }
  }
  if (text.find("For") != std::string_view::npos) {
    for (const Match& m : pattern(Pattern::java_rest_template).find_all(text)) {
      main.push_back({m.end(), ascii_upper(m.group(1))});
    }
  }
}

}  // namespace

std::vector<HttpCall> http_calls(std::string_view text, Family language, std::span<const std::string> wrappers) {
  std::vector<Pending> main, requests;
  ScanBudget budget(text.size());
  switch (language) {
    case Family::csharp: csharp(text, main, requests); break;
    case Family::go: go(text, main, requests); break;
    case Family::javascript: javascript(text, wrappers, main, budget); break;
    case Family::python: python(text, main); break;
    case Family::java: java(text, main); break;
  }
  main.insert(main.end(), requests.begin(), requests.end());

  std::vector<HttpCall> out;
  if (main.empty()) return out;
  // Names are looked up many times in one text: index its assignments once.
  AssignmentScope scope(text);
  for (const Pending& p : main) {
    std::string_view rest = text.substr(p.start);
    size_t end = top_level_end(rest);
    if (!budget.spend(end)) break;
    std::string_view argument = unicode::trim(rest.substr(0, end));
    auto value = evaluate(argument, text, p.start, language, 0);
    if (!value) continue;  // an empty argument gives nothing either
    auto path = url_path(*value);
    if (!path) continue;
    out.push_back(HttpCall{p.verb, p.start + static_cast<size_t>(argument.data() - rest.data()), std::move(*path)});
  }
  return out;
}

}  // namespace tiravelon::clients
