// The walk of flow linking: each file's flows, gated by the packages of the file's unit and by
// the names the scan (or, for Entity Framework, the unit and the units it references) declares, resolved to the node they reach (an external interface, a topic,
// a bucket, the unit's database, or a resource named after the unit and technology), then handed
// to the edge accumulation. Messages without a written destination are also left unresolved.
#include <algorithm>
#include <array>
#include <charconv>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "core/i18n.hpp"
#include "core/ids.hpp"
#include "core/text.hpp"
#include "core/unicode.hpp"
#include "discover/flows/link.hpp"

namespace tiravelon::flows::link {

namespace {

// The four numbers of a dotted IPv4 literal, or nothing.
std::optional<std::array<unsigned, 4>> ipv4(std::string_view host) {
  std::array<unsigned, 4> parts{};
  for (size_t i = 0; i < 4; ++i) {
    size_t dot = host.find('.');
    std::string_view part = i < 3 ? host.substr(0, dot) : host;
    if (part.empty() || part.size() > 3 || (i < 3 && dot == std::string_view::npos)) return std::nullopt;
    auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), parts[i]);
    if (ec != std::errc() || end != part.data() + part.size() || parts[i] > 255) return std::nullopt;
    if (i < 3) host.remove_prefix(dot + 1);
  }
  return parts;
}

bool under(std::string_view host, std::string_view domain) {
  return host.size() > domain.size() && host.ends_with(domain) && host[host.size() - domain.size() - 1] == '.';
}

// Whether a query or fragment key names a credential.
bool credential_key(std::string_view key) {
  std::string k;
  for (char c : key) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) k.push_back(c);
    if (c >= 'A' && c <= 'Z') k.push_back(static_cast<char>(c - 'A' + 'a'));
  }
  static constexpr std::string_view WORDS[] = {"key",  "token",      "secret",  "pass", "pwd", "sig",
                                               "auth", "credential", "session", "jwt"};
  return std::any_of(std::begin(WORDS), std::end(WORDS), [&](std::string_view w) { return k.find(w) != std::string::npos; });
}

// `params` ('&' or ';' separated key=value pairs) with the values of credential keys blanked.
std::string blank_credentials(std::string_view params) {
  std::string out;
  size_t at = 0;
  while (at <= params.size()) {
    size_t end = params.find_first_of("&;", at);
    if (end == std::string_view::npos) end = params.size();
    std::string_view pair = params.substr(at, end - at);
    size_t eq = pair.find('=');
    if (eq != std::string_view::npos && credential_key(pair.substr(0, eq))) pair = pair.substr(0, eq + 1);
    out.append(pair);
    if (end < params.size()) out.push_back(params[end]);
    at = end + 1;
  }
  return out;
}

Evidence evidence_of(const FileRef& file, const Flow& flow) {
  Evidence e;
  e.repo = repo_id(file.repo);
  if (file.commit) e.commit = std::string(*file.commit);
  e.path = std::string(file.path);
  e.line = flow.line;
  e.column = flow.col;
  e.hash = std::string(file.hash);
  return e;
}

// Calls `f` with each flow of `flows`, broker flows naming several destinations separated by ','
// as one flow per named destination; blank pieces name none, and a target of blank pieces only
// leaves no destination. Only those are copied.
template <class F>
void each_expanded(const std::vector<Flow>& flows, const F& f) {
  for (const Flow& flow : flows) {
    if (flow.kind != "broker" || !flow.target || flow.target->find(',') == std::string::npos) {
      f(flow);
      continue;
    }
    bool any = false;
    for (std::string_view piece : split(*flow.target, ',')) {
      piece = unicode::trim(piece);
      if (piece.empty()) continue;
      Flow copy = flow;
      copy.target = std::string(piece);
      f(copy);
      any = true;
    }
    if (!any) {
      Flow copy = flow;
      copy.target.reset();
      f(copy);
    }
  }
}

// Whether the package `name`, in lower case, holds `needle`: "sequelize-typescript" is Sequelize.
bool holds(std::string_view name, std::string_view needle) { return ascii_lower(name).find(needle) != std::string::npos; }

