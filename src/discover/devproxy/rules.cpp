// The proxy rules of development-server configuration files: the tables written in the file, and
// the tables built by a function the configuration calls, found in its own file or in a module
// of the same repository that it imports.
#include "core/unicode.hpp"
#include "discover/devproxy/devproxy.hpp"
#include "discover/devproxy/patterns.hpp"
#include "discover/normalize.hpp"

namespace tiravelon::devproxy {

namespace {

using discover::normalize;

constexpr std::string_view MODULE_SUFFIXES[] = {"", ".ts", ".mts", ".js", ".mjs", "/index.ts", "/index.js"};

std::string_view name_of(std::string_view path) {
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// A function the configuration calls for its proxy table: its name and argument text.
struct FactoryCall {
  std::string_view name;
  std::string_view args;
};

// A configuration makes a few proxy tables; one that holds more proxy properties than this is
// read no further, so that it cannot cost its size squared.
constexpr size_t MAX_PROXY_VALUES = 64;

std::vector<FactoryCall> factory_calls(std::string_view text) {
  std::vector<FactoryCall> out;
  size_t read = 0;
  for (const Match& m : pattern(Pattern::proxy_value).find_all(text)) {
    if (++read > MAX_PROXY_VALUES) break;
    if (m.has(2)) {
      out.push_back(FactoryCall{m.group(1), m.group(3)});
      continue;
    }
    // A variable holding the call's result.
    auto declared = Regex::try_new(R"(\b(?:const|let|var)\s+)" + Regex::escape(m.group(1)) +
                                   R"(\s*=\s*([A-Za-z_$][\w$]*)\s*\(([^()]*)\))");
    if (!declared) continue;
    if (auto d = declared->find(text)) out.push_back(FactoryCall{d->group(1), d->group(2)});
  }
  return out;
}

// The source that holds function `name` for configuration `file`: the module it imports the name
// from, or the configuration itself when it imports no such name. An import list holds no '{': a
// list that never closes is read up to the next import's brace, not on to the end of the text.
// Every place of the name in a list leads to the same '}', so the list is read once from its
// first place on, not again from each earlier place when what follows the '}' does not suit.
std::optional<size_t> function_file(std::span<const services::Source> sources, size_t file, std::string_view name) {
  const services::Source& config = sources[file];
  auto imported = Regex::try_new(R"(import\s*\{(?>[^{}]*?\b)" + Regex::escape(name) +
                                 R"(\b)[^{}]*+\}\s*from\s*["'](\.[^"']+)["'])");
  auto m = imported ? imported->find(config.text) : std::nullopt;
  if (!m) return file;
  size_t slash = config.path.rfind('/');
  auto joined = normalize(slash == std::string_view::npos ? std::string_view{} : config.path.substr(0, slash), m->group(1));
  if (!joined) return std::nullopt;
  std::string base = *joined;
  if (base.ends_with(".js")) {
    base.resize(base.size() - 3);
  } else if (base.ends_with(".mjs")) {
    base.resize(base.size() - 4);
  }
  for (size_t i = 0; i < sources.size(); ++i) {
    if (sources[i].repo != config.repo || !sources[i].path.starts_with(base)) continue;
    std::string_view suffix = sources[i].path.substr(base.size());
    for (std::string_view s : MODULE_SUFFIXES) {
      if (suffix == s) return i;
    }
  }
  return std::nullopt;
}

std::vector<Proxy> factory_rules(std::span<const services::Source> sources, size_t file, const FactoryCall& call,
                                 std::vector<uint64_t>* read) {
  auto at = function_file(sources, file, call.name);
  if (!at) return {};
  if (read) read->push_back(*at);
  std::string_view text = sources[*at].text;
  std::string escaped = Regex::escape(call.name);
  auto head = Regex::try_new(R"(\bfunction\s+)" + escaped + R"(\s*\(|\b)" + escaped + R"(\s*=\s*(?:async\s*)?\()");
  auto h = head ? head->find(text) : std::nullopt;
  if (!h) return {};
  size_t brace = text.find('{', h->end());
  if (brace == std::string_view::npos) return {};
  std::string_view args = unicode::trim(call.args);
  auto url = pattern(Pattern::local_url).find(args);
  if (!args.empty() && !url) return {};  // an address the text does not give

  std::string_view body = block(text, brace);
  // From the head on, so that the defaults of the function's parameters are in reach.
  std::string_view stretch = text.substr(h->start(), brace + body.size() - h->start());
  std::vector<Proxy> rules = table_rules(*at, stretch, body);
  std::optional<uint16_t> port = url ? port_number(url->group(1)) : std::nullopt;
  for (Proxy& r : rules) {
    r.offset += h->start();
    if (port) r.port = *port;
    r.via = file;
  }
  return rules;
}

}  // namespace

std::vector<Proxy> proxies(size_t file, std::string_view path, std::string_view text) {
  std::vector<Proxy> out;
  if (!is_dev_config(path) || (text.find("proxy") == std::string_view::npos && !path.ends_with(".json"))) return out;
  std::string_view name = name_of(path);
  if (name == "package.json") {
    // Create React App: one "proxy" address for every path the development server does not serve.
    if (auto m = pattern(Pattern::cra).find(text)) {
      if (auto port = local_port(text, m->group(1))) out.push_back(Proxy{std::nullopt, {"/"}, file, port->second, port->first});
    }
    return out;
  }
  std::vector<std::string_view> tables;
  if (name.starts_with("proxy.conf.")) {
    size_t open = text.find_first_of("[{");
    if (open != std::string_view::npos) tables.push_back(block(text, open));
  } else {
    for (const Match& m : pattern(Pattern::proxy_open).find_all(text)) {
      if (tables.size() >= MAX_PROXY_VALUES) break;
      size_t value = m.span(1).first;
      if (text[value] == '[' || text[value] == '{') tables.push_back(block(text, value));
    }
  }
  for (std::string_view table : tables) {
    for (Proxy& p : table_rules(file, text, table)) out.push_back(std::move(p));
  }
  return out;
}

std::vector<Proxy> factory_proxies(std::span<const services::Source> sources, size_t file,
                                   std::vector<uint64_t>* read) {
  std::vector<Proxy> out;
  const services::Source& config = sources[file];
  if (!is_dev_config(config.path) || config.text.find("proxy") == std::string_view::npos) return out;
  for (const FactoryCall& call : factory_calls(config.text)) {
    for (Proxy& p : factory_rules(sources, file, call, read)) out.push_back(std::move(p));
  }
  return out;
}

}  // namespace tiravelon::devproxy
