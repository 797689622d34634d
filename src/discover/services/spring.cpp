// Spring services naming each other by logical name: load-balanced and plain URLs, the
// configuration server and the service registry, and the routes of a gateway.
#include <algorithm>
#include <array>
#include <charconv>
#include <map>
#include <set>

#include "core/regex.hpp"
#include "core/text.hpp"
#include "core/unicode.hpp"
#include "discover/code/paths.hpp"
#include "discover/endpoints/endpoints.hpp"
#include "discover/services/hosts.hpp"
#include "discover/services/images.hpp"
#include "discover/services/stages.hpp"
#include "platform/parallel.hpp"

namespace tiravelon::services {

namespace {

constexpr std::string_view RULE = "spring.service-discovery@1";

/// Lowered name → the units bearing it; a name resolves only when exactly one does.
using Names = std::map<std::string, std::vector<std::pair<std::string, Confidence>>>;

const Regex& spring_name_prop() {
  static const Regex R(R"((?m)^\s*spring\.application\.name\s*[=:]\s*([A-Za-z0-9_-]+)\s*$)");
  return R;
}

// The start of a service URL; its host is read after the user part, when there is one.
const Regex& service_scheme() {
  static const Regex R(R"(\b(?:lb|https?)://)");
  return R;
}

// The first label of a host, with the character that follows it.
const Regex& host_label() {
  static const Regex R(R"([A-Za-z0-9][A-Za-z0-9_-]*([./:]?))");
  return R;
}

const Regex& enable_config_server() {
  static const Regex R(R"(@(?:\w+\s*\.\s*)*EnableConfigServer\b)");
  return R;
}

const Regex& search_locations_prop() {
  static const Regex R(R"((?m)^\s*spring\.cloud\.config\.server\.native\.search-locations\s*[=:]\s*(.*?)\s*$)");
  return R;
}

const std::pair<std::string, Confidence>* resolve(const Names& names, std::string_view name) {
  auto it = names.find(ascii_lower(name));
  if (it == names.end() || it->second.size() != 1) return nullptr;
  return &it->second.front();
}

bool starts_config_name(std::string_view name) {
  return name.starts_with("application") || name.starts_with("bootstrap");
}

// One service of a compose file that runs a unit's image: its name lowered, with the unit.
struct ComposeName {
  std::string service;
  std::string unit;
  Confidence confidence;
};

std::vector<ComposeName> file_compose_names(const Units& units, const Source& s, const ImageIndex& index) {
  std::vector<ComposeName> out;
  for (const yaml::Yaml& doc : yaml::parse(s.text)) {
    if (!doc.as_map()) continue;
    const yaml::Yaml::Map* services = nonempty_map(doc.get("services"));
    if (!services) continue;
    for (const auto& [service, body] : services->entries) {
      if (!nonempty_map(&body)) continue;
      const yaml::Yaml::Scalar* image = scalar_of(body.get("image"));
      if (!image) continue;
      Runs runs = runs_image(units, index, s.repo, image->text);
      const Runs::Unit* unit = runs.unit();
      if (!unit) continue;
      out.push_back(ComposeName{ascii_lower(service), unit->id, unit->confidence});
    }
  }
  return out;
}

// The services of every compose file that run a unit's image. A tree of many services holds
// as many compose files, read again whenever any file the stage reads changed: each is read on
// its own processor, and their names are taken in file order.
void compose_names(const Ctx& ctx, const ImageIndex& index, Names& names) {
  std::vector<const Source*> compose;
  for (const Source& s : ctx.sources) {
    std::string_view name = file_name(s.path);
    if (name.starts_with("docker-compose") || name.starts_with("compose.")) compose.push_back(&s);
  }
  const Units& units = ctx.lookups();
  std::vector<std::vector<ComposeName>> found(compose.size());
  platform::parallel_for(compose.size(), [&](size_t k) { found[k] = file_compose_names(units, *compose[k], index); });
  for (std::vector<ComposeName>& file : found) {
    for (ComposeName& n : file) {
      auto& list = names[n.service];
      bool known = std::any_of(list.begin(), list.end(), [&](const auto& e) { return e.first == n.unit; });
      if (!known) list.emplace_back(std::move(n.unit), n.confidence);
    }
  }
}

std::optional<std::string> application_name(const Source& s, std::string_view name) {
  if (name.ends_with(".properties")) {
    if (auto m = spring_name_prop().find(s.text)) return std::string(m->group(1));
    return std::nullopt;
  }
  if (!name.ends_with(".yml") && !name.ends_with(".yaml")) return std::nullopt;
  for (const yaml::Yaml& doc : yaml::parse(s.text)) {
    if (!doc.as_map()) continue;
    if (const yaml::Yaml::Scalar* n = scalar_of(step(step(doc.get("spring"), "application"), "name"))) {
      return n->text;
    }
  }
  return std::nullopt;
}

bool read_for_references(std::string_view path) {
  static constexpr std::array<std::string_view, 10> EXTENSIONS = {"kt", "ts", "js",  "py",   "go",
                                                                  "cs", "java", "yml", "yaml", "properties"};
  size_t dot = path.rfind('.');
  if (dot == std::string_view::npos) return false;
  std::string_view ext = path.substr(dot + 1);
  if (std::find(EXTENSIONS.begin(), EXTENSIONS.end(), ext) == EXTENSIONS.end()) return false;
  return !code::is_test_like(ascii_lower(path));
}

struct PendingLink {
  std::string from;
  std::string to;
  Place at;
  std::string via;
  Confidence confidence = Confidence::haute;
  std::optional<std::string_view> phase;
};

std::optional<std::string_view> phase_of(std::string_view line) {
  if (line.find("configserver:") != std::string_view::npos) return "démarrage (configuration)";
  if (ascii_lower(line).find("/eureka") != std::string::npos) return "démarrage (annuaire)";
  return std::nullopt;
}

// The URLs of one file that name a service, as links from the unit `from`.
void find_references(const Source& s, uint64_t file, std::string_view from, const Names& names,
                     std::vector<PendingLink>& out) {
  // A user part ("user:password@", placeholders and all) is no service name: the host stands
  // after its '@'.
  const auto secret = userinfo_spans(s.text);
  const LineIndex lines(s.text);
  size_t phase_line = std::string_view::npos;
  std::optional<std::string_view> phase;
  for (const Match& m : service_scheme().find_all(s.text)) {
    size_t host_start = m.end();
    if (const auto* span = span_at(secret, host_start)) host_start = span->second;
    auto h = host_label().match_at(s.text, host_start);
    if (!h) continue;
    std::string_view after = h->group(1);
    std::string_view host = h->text().substr(0, h->text().size() - after.size());
    if (after == ".") continue;
    const auto* target = resolve(names, host);
    if (!target) continue;
    size_t start = m.start();
    auto [line, column] = lines.bytes(start);
    size_t line_start = start + 1 - column;
    if (line_start != phase_line) {
      // Several URLs on one line share its phase: the line is read once.
      size_t line_end = s.text.find('\n', start);
      std::string_view text_line = s.text.substr(line_start, line_end == std::string_view::npos
                                                                 ? std::string_view::npos
                                                                 : line_end - line_start);
      if (text_line.ends_with('\r')) text_line.remove_suffix(1);
      phase = phase_of(text_line);
      phase_line = line_start;
    }
    out.push_back(PendingLink{std::string(from), target->first, Place{file, line, column}, std::string(host),
                              target->second, phase});
  }
}

bool is_java_or_kotlin(std::string_view path) { return path.ends_with(".java") || path.ends_with(".kt"); }

// The services the Feign clients of one Java or Kotlin file name, as links from its unit. A client
// with a URL is the URL's reference, which the file's URLs give already.
void find_feign_clients(const Source& s, uint64_t file, std::string_view from, const Names& names,
                        std::vector<PendingLink>& out) {
  if (!is_java_or_kotlin(s.path) || s.text.find("FeignClient") == std::string_view::npos) return;
  const std::string blanked = endpoints::blank_comments(s.text, endpoints::Family::java);
  std::optional<LineIndex> lines;
  for (const endpoints::FeignClient& client : endpoints::feign_clients(blanked)) {
    if (client.by_url || client.service.empty()) continue;
    const auto* target = resolve(names, client.service);
    if (!target) continue;
    if (!lines) lines.emplace(s.text);
    auto [line, column] = lines->bytes(client.offset);
    out.push_back(PendingLink{std::string(from), target->first, Place{file, line, column}, client.service,
                              target->second, std::nullopt});
  }
}

// What a configuration server holds for the other applications: every configuration file below
// its resources folder, and in the folders its own settings name as search locations, but its
// own application and bootstrap files at the resources root.
class ConfigServer {
 public:
  ConfigServer(const UnitInfo& unit, std::span<const Source> sources) : unit_(unit) {
    resources_ = under(unit.dir, "src/main/resources");
    folders_.push_back(resources_);
    for (const Source& s : sources) {
      if (s.repo != unit.repo || !is_own_file(s.path)) continue;
      for (std::string_view location : search_locations(s)) add_location(location);
    }
  }