// Whether a file names an npm package whose name holds a needle, itself or through the files
// it imports at any depth: the files that name one, and every file that imports a marked file.
// Made on first need, once per needle: only the ORM flows of a unit without npm packages ask.
class Reach {
 public:
  Reach(size_t files, const Imports& imports) : files_(files), imports_(imports) {}

  bool names(size_t file, std::string_view needle) {
    auto at = marked_.find(needle);
    if (at == marked_.end()) at = marked_.emplace(std::string(needle), mark(needle)).first;
    return file < at->second.size() && at->second[file];
  }

 private:
  std::vector<char> mark(std::string_view needle) {
    std::vector<char> marked(files_, 0);
    std::vector<size_t> todo;
    if (imports_.packages) {
      for (const auto& [file, names] : *imports_.packages) {
        if (file >= files_) continue;
        if (std::any_of(names.begin(), names.end(), [&](const std::string& name) { return holds(name, needle); })) {
          marked[file] = 1;
          todo.push_back(file);
        }
      }
    }
    if (todo.empty()) return marked;
    if (importers_start_.empty()) index_importers();
    while (!todo.empty()) {
      const size_t file = todo.back();
      todo.pop_back();
      for (size_t k = importers_start_[file]; k < importers_start_[file + 1]; ++k) {
        const size_t from = importers_[k];
        if (!marked[from]) {
          marked[from] = 1;
          todo.push_back(from);
        }
      }
    }
    return marked;
  }

  // The importers of each file, in one array: those of file f at [start[f], start[f + 1]).
  void index_importers() {
    importers_start_.assign(files_ + 2, 0);
    for (const code::Import& i : imports_.between) {
      if (i.from < files_ && i.to < files_) ++importers_start_[i.to + 2];
    }
    for (size_t f = 2; f < importers_start_.size(); ++f) importers_start_[f] += importers_start_[f - 1];
    importers_.resize(importers_start_.back());
    for (const code::Import& i : imports_.between) {
      if (i.from < files_ && i.to < files_) importers_[importers_start_[i.to + 1]++] = i.from;
    }
  }

  size_t files_;
  const Imports& imports_;
  std::vector<size_t> importers_start_, importers_;
  std::map<std::string, std::vector<char>, std::less<>> marked_;
};

// The package gate: a flow that names a package counts where the file's unit depends on it. In a
// unit that lists no npm packages at all, an npm ORM's flow counts only where its file names the
// ORM: a capitalised receiver of a bundled script is no model.
bool package_passes(const Flow& flow, size_t index, const FileRef& file, const Context& ctx, Reach& reach) {
  if (!flow.package || !file.unit) return true;
  std::string_view package = *flow.package;
  size_t colon = package.find(':');
  if (colon == std::string_view::npos) return true;
  std::string_view ecosystem = package.substr(0, colon);
  std::string_view needle = package.substr(colon + 1);
  const std::vector<std::string>* listed = nullptr;
  if (auto unit = ctx.unit_packages.find(*file.unit); unit != ctx.unit_packages.end()) {
    if (auto names = unit->second.find(ecosystem); names != unit->second.end()) listed = &names->second;
  }
  if (!listed) return ecosystem != "npm" || reach.names(index, needle);
  return std::any_of(listed->begin(), listed->end(), [&](const std::string& name) { return holds(name, needle); });
}

// The requires gate. A requirement is met by a declaration of some file of the scan; the sets and
// contexts of Entity Framework only by one of the flow's own unit or of a unit it references (a
// dependency, or an import from one of its files to one of the other's): a list property of a
// gateway is no set of another service's context. A file outside every unit is met from anywhere.
class Requirements {
 public:
  Requirements(const Graph& graph, const Context& ctx) : graph_(graph), ctx_(ctx) {}

