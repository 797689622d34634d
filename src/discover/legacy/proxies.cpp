// SOAP calls through WCF client proxies: a call counts when its contract has a client endpoint
// configured in the project's app.config or web.config and the method called is an operation of
// that contract. Each is named by the service file of the configured address.
#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "core/text.hpp"
#include "discover/legacy/patterns.hpp"
#include "discover/legacy/sources.hpp"
#include "discover/manifests/text.hpp"

namespace tiravelon::legacy {

namespace {

// The service file that a configured address names: its last path segment. Only that is kept;
// an address without a path ends in its authority, whose userinfo (a user name and password) is
// dropped so that no credential reaches a label.
std::optional<std::string> service_file(std::string_view address) {
  address = address.substr(0, address.find_first_of("?#"));
  while (address.ends_with('/')) address.remove_suffix(1);
  std::string_view last = file_name(address);
  if (size_t at = last.rfind('@'); at != std::string_view::npos) last.remove_prefix(at + 1);
  if (last.find('.') == std::string_view::npos) return std::nullopt;
  return std::string(last);
}

std::string_view without_async(std::string_view name) {
  while (name.ends_with("Async")) name.remove_suffix(5);
  return name;
}

struct Call {
  std::string_view receiver, method;
  size_t offset = 0;  // of the method name
};

// What one source offers every endpoint, read once: its distinct words, its member calls and
// the proxy classes it declares.
struct Facts {
  std::vector<std::string_view> words;  // sorted, distinct
  std::vector<Call> calls;
  std::vector<std::pair<std::string_view, std::string_view>> proxies;  // (class, contract)
};

Facts facts_of(std::string_view text) {
  Facts f;
  for (const Match& m : pattern(Pat::WORD).find_all(text)) f.words.push_back(m.text());
  std::sort(f.words.begin(), f.words.end());
  f.words.erase(std::unique(f.words.begin(), f.words.end()), f.words.end());
  // Every call of a variable v is a match of "\bv\s*\.\s*(\w+)\s*\(", and no such match can
  // start inside a match of this pattern, so one pass serves every variable.
  for (const Match& m : pattern(Pat::MEMBER_CALL).find_all(text)) f.calls.push_back({m.group(1), m.group(2), m.span(2).first});
  for (const Match& m : pattern(Pat::CLIENT_BASE).find_all(text)) f.proxies.emplace_back(m.group(1), m.group(2));
  return f;
}

// The patterns built for one proxy type: variables declared with it, and variables assigned a
// new instance of it.
struct TypePatterns {
  Regex declaration, construction;
  explicit TypePatterns(std::string_view type)
      : declaration(R"(\b(?:[\w.]+\.)?)" + Regex::escape(type) + R"(\s+(\w+)\s*[;=),])"),
        construction(R"((\w+)\s*=\s*new\s+(?:[\w.]+\.)?)" + Regex::escape(type) + R"(\s*\()") {}
};

}  // namespace

std::vector<ProxyCall> client_calls(std::span<const endpoints::Input> inputs) {
  const Projects projects = legacy::projects(inputs);
  if (projects.legacy.empty()) return {};

  // (project, contract) to service file; a later element replaces an earlier one.
  std::map<std::pair<std::string_view, std::string>, std::string> configured;
  for (size_t i = 0; i < inputs.size(); ++i) {
    const std::string name = ascii_lower(file_name(inputs[i].path));
    if ((name != "app.config" && name != "web.config") || !projects.project_of[i]) continue;
    const std::string blanked = manifests::blank_xml_comments(inputs[i].text);
    for (const manifests::XmlElement& el : manifests::xml_elements(blanked, "endpoint")) {
      auto address = manifests::xml_attr(el.tag, "address");
      auto contract = manifests::xml_attr(el.tag, "contract");
      if (!address || !contract) continue;
      auto service = service_file(address->first);
      if (!service) continue;
      configured.insert_or_assign(std::pair{*projects.project_of[i], std::string(short_(contract->first))},
                                  std::move(*service));
    }
  }
  if (configured.empty()) return {};

  const CsharpSources sources(inputs, projects, false);
  const std::vector<TypeDecl> decls = types(sources.list());
  std::map<std::string_view, std::vector<const Source*>> sources_of;
  for (const Source& s : sources.list()) sources_of[*projects.project_of[s.file]].push_back(&s);
  std::map<std::pair<std::string_view, std::string_view>, std::vector<const TypeDecl*>> contracts;
  for (const TypeDecl& d : decls) contracts[{*projects.project_of[d.file], d.name}].push_back(&d);

  std::map<size_t, Facts> facts;  // by input index, read on first use
  auto facts_for = [&](const Source& s) -> const Facts& {
    auto [it, fresh] = facts.try_emplace(s.file);
    if (fresh) it->second = facts_of(s.text);
    return it->second;
  };
  std::map<std::string_view, TypePatterns> built;
  Budget budget(sources.bytes());
  std::vector<ProxyCall> out;

  for (const auto& [key, service] : configured) {
    const auto& [project, contract] = key;
    std::set<std::string_view> operations;
    if (auto it = contracts.find({project, contract}); it != contracts.end()) {
      for (const TypeDecl* d : it->second) {
        const std::string_view body = sources.body(*d);
        if (!budget.take(body.size())) break;
        for (const Match& m : pattern(Pat::CONTRACT_METHOD).find_all(body)) operations.insert(without_async(m.group(1)));
      }
    }
    if (operations.empty()) continue;
    const auto project_sources = sources_of.find(project);
    if (project_sources == sources_of.end()) continue;

    std::set<std::string_view> proxy_types{contract};
    for (const Source* s : project_sources->second) {
      for (const auto& [proxy, base] : facts_for(*s).proxies) {
        if (base == contract) proxy_types.insert(proxy);
      }
    }
    for (const Source* s : project_sources->second) {
      const Facts& f = facts_for(*s);
      // Both patterns hold the type as a whole word; a source without that word has no match.
      std::vector<std::string_view> present;
      if (proxy_types.size() <= f.words.size()) {
        for (std::string_view type : proxy_types) {
          if (std::binary_search(f.words.begin(), f.words.end(), type)) present.push_back(type);
        }
      } else {
        for (std::string_view word : f.words) {
          if (proxy_types.contains(word)) present.push_back(word);
        }
      }
      std::set<std::string_view> variables;
      for (std::string_view type : present) {
        if (!budget.take(2 * s->text.size())) break;
        auto pats = built.try_emplace(type, type).first;
        for (const Regex* re : {&pats->second.declaration, &pats->second.construction}) {
          for (const Match& m : re->find_all(s->text)) variables.insert(m.group(1));
        }
      }
      for (const Call& c : f.calls) {
        const std::string_view method = without_async(c.method);
        if (variables.contains(c.receiver) && operations.contains(method)) {
          out.push_back(ProxyCall{s->file, c.offset, service + "/" + std::string(method)});
        }
      }
    }
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

}  // namespace tiravelon::legacy
