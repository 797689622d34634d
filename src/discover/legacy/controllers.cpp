// Pass 1 of the legacy interfaces: the public methods of MVC and Web API controllers, reached
// through the conventional route templates their project registers or through Route attributes
// under the controller's RoutePrefix.
#include <algorithm>
#include <array>
#include <optional>
#include <set>
#include <string>

#include "core/text.hpp"
#include "discover/legacy/exposed.hpp"
#include "discover/legacy/patterns.hpp"

namespace tiravelon::legacy {

namespace {

// A Web API action without a verb attribute takes the verb its name begins with; POST otherwise.
constexpr std::array<std::pair<std::string_view, std::string_view>, 7> VERB_BY_NAME{{
    {"get", "GET"},
    {"post", "POST"},
    {"put", "PUT"},
    {"delete", "DELETE"},
    {"patch", "PATCH"},
    {"head", "HEAD"},
    {"options", "OPTIONS"},
}};

std::string_view verb_by_name(std::string_view method) {
  const std::string lower = ascii_lower(method);
  for (auto [start, verb] : VERB_BY_NAME) {
    if (lower.starts_with(start)) return verb;
  }
  return "POST";
}

struct Controller {
  const TypeDecl& decl;
  ControllerKind kind;
  std::string_view token;                  // the class name without "Controller"
  std::optional<std::string_view> prefix;  // of its RoutePrefix attribute
  const std::vector<Template>& templates;  // of its kind, registered by its project
};

struct Action {
  std::string_view name;  // the public action name
  std::set<std::string_view> params;
};

// The path that template `t` gives `action` of `c`, when it applies.
std::optional<std::string> expand(const Template& t, const Controller& c, const Action& action) {
  const bool web_api = c.kind == ControllerKind::web_api;
  std::vector<std::string> segments;
  for (std::string_view piece : split(t.template_, '/')) {
    if (piece.empty()) continue;
    if (piece.size() > 1 && piece.front() == '{' && piece.back() == '}') {
      std::string_view name = strip_prefixes(piece.substr(1, piece.size() - 2), "*");
      name = name.substr(0, name.find_first_of("=:"));
      while (name.ends_with('?')) name.remove_suffix(1);
      if (name == "action") {
        segments.emplace_back(action.name);
      } else if (name == "controller") {
        segments.emplace_back(c.token);
      } else if (t.optional.contains(name) || t.defaults.contains(name)) {
        // A Web API action fills an optional parameter only when it takes one of that name.
        if (!web_api || action.params.contains(name)) segments.push_back("{" + std::string(name) + "?}");
      } else {
        segments.push_back("{" + std::string(name) + "}");
      }
    } else if (piece.find('{') != std::string_view::npos) {
      return std::nullopt;
    } else {
      segments.emplace_back(piece);
    }
  }
  auto fixed = [&](std::string_view key) -> std::optional<std::string_view> {
    auto it = t.defaults.find(key);
    return it == t.defaults.end() ? std::nullopt : std::optional(it->second);
  };
  const auto controller = fixed("controller");
  if (t.template_.find("{controller}") == std::string_view::npos &&
      !(controller && ascii_lower(*controller) == ascii_lower(c.token))) {
    return std::nullopt;
  }
  const auto fixed_action = fixed("action");
  if (!web_api && t.template_.find("{action}") == std::string_view::npos && fixed_action != action.name) {
    return std::nullopt;
  }
  std::string joined;
  for (size_t k = 0; k < segments.size(); ++k) {
    if (k > 0) joined += '/';
    joined += segments[k];
  }
  return endpoints::join_route("", joined);
}

// `path` with the inline constraints of its parameters dropped: {id:int?} becomes {id?}.
std::string without_constraints(std::string_view path) {
  std::string out;
  size_t last = 0;
  for (const Match& m : pattern(Pat::CONSTRAINT).find_all(path)) {
    out += path.substr(last, m.start() - last);
    out += '{';
    out += m.group(1);
    out += m.group(2);
    out += '}';
    last = m.end();
  }
  out += path.substr(last);
  return out;
}

// The records of one public method `m` of controller `c`, matched in its body.
void action_records(const Controller& c, const Match& m, std::vector<endpoints::Found>& out) {
  const std::string_view attrs = m.group(1), name = m.group(4);
  if (m.group(2).find("static") != std::string_view::npos || name == c.decl.name ||
      attrs.find("NonAction") != std::string_view::npos || name == "Dispose") {
    return;
  }
  const size_t offset = c.decl.start + m.span(4).first;

  std::vector<std::string> verbs;
  for (Pat p : {Pat::HTTP_VERB, Pat::ACCEPT_VERBS}) {
    for (const Match& v : pattern(p).find_all(attrs)) verbs.push_back(ascii_upper(v.group(1)));
  }
  if (verbs.empty()) verbs.emplace_back(c.kind == ControllerKind::mvc ? "*" : verb_by_name(name));
  std::sort(verbs.begin(), verbs.end());
  verbs.erase(std::unique(verbs.begin(), verbs.end()), verbs.end());

  Action action;
  auto named = pattern(Pat::ACTION_NAME).find(attrs);
  action.name = named ? named->group(1) : name;
  for (std::string_view p : param_names(m.group(5))) action.params.insert(p);

  std::vector<std::string> paths;
  if (auto route = pattern(Pat::ROUTE_ATTR).find(attrs)) {
    // An attribute route replaces every template; "~/" leaves the prefix out.
    std::string_view r = route->group(1);
    paths.push_back(r.starts_with("~/") ? endpoints::join_route("", r.substr(1))
                                        : endpoints::join_route(c.prefix.value_or(""), r));
  } else {
    for (const Template& t : c.templates) {
      if (auto path = expand(t, c, action)) paths.push_back(std::move(*path));
    }
  }
  const std::string_view rule =
      c.kind == ControllerKind::mvc ? "aspnet.mvc-conventional-route@1" : "aspnet.webapi-conventional-route@1";
  for (const std::string& path : paths) {
    const std::string clean = without_constraints(path);
    for (const std::string& verb : verbs) {
      out.push_back(endpoints::Found{verb + " " + clean, "http", c.decl.file, offset, rule});
    }
  }
}

}  // namespace

void controller_actions(const Prepared& p, std::vector<endpoints::Found>& out) {
  // The declarations and texts of each project, in list order.
  std::map<std::string_view, std::vector<const TypeDecl*>> decls_of;
  for (const TypeDecl& d : p.decls) decls_of[*p.projects.project_of[d.file]].push_back(&d);
  std::map<std::string_view, std::vector<std::string_view>> texts_of;
  for (const Source& s : p.sources.list()) texts_of[*p.projects.project_of[s.file]].push_back(s.text);

  for (std::string_view project : p.projects.legacy) {
    auto decls = decls_of.find(project);
    if (decls == decls_of.end()) continue;
    TypeIndex index;
    for (const TypeDecl* d : decls->second) index.insert_or_assign(d->name, d);
    // Templates are gathered from every source of the project, whichever file registers them.
    std::vector<Template> by_kind[2];
    for (bool web_api : {false, true}) {
      for (std::string_view text : texts_of[project]) {
        for (Template& t : templates(text, web_api)) by_kind[web_api].push_back(std::move(t));
      }
    }
    std::map<std::string_view, std::optional<ControllerKind>> kinds;  // one lookup per name
    for (const TypeDecl* d : decls->second) {
      if (d->name.size() < 10 || !d->name.ends_with("Controller")) continue;
      auto known = kinds.find(d->name);
      if (known == kinds.end()) known = kinds.emplace(d->name, controller_kind(d->name, index, 0)).first;
      if (!known->second) continue;
      const ControllerKind kind = *known->second;
      std::optional<std::string_view> prefix;
      if (auto m = pattern(Pat::ROUTE_PREFIX).find(d->head)) prefix = m->group(1);
      const Controller c{*d, kind, d->name.substr(0, d->name.size() - 10), prefix,
                         by_kind[kind == ControllerKind::web_api]};
      const std::string_view body = p.sources.body(*d);
      if (!p.budget.take(body.size())) return;
      for (const Match& m : pattern(Pat::METHOD).find_all(body)) action_records(c, m, out);
    }
  }
}

}  // namespace tiravelon::legacy