  bool met(const Flow& flow, const FileRef& file) {
    if (!flow.requires_) return true;
    const std::string& need = *flow.requires_;
    if (!ctx_.declared.contains(need)) return false;
    if (!file.unit || !is_unit_scoped(need)) return true;
    auto& known = memo_[*file.unit];
    auto at = known.find(need);
    if (at == known.end()) {
      at = known.emplace(need, declared_by(*file.unit, need) || referenced_declares(*file.unit, need)).first;
    }
    return at->second;
  }

 private:
  using Units = std::map<std::string_view, std::set<std::string_view>, std::less<>>;

  bool declared_by(std::string_view unit, std::string_view need) const {
    auto own = ctx_.unit_declared.find(unit);
    return own != ctx_.unit_declared.end() && own->second.contains(need);
  }

  bool referenced_declares(std::string_view unit, std::string_view need) {
    if (auto deps = ctx_.unit_dependencies.find(unit); deps != ctx_.unit_dependencies.end()) {
      for (const std::string& other : deps->second) {
        if (declared_by(other, need)) return true;
      }
    }
    const Units& imported = imported_units();
    if (auto targets = imported.find(unit); targets != imported.end()) {
      for (std::string_view other : targets->second) {
        if (declared_by(other, need)) return true;
      }
    }
    return false;
  }

  // Unit to the other units its files import, made on first need: most scans have no flow that
  // looks beyond its own unit. The graph's nodes and edges stay in place while the walk runs.
  const Units& imported_units() {
    if (imported_) return *imported_;
    imported_.emplace();
    std::unordered_map<std::string_view, std::string_view> unit_of_file;
    for (const tiravelon::Node& node : graph_.nodes) {
      if (node.type == NodeType::file && node.parent && node.parent->starts_with("unit:")) {
        unit_of_file.emplace(node.id, *node.parent);
      }
    }
    for (const Edge& edge : graph_.edges) {
      if (edge.type != EdgeType::imports) continue;
      auto from = unit_of_file.find(edge.source);
      auto to = unit_of_file.find(edge.target);
      if (from == unit_of_file.end() || to == unit_of_file.end() || from->second == to->second) continue;
      (*imported_)[from->second].insert(to->second);
    }
    return *imported_;
  }

  const Graph& graph_;
  const Context& ctx_;
  std::optional<Units> imported_;
  /// Unit to requirement to whether it is met there.
  std::map<std::string_view, std::map<std::string, bool, std::less<>>, std::less<>> memo_;
};

struct Target {
  std::string id;
  std::string_view rule;
};

// The state of one walk: the context, the nodes made so far and the graph's unresolved list.
struct Walk {
  const Context& ctx;
  std::map<std::string, tiravelon::Node> nodes;
  std::vector<Unresolved>& unresolved;

  // Keeps under `id` the node `make(id)` gives, unless one is kept already: most flows reach a
  // node an earlier one made, and its name and attributes are then not made again.
  template <class Make>
  std::string store(std::string id, const Make& make) {
    if (!nodes.contains(id)) nodes.emplace(id, make(id));
    return id;
  }

  Target generic(const Flow& flow, const FileRef& file) {
    std::string_view kind = resource_kind(flow.kind);
    std::string_view unit_name;
    if (file.unit) {
      auto named = ctx.unit_names.find(*file.unit);
      if (named != ctx.unit_names.end()) unit_name = named->second;
    }
    std::string short_name = (flow.kind == "email" || flow.kind == "file") ? std::string() : short_tech(flow.tech);
    std::string id = resource_id(file.repo, fmt::format("{}:{}:{}", kind, unit_name, short_name));
    return {store(std::move(id), [&](const std::string& made) {
              std::string name = short_name.empty() ? label(flow.kind) : fmt::format("{} ({})", label(flow.kind), short_name);
              Attrs attrs{{"kind", std::string(kind)}, {"identified", false}};
              if (file.unit) attrs["unit"] = std::string(*file.unit);
              return tiravelon::Node{made, NodeType::resource, std::move(name), repo_id(file.repo), std::move(attrs)};
            }),
            flow.rule};
  }