  /// Whether `path`, a file of this server's unit, is the configuration of another application.
  bool holds_others(std::string_view path) const {
    if (!is_configuration(path) || is_own_file(path)) return false;
    return std::any_of(folders_.begin(), folders_.end(), [&](const std::string& f) {
      return path.size() > f.size() && path.starts_with(f) && path[f.size()] == '/';
    });
  }

 private:
  static std::string under(std::string_view dir, std::string_view path) {
    return dir.empty() ? std::string(path) : std::string(dir) + "/" + std::string(path);
  }

  static bool is_configuration(std::string_view path) {
    return path.ends_with(".yml") || path.ends_with(".yaml") || path.ends_with(".properties");
  }

  bool is_own_file(std::string_view path) const {
    return is_configuration(path) && parent_dir(path) == resources_ && starts_config_name(file_name(path));
  }

  // The search locations written in one of the server's own files, as written.
  static std::vector<std::string> search_locations(const Source& s) {
    std::vector<std::string> out;
    auto add_list = [&](std::string_view list) {
      for (std::string_view piece : split(list, ',')) out.emplace_back(unicode::trim(piece));
    };
    if (s.path.ends_with(".properties")) {
      for (const Match& m : search_locations_prop().find_all(s.text)) add_list(m.group(1));
      return out;
    }
    for (const yaml::Yaml& doc : yaml::parse(s.text)) {
      const yaml::Yaml* at = &doc;
      for (std::string_view key : {"spring", "cloud", "config", "server", "native", "search-locations"}) {
        at = step(at, key);
      }
      if (const yaml::Yaml::Scalar* list = scalar_of(at)) add_list(list->text);
      if (const yaml::Yaml::Seq* items = nonempty_seq(at)) {
        for (const yaml::Yaml& item : items->items) {
          if (const yaml::Yaml::Scalar* one = item.as_scalar()) add_list(one->text);
        }
      }
    }
    return out;
  }

