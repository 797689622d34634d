// Front ends linked to their back ends through the proxy tables of their development servers:
// each proxy rule's port is looked up among the ports that the units of the same repository
// listen on.
#include <algorithm>
#include <map>

#include <fmt/format.h>

#include "core/text.hpp"
#include "core/credentials.hpp"

#include "discover/devproxy/devproxy.hpp"
#include "discover/manifests/text.hpp"
#include "discover/services/stages.hpp"

namespace tiravelon::services {

namespace {

// One proxy rule may reach this many listening units at most; beyond, the port says too little.
constexpr size_t MAX_CANDIDATES = 8;

struct Listener {
  uint64_t repo;
  std::string_view unit;
  size_t file;
  uint16_t port;
  size_t offset;
};

struct ProxyLink {
  std::vector<std::string> prefixes;
  Place evidence;
  uint16_t port = 0;
  std::string listens_at;
  bool ambiguous = false;
};

uint32_t line_of(std::string_view text, size_t offset) { return LineIndex(text).line(offset); }

}  // namespace

void dev_proxy(Ctx& ctx) {
  std::vector<devproxy::Proxy> rules;
  std::vector<Listener> listeners;
  for (size_t i = 0; i < ctx.sources.size(); ++i) {
    const Source& s = ctx.sources[i];
    for (devproxy::Proxy& p : devproxy::proxies(i, s.path, s.text)) rules.push_back(std::move(p));
    for (devproxy::Proxy& p : devproxy::factory_proxies(ctx.sources, i, ctx.reads)) rules.push_back(std::move(p));
    auto ports = ctx.ports ? (*ctx.ports)[i] : devproxy::listeners(s.path, s.text);
    if (ports.empty()) continue;
    const UnitInfo* unit = ctx.owner(s.repo, s.path);
    if (!unit) continue;
    for (auto [port, offset] : ports) listeners.push_back(Listener{s.repo, unit->id, i, port, offset});
  }
  if (rules.empty()) return;

  // (repository, port) → unit → the first place it listens there.
  std::map<std::pair<uint64_t, uint16_t>, std::map<std::string_view, std::pair<size_t, size_t>>> index;
  for (const Listener& l : listeners) index[{l.repo, l.port}].emplace(l.unit, std::pair{l.file, l.offset});

  std::map<std::pair<std::string, std::string>, ProxyLink> links;
  for (const devproxy::Proxy& rule : rules) {
    const Source& front_file = ctx.sources[rule.via.value_or(rule.file)];
    const UnitInfo* front = ctx.owner(front_file.repo, front_file.path);
    if (!front) continue;
    const Source& rule_file = ctx.sources[rule.file];
    auto listening = index.find({rule_file.repo, rule.port});
    if (listening == index.end()) continue;
    std::vector<std::pair<std::string_view, std::pair<size_t, size_t>>> candidates;
    for (const auto& [unit, at] : listening->second) {
      // A front end's own development server or mock listens on the port too; it is no back end.
      if (unit != front->id) candidates.emplace_back(unit, at);
    }
    if (candidates.empty() || candidates.size() > MAX_CANDIDATES) continue;
    auto [line, column] = LineIndex(rule_file.text).chars(rule.offset);
    Place evidence{rule.file, line, column};
    for (const auto& [unit, at] : candidates) {
      const Source& listening_file = ctx.sources[at.first];
      auto [link, made] = links.try_emplace({front->id, std::string(unit)});
      if (made) {
        link->second = ProxyLink{{},
                                 evidence,
                                 rule.port,
                                 fmt::format("{}:{}", listening_file.path, line_of(listening_file.text, at.second)),
                                 candidates.size() > 1};
      }
      for (const std::string& prefix : rule.prefixes) {
        auto& known = link->second.prefixes;
        if (std::find(known.begin(), known.end(), prefix) == known.end()) known.push_back(prefix);
      }
    }
  }

  for (auto& [key, link] : links) {
    Attrs attrs;
    // Proxied prefixes are table keys as written: no credential of an address stays in them.
    nlohmann::json paths = nlohmann::json::array();
    for (const std::string& p : link.prefixes) paths.push_back(without_credentials(p));
    attrs["paths"] = std::move(paths);
    attrs["port"] = link.port;
    attrs["listens_at"] = link.listens_at;
    if (link.ambiguous) attrs["ambiguous"] = true;
    ctx.link(EdgeType::calls, key.first, key.second, "dev-server.proxy@1", Confidence::moyenne, link.evidence,
             std::move(attrs));
  }
}

}  // namespace tiravelon::services