  std::optional<Target> target_of(const Flow& flow, const FileRef& file, const Evidence& evidence) {
    if (flow.kind == "http") {
      if (!flow.target || flow.target->empty()) return std::nullopt;
      std::optional<std::string> host = url_host(*flow.target);
      if (!host || is_internal_host(*host, ctx.unit_names_lower)) return std::nullopt;
      std::string id = resource_id("*", "api:" + *host);
      return Target{store(std::move(id), [&](const std::string& made) {
                      return tiravelon::Node{made, NodeType::resource, *host, std::nullopt, {{"kind", "external-api"}}};
                    }),
                    flow.rule};
    }
    if (flow.kind == "broker") {
      if (flow.target) {
        return Target{store(topic_id("*", *flow.target), [&](const std::string& made) {
                        Attrs attrs{{"kind", flow.tech == "celery" ? "task" : "destination"}};
                        return tiravelon::Node{made, NodeType::topic, *flow.target, std::nullopt, std::move(attrs)};
                      }),
                      flow.rule};
      }
      unresolved.push_back(Unresolved{"flow-destination", trf("{} {} sans destination écrite", flow.tech, flow.op),
                                      evidence});
      return generic(flow, file);
    }
    if (flow.kind == "storage" && flow.target) {
      std::string id = resource_id("*", "bucket:" + *flow.target);
      return Target{store(std::move(id), [&](const std::string& made) {
                      return tiravelon::Node{made, NodeType::resource, *flow.target, std::nullopt, {{"kind", "storage"}}};
                    }),
                    flow.rule};
    }
    if (flow.kind == "database" && file.unit) {
      auto owned = ctx.unit_databases.find(*file.unit);
      if (owned != ctx.unit_databases.end()) return Target{owned->second.first, owned->second.second};
    }
    return generic(flow, file);
  }
};

}  // namespace

std::string_view resource_kind(std::string_view kind) {
  if (kind == "file") return "filesystem";
  if (kind == "http") return "external-api";
  if (kind == "email") return "email";
  if (kind == "storage") return "storage";
  if (kind == "database") return "database";
  return "broker";
}

std::string label(std::string_view kind) {
  if (kind == "file") return tr_text("Fichiers");
  if (kind == "http") return tr_text("API externe");
  if (kind == "email") return tr_text("Envoi de mails");
  if (kind == "storage") return tr_text("Stockage objet");
  if (kind == "database") return tr_text("Base de données");
  return tr_text("Messages");
}

std::optional<std::string> url_host(std::string_view target) {
  std::string rest = ascii_lower(target);
  if (rest.starts_with("https://")) {
    rest.erase(0, 8);
  } else if (rest.starts_with("http://")) {
    rest.erase(0, 7);
  } else {
    return std::nullopt;
  }
  // An '@' counts as the end of user information only inside the authority, not in the path.
  size_t authority = rest.find_first_of("/?#");
  size_t at = rest.rfind('@', authority == std::string::npos ? std::string::npos : authority);
  if (at != std::string::npos && (authority == std::string::npos || at < authority)) rest.erase(0, at + 1);
  size_t host = 0;
  while (host < rest.size()) {
    char c = rest[host];
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_')) break;
    ++host;
  }
  if (host == 0) return std::nullopt;
  rest.resize(host);
  return rest;
}

bool is_internal_host(std::string_view host, const std::set<std::string, std::less<>>& units) {
  if (host == "localhost" || under(host, "localhost")) return true;
  for (std::string_view reserved : {"local", "internal", "test", "example", "invalid"}) {
    if (under(host, reserved)) return true;
  }
  for (std::string_view documentation : {"example.com", "example.org", "example.net"}) {
    if (host == documentation || under(host, documentation)) return true;
  }
  if (host.ends_with(".svc") || host.find(".svc.") != std::string_view::npos) return true;
  if (auto ip = ipv4(host)) {
    const auto& [a, b, c, d] = *ip;
    if (a == 127 || a == 10 || (a == 172 && b >= 16 && b <= 31) || (a == 192 && b == 168)) return true;
    if (a == 0 && b == 0 && c == 0 && d == 0) return true;
  }
  if (host.find('.') == std::string_view::npos) return true;
  return units.contains(host);
}