  // A location the unit's own files can hold: on the class path (its resources folder, counted
  // already) or a folder relative to the unit; one that leaves the unit, or holds a placeholder
  // before any folder, holds nothing here.
  void add_location(std::string_view location) {
    if (location.starts_with("optional:")) location.remove_prefix(9);
    if (!location.starts_with("file:")) return;
    location.remove_prefix(5);
    while (location.starts_with("./")) location.remove_prefix(2);
    location = location.substr(0, location.find_first_of("{$"));
    while (location.ends_with('/')) location.remove_suffix(1);
    if (location.empty() || location.starts_with('/') || location.find(':') != std::string_view::npos) return;
    for (std::string_view segment : split(location, '/')) {
      if (segment == ".." || segment == "." || segment.empty()) return;
    }
    folders_.push_back(under(unit_.dir, location));
  }

  const UnitInfo& unit_;
  std::string resources_;
  std::vector<std::string> folders_;
};

// The unit whose settings a configuration server keeps in the file `name`: the application its
// base name names, with a profile after a '-' left out ("account-service-dev.yml" configures
// "account-service"). The settings every application shares ("application*") configure none.
const std::pair<std::string, Confidence>* configured_unit(const Names& names, std::string_view name) {
  std::string_view base = name.substr(0, name.rfind('.'));
  const std::string lower = ascii_lower(base);
  if (lower == "application" || lower.starts_with("application-")) return nullptr;
  while (!base.empty()) {
    if (const auto* unit = resolve(names, base)) return unit;
    size_t dash = base.rfind('-');
    if (dash == std::string_view::npos) return nullptr;
    base = base.substr(0, dash);
  }
  return nullptr;
}

// The units that serve the configuration of the others: they depend on the config server or
// enable it in their code.
std::map<std::string_view, ConfigServer> config_servers(const Ctx& ctx) {
  std::set<const UnitInfo*> servers;
  for (const UnitInfo& u : ctx.units) {
    if (u.config_server) servers.insert(&u);
  }
  for (const Source& s : ctx.sources) {
    if (!is_java_or_kotlin(s.path) || s.text.find("EnableConfigServer") == std::string_view::npos) continue;
    const UnitInfo* owner = ctx.owner(s.repo, s.path);
    if (!owner || servers.contains(owner)) continue;
    if (enable_config_server().is_match(endpoints::blank_comments(s.text, endpoints::Family::java))) {
      servers.insert(owner);
    }
  }
  std::map<std::string_view, ConfigServer> out;
  for (const UnitInfo* u : servers) out.emplace(u->id, ConfigServer(*u, ctx.sources));
  return out;
}

// The name a route's uri forwards to, after "lb://" or "http://" and any userinfo.
std::optional<std::string_view> uri_name(std::string_view uri) {
  std::string_view rest;
  if (uri.size() >= 5 && uri.starts_with("lb://")) {
    rest = uri.substr(5);
  } else if (uri.size() >= 7 && uri.starts_with("http://")) {
    rest = uri.substr(7);
  } else {
    return std::nullopt;
  }
  size_t authority_end = rest.find_first_of("/?#");
  if (size_t at = rest.substr(0, authority_end).rfind('@'); at != std::string_view::npos) rest = rest.substr(at + 1);
  return rest.substr(0, rest.find_first_of(":/"));
}

std::optional<uint64_t> strip_count(std::string_view arg) {
  if (arg.starts_with('+')) arg.remove_prefix(1);
  if (arg.empty()) return std::nullopt;
  uint64_t n = 0;
  auto [end, ec] = std::from_chars(arg.data(), arg.data() + arg.size(), n);
  if (ec != std::errc() || end != arg.data() + arg.size()) return std::nullopt;
  return n;
}

constexpr std::array<std::array<std::string_view, 6>, 5> ROUTE_PATHS = {{
    {"spring", "cloud", "gateway", "routes", "", ""},
    {"spring", "cloud", "gateway", "server", "webflux", "routes"},
    {"spring", "cloud", "gateway", "server", "webmvc", "routes"},
    {"spring", "cloud", "gateway", "mvc", "routes", ""},
    {"spring", "cloud", "gateway", "mvc", "routes-array", ""},
}};

void read_route(const yaml::Yaml& r, uint64_t file, const UnitInfo& owner, const Names& names,
                std::vector<GatewayRoute>& out) {
  if (!r.as_map()) return;
  const yaml::Yaml::Scalar* uri = scalar_of(r.get("uri"));
  if (!uri || uri->text.size() < 5) return;
  auto name = uri_name(uri->text);
  if (!name) return;
  const auto* target = resolve(names, *name);
  if (!target) return;
  std::vector<std::string> paths;
  if (const yaml::Yaml::Seq* predicates = nonempty_seq(r.get("predicates"))) {
    for (const yaml::Yaml& p : predicates->items) {
      auto parts = gateway_routes::parts(p);
      if (parts && parts->first == "Path") paths.insert(paths.end(), parts->second.begin(), parts->second.end());
    }
  }
  uint64_t strip = 0;
  bool rewritten = false;
  if (const yaml::Yaml::Seq* filters = nonempty_seq(r.get("filters"))) {
    for (const yaml::Yaml& f : filters->items) {
      auto parts = gateway_routes::parts(f);
      if (!parts) continue;
      const std::string& filter = parts->first;
      if (filter == "StripPrefix") {
        std::optional<uint64_t> n;
        if (!parts->second.empty()) n = strip_count(parts->second.front());
        if (n) {
          strip = *n;
        } else {
          rewritten = true;
        }
      } else if (filter == "SetPath" || filter == "PrefixPath" || filter == "RewritePath" || filter == "RedirectTo") {
        rewritten = true;
      }
    }
  }
  if (paths.empty() || rewritten || target->first == owner.id) return;
  const yaml::Yaml::Scalar* id = scalar_of(r.get("id"));
  out.push_back(GatewayRoute{.gateway = owner.id,
                             .target = target->first,
                             .id = id ? id->text : ascii_lower(*name),
                             .paths = std::move(paths),
                             .strip = strip,
                             .file = file,
                             .line = uri->line,
                             .col = uri->column});
}

void find_routes(const Source& s, uint64_t file, const UnitInfo& owner, const Names& names,
                 std::vector<GatewayRoute>& out) {
  for (const yaml::Yaml& doc : yaml::parse(s.text)) {
    for (const auto& path : ROUTE_PATHS) {
      const yaml::Yaml* node = &doc;
      for (std::string_view key : path) {
        if (key.empty()) break;
        node = step(node, key);
        if (!node) break;
      }
      if (!node || !node->as_seq()) continue;
      for (const yaml::Yaml& r : node->as_seq()->items) read_route(r, file, owner, names, out);
    }
  }
}

}  // namespace

namespace gateway_routes {

std::optional<std::pair<std::string, std::vector<std::string>>> parts(const yaml::Yaml& item) {
  if (const yaml::Yaml::Scalar* s = item.as_scalar()) {
    std::string_view text = s->text;
    size_t eq = text.find('=');
    std::string name(unicode::trim(text.substr(0, eq)));
    std::vector<std::string> args;
    if (eq != std::string_view::npos) {
      for (std::string_view piece : split(text.substr(eq + 1), ',')) {
        std::string_view t = unicode::trim(piece);
        if (!t.empty()) args.emplace_back(t);
      }
    }
    return std::pair{std::move(name), std::move(args)};
  }
  if (!item.as_map()) return std::nullopt;
  const yaml::Yaml::Scalar* name = scalar_of(item.get("name"));
  if (!name) return std::nullopt;
  std::vector<std::string> args;
  if (const yaml::Yaml* a = item.get("args"); a && a->as_map()) {
    for (const auto& [key, value] : a->as_map()->entries) {
      if (const yaml::Yaml::Scalar* v = value.as_scalar()) {
        args.push_back(v->text);
      } else if (const yaml::Yaml::Seq* seq = value.as_seq()) {
        for (const yaml::Yaml& x : seq->items) {
          if (const yaml::Yaml::Scalar* v2 = x.as_scalar()) args.push_back(v2->text);
        }
      }
    }
  }
  return std::pair{name->text, std::move(args)};
}

}  // namespace gateway_routes

bool spring_reads(const Source& s) {
  std::string_view name = file_name(s.path);
  if (name.starts_with("docker-compose") || name.starts_with("compose.") || starts_config_name(name)) return true;
  // What else the stage reads gives it something only with a URL, a Feign client or a
  // configuration server's annotation in it.
  if (read_for_references(s.path) && s.text.find("://") != std::string_view::npos) return true;
  return is_java_or_kotlin(s.path) &&
         (s.text.find("FeignClient") != std::string_view::npos ||
          s.text.find("EnableConfigServer") != std::string_view::npos);
}

void spring(Ctx& ctx, const ImageIndex& index) {
  Names names;
  compose_names(ctx, index, names);
  for (const Source& s : ctx.sources) {
    std::string_view name = file_name(s.path);
    if (!starts_config_name(name)) continue;
    const UnitInfo* owner = ctx.owner(s.repo, s.path);
    if (!owner) continue;
    auto app = application_name(s, name);
    if (!app) continue;
    auto& list = names[ascii_lower(*app)];
    std::erase_if(list, [&](const auto& e) { return e.first == owner->id; });
    list.emplace_back(owner->id, Confidence::haute);
  }
  for (const auto& [name, list] : names) {
    if (list.size() == 1) ctx.service_names.emplace(name, list.front().first);
  }
  if (names.empty()) return;

  const std::map<std::string_view, ConfigServer> servers = config_servers(ctx);
  std::vector<PendingLink> pending;
  std::vector<GatewayRoute> routes;
  for (uint64_t i = 0; i < ctx.sources.size(); ++i) {
    const Source& s = ctx.sources[i];
    // A compose file's environment belongs to its services, never to the unit whose folder
    // happens to enclose the file.
    if (!read_for_references(s.path) || is_compose_file(s)) continue;
    const UnitInfo* owner = ctx.owner(s.repo, s.path);
    if (!owner) continue;
    std::string_view from = owner->id;
    // A configuration server calls nothing of what it keeps for the others: those settings are
    // the calls of the application they configure.
    if (auto server = servers.find(owner->id); server != servers.end() && server->second.holds_others(s.path)) {
      const auto* configured = configured_unit(names, file_name(s.path));
      if (!configured) continue;
      from = configured->first;
    }
    find_references(s, i, from, names, pending);
    find_feign_clients(s, i, from, names, pending);
  }
  for (uint64_t i = 0; i < ctx.sources.size(); ++i) {
    const Source& s = ctx.sources[i];
    std::string_view name = file_name(s.path);
    if (!starts_config_name(name) || !(name.ends_with(".yml") || name.ends_with(".yaml"))) continue;
    if (code::is_test_like(ascii_lower(s.path))) continue;
    const UnitInfo* owner = ctx.owner(s.repo, s.path);
    if (!owner) continue;
    find_routes(s, i, *owner, names, routes);
  }
  ctx.routes.insert(ctx.routes.end(), std::make_move_iterator(routes.begin()), std::make_move_iterator(routes.end()));
  for (PendingLink& p : pending) {
    Attrs attrs;
    attrs["via"] = p.via;
    if (p.phase) attrs["phase"] = std::string(*p.phase);
    ctx.link(EdgeType::calls, p.from, p.to, RULE, p.confidence, p.at, std::move(attrs));
  }
}

}  // namespace tiravelon::services