std::string short_tech(std::string_view tech) {
  std::string_view t = unicode::trim(tech);
  if (t.size() >= 12 && t.starts_with("System.Data.")) {
    std::string_view rest = t.substr(12);
    return std::string(rest.substr(0, rest.find('.')));
  }
  if (t.find('/') != std::string_view::npos) {
    std::vector<std::string_view> pieces = split(t, '/');
    std::erase_if(pieces, [](std::string_view p) { return p.empty(); });
    if (pieces.empty()) return std::string(t);
    std::string_view last = pieces.back();
    bool major = last.size() >= 2 && last[0] == 'v' &&
                 std::all_of(last.begin() + 1, last.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (major && pieces.size() >= 2) return std::string(pieces[pieces.size() - 2]);
    return std::string(last);
  }
  return std::string(t.substr(0, t.find('.')));
}

std::string redact(std::string_view target) {
  size_t scheme = target.find("://");
  if (scheme == std::string_view::npos) return std::string(target);
  std::string out(target.substr(0, scheme + 3));
  std::string_view rest = target.substr(scheme + 3);
  size_t authority = rest.find_first_of("/?#");
  std::string_view host = rest.substr(0, authority);
  size_t at = host.rfind('@');
  if (at != std::string_view::npos) host.remove_prefix(at + 1);
  out.append(host);
  if (authority == std::string_view::npos) return out;
  rest.remove_prefix(authority);
  size_t fragment = rest.find('#');
  size_t query = rest.find('?');
  if (query > fragment) query = std::string_view::npos;  // a '?' inside the fragment opens no query
  out.append(rest.substr(0, std::min(query, fragment)));
  if (query != std::string_view::npos) {
    out.push_back('?');
    out.append(blank_credentials(rest.substr(query + 1, fragment == std::string_view::npos ? fragment : fragment - query - 1)));
  }
  if (fragment != std::string_view::npos) {
    out.push_back('#');
    out.append(blank_credentials(rest.substr(fragment + 1)));
  }
  return out;
}

void link(Graph& graph, std::span<const FileRef> files, const FoundMap& found, bool reuse, const Imports& imports) {
  link(graph, files, found, graph_context(graph), reuse, imports);
}

void link(Graph& graph, std::span<const FileRef> files, const FoundMap& found, Context ctx, bool reuse,
          const Imports& imports) {
  add_declared(ctx, files, found);
  Requirements requirements(graph, ctx);
  Reach reach(files.size(), imports);
  Walk walk{ctx, {}, graph.unresolved};
  Edges edges(reuse);
  for (const auto& [index, result] : found) {
    if (!result || index >= files.size()) continue;
    const FileRef& file = files[index];
    std::string source = file_id(file.repo, file.path);
    each_expanded(result->flows, [&](const Flow& flow) {
      if (!package_passes(flow, index, file, ctx, reach)) return;
      if (!requirements.met(flow, file)) return;
      Evidence evidence = evidence_of(file, flow);
      std::optional<Target> target = walk.target_of(flow, file, evidence);
      if (!target) return;
      edges.add(Resolved{flow, source, target->id, target->rule, evidence, file.test ? std::nullopt : file.unit});
    });
  }
  edges.emit(graph);

  // The map holds many nodes, the walk few: only the walk's ids are looked for in the map.
  std::unordered_set<std::string_view> made;
  for (const auto& [id, node] : walk.nodes) made.insert(id);
  std::set<std::string_view> present;
  for (const tiravelon::Node& node : graph.nodes) {
    if (made.contains(node.id)) present.insert(node.id);
  }
  std::vector<tiravelon::Node> added;
  for (auto& [id, node] : walk.nodes) {
    if (!present.contains(id)) added.push_back(std::move(node));
  }
  for (tiravelon::Node& node : added) graph.nodes.push_back(std::move(node));
}

}  // namespace tiravelon::flows::link
