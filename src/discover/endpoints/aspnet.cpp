// ASP.NET routes: minimal-API maps under the MapGroup prefixes of their file, controller
// attribute routes, gRPC service implementations, and the page routes of Razor pages.
#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/text.hpp"
#include "discover/endpoints/families.hpp"
#include "discover/endpoints/patterns.hpp"

namespace tiravelon::endpoints {

namespace {

constexpr size_t NONE = static_cast<size_t>(-1);

// `own` under the controller template `base`: a template starting with "/" or "~/" is absolute.
std::string under_template(std::string_view base, std::string_view own) {
  if (own.starts_with('/') || own.starts_with("~/")) {
    while (own.starts_with('~')) own.remove_prefix(1);
    return join_route("", own);
  }
  return join_route(base, own);
}

// The place after the bracketed attribute list opening at `open`, strings and nested brackets
// included; the end of the text when it never closes.
size_t after_brackets(std::string_view t, size_t open) {
  size_t depth = 0;
  for (size_t i = open; i < t.size(); ++i) {
    char c = t[i];
    if (c == '"' || c == '\'') {
      i = skip_string(t, i + 1, c) - 1;
    } else if (c == '[') {
      ++depth;
    } else if (c == ']' && --depth == 0) {
      return i + 1;
    }
  }
  return t.size();
}

// The place of the declaration that the attribute lists from `from` on annotate: past blanks and
// every further attribute list.
size_t past_attributes(std::string_view t, size_t from) {
  while (from < t.size()) {
    if (is_space(t[from])) {
      ++from;
    } else if (t[from] == '[') {
      from = after_brackets(t, from);
    } else {
      break;
    }
  }
  return from;
}

// The place of the word "class" when the declaration at `at` is a class (after its modifiers),
// else NONE.
size_t class_keyword(std::string_view t, size_t at) {
  static constexpr std::string_view MODIFIERS[] = {"public", "internal", "private", "protected", "sealed",
                                                   "abstract", "partial", "static", "unsafe", "file", "new"};
  while (at < t.size()) {
    size_t end = at;
    while (end < t.size() && is_name_byte(t[end])) ++end;
    std::string_view word = t.substr(at, end - at);
    if (word == "class") return end < t.size() && is_space(t[end]) ? at : NONE;
    if (word.empty() || std::find(std::begin(MODIFIERS), std::end(MODIFIERS), word) == std::end(MODIFIERS)) {
      return NONE;
    }
    at = end;
    while (at < t.size() && is_space(t[at])) ++at;
  }
  return NONE;
}

// One [Http…] or [Route] attribute, and the class whose body holds it.
struct Attribute {
  const Match* m;
  bool route;
  size_t owner = NONE;  // index of the innermost class whose body holds it
};

// Sets each attribute's owner: one pass over the text, braces counted outside strings, with the
// body of each class (its first brace after the declaration) open until its brace closes. A
// declaration ended by ';' before any brace has no body, and a later "class" before the brace
// (the constraint `where T : class`) declares nothing. Attributes inside strings are dropped.
void find_owners(std::string_view t, const std::vector<Match>& classes, std::vector<Attribute>& attrs) {
  std::vector<std::pair<size_t, size_t>> open;  // (class, depth outside its body)
  size_t pending = NONE;
  size_t depth = 0;
  size_t i = 0;
  auto scan_to = [&](size_t to) {
    while (i < to) {
      char c = t[i];
      if (c == '"' || c == '\'') {
        i = std::min(skip_string(t, i + 1, c), t.size());
        continue;
      }
      if (c == '{') {
        if (pending != NONE) open.emplace_back(std::exchange(pending, NONE), depth);
        ++depth;
      } else if (c == '}') {
        if (depth > 0) --depth;
        while (!open.empty() && open.back().second >= depth) open.pop_back();
      } else if (c == ';') {
        pending = NONE;
      }
      ++i;
    }
  };
  std::vector<Attribute> kept;
  kept.reserve(attrs.size());
  size_t next_class = 0;
  for (Attribute& a : attrs) {
    const size_t at = a.m->start();
    while (next_class < classes.size() && classes[next_class].start() < at) {
      scan_to(classes[next_class].start());
      if (i == classes[next_class].start() && pending == NONE) pending = next_class;
      ++next_class;
    }
    scan_to(at);
    if (i != at) continue;  // inside a string
    a.owner = open.empty() ? NONE : open.back().first;
    kept.push_back(a);
  }
  attrs = std::move(kept);
}

// Whether the class header that follows the name ending at `from` derives from `Controller` or
// `ControllerBase` (maybe with its namespace): read up to the class's body, a ';' or `stop` (the
// next class), whichever comes first, so that no two headers are read over the same text.
bool derives_from_controller(std::string_view t, size_t from, size_t stop) {
  bool bases = false;
  size_t angles = 0, parens = 0;
  for (size_t i = from; i < stop;) {
    const char c = t[i];
    if (c == '{' || c == ';' || c == '}') return false;
    if (!is_name_byte(c)) {
      if (c == '<') ++angles;
      if (c == '>' && angles > 0) --angles;
      if (c == '(') ++parens;
      if (c == ')' && parens > 0) --parens;
      if (c == ':' && angles == 0 && parens == 0) bases = true;
      ++i;
      continue;
    }
    size_t end = i;
    while (end < stop && is_name_byte(t[end])) ++end;
    const std::string_view word = t.substr(i, end - i);
    if (bases && angles == 0 && parens == 0) {
      if (word == "where") return false;  // the constraints name no base
      if (word == "Controller" || word == "ControllerBase") return true;
    }
    i = end;
  }
  return false;
}

// Controller attribute routes, each class under the template of its own class-level [Route].
// An action's verbs are those of its [Http…] attributes, whatever their order among its
// attributes; its own [Route] templates join the class template, each with every verb that names
// no template of its own (none: any verb). A verb attribute with a template of its own gives that
// route alone. A controller without a class-level [Route] (named …Controller, marked
// [ApiController] or deriving from Controller or ControllerBase) routes only the actions that
// carry a template of their own, each as its template says; its other actions, and every action
// of a class that is no controller, have only conventional routes, which are not read. The
// controllers of older .NET projects are read elsewhere, with their conventional routes.
void controller_routes(std::string_view blanked, size_t file, std::vector<Found>& out) {
  const std::vector<Match> routes = pattern(Pat::CS_ROUTE_ATTR).find_all(blanked);
  const std::vector<Match> verbs = pattern(Pat::CS_HTTP_ATTR).find_all(blanked);
  // Without any [Route], only a verb attribute's own template can give a route.
  if (routes.empty() && std::none_of(verbs.begin(), verbs.end(), [](const Match& m) { return m.has(2); })) return;
  const std::vector<Match> classes = pattern(Pat::CS_CLASS).find_all(blanked);
  std::vector<Attribute> attrs;
  attrs.reserve(routes.size() + verbs.size());
  for (auto r = routes.begin(), v = verbs.begin(); r != routes.end() || v != verbs.end();) {
    if (v == verbs.end() || (r != routes.end() && r->start() < v->start())) {
      attrs.push_back(Attribute{&*r++, true});
    } else {
      attrs.push_back(Attribute{&*v++, false});
    }
  }
  find_owners(blanked, classes, attrs);

  // The class whose declaration starts at `declaration` (after its attribute lists), or NONE.
  auto class_at = [&](size_t declaration) -> size_t {
    const size_t keyword = class_keyword(blanked, declaration);
    if (keyword == NONE) return NONE;
    auto cls = std::lower_bound(classes.begin(), classes.end(), keyword,
                                [](const Match& m, size_t at) { return m.start() < at; });
    return cls != classes.end() && cls->start() == keyword ? static_cast<size_t>(cls - classes.begin()) : NONE;
  };

  // Each run of attribute lists annotates one declaration: a class's lists give its template,
  // the others one action each.
  struct Action {
    size_t first, last;  // range of `attrs`
    size_t owner;
  };
  std::vector<std::optional<std::string>> templates(classes.size());
  std::vector<Action> actions;
  for (size_t a = 0; a < attrs.size();) {
    const size_t declaration = past_attributes(blanked, attrs[a].m->start());
    size_t b = a;
    while (b < attrs.size() && attrs[b].m->start() < declaration) ++b;
    if (const size_t cls = class_at(declaration); cls != NONE) {
      auto& slot = templates[cls];
      for (size_t k = a; k < b && !slot; ++k) {
        if (!attrs[k].route) continue;
        std::string_view name = classes[cls].group(1);
        if (name.size() >= 10 && name.ends_with("Controller")) name.remove_suffix(10);
        slot = replace_all(attrs[k].m->group(1), "[controller]", name);
      }
    } else if (attrs[a].owner != NONE) {
      actions.push_back(Action{a, b, attrs[a].owner});
    }
    a = b;
  }

  // Whether each class is a controller (1) or not (0), once asked (-1 before): its name, an
  // [ApiController] in its attribute lists or its bases say so. Only the classes without a
  // template that own actions are asked, and the marks are read at the first question.
  std::vector<signed char> controller(classes.size(), -1);
  bool marks_read = false;
  auto is_controller = [&](size_t cls) {
    if (!marks_read) {
      marks_read = true;
      // Each run of attribute lists that holds [ApiController] is passed once.
      size_t run_end = 0;
      for (size_t at = blanked.find("ApiController"); at != std::string_view::npos;
           at = blanked.find("ApiController", at + 1)) {
        size_t open = at;
        while (open > 0 && is_space(blanked[open - 1])) --open;
        const size_t after = at + std::string_view("ApiController").size();
        if (open == 0 || blanked[open - 1] != '[' || (after < blanked.size() && is_name_byte(blanked[after]))) continue;
        if (--open < run_end) continue;
        run_end = past_attributes(blanked, open);
        if (const size_t marked = class_at(run_end); marked != NONE) controller[marked] = 1;
      }
    }
    if (controller[cls] < 0) {
      const Match& m = classes[cls];
      const size_t next = cls + 1 < classes.size() ? classes[cls + 1].start() : blanked.size();
      controller[cls] = m.group(1).ends_with("Controller") || derives_from_controller(blanked, m.end(), next);
    }
    return controller[cls] == 1;
  };

  constexpr std::string_view RULE = "aspnet.controller-route@1";
  for (const Action& action : actions) {
    const std::optional<std::string>& base = templates[action.owner];
    const bool own_only = !base;
    if (own_only && !is_controller(action.owner)) continue;
    const std::string_view prefix = base ? std::string_view(*base) : std::string_view();
    // The verbs without a template of their own, each once (at its first attribute), so that an
    // action's routes stay at most five times its [Route] templates.
    std::vector<const Match*> plain;
    bool routed = false;
    for (size_t k = action.first; k < action.last; ++k) {
      const Match& m = *attrs[k].m;
      if (attrs[k].route) {
        routed = true;
      } else if (m.has(2)) {
        out.push_back(Found{http_label(m.group(1), under_template(prefix, m.group(2))), "http", file, m.start(), RULE});
      } else if (std::none_of(plain.begin(), plain.end(), [&](const Match* v) { return v->group(1) == m.group(1); })) {
        plain.push_back(&m);
      }
    }
    if (!routed) {
      if (own_only) continue;
      const std::string path = join_route(prefix, "");
      for (const Match* v : plain) out.push_back(Found{http_label(v->group(1), path), "http", file, v->start(), RULE});
      continue;
    }
    for (size_t k = action.first; k < action.last; ++k) {
      if (!attrs[k].route) continue;
      const std::string path = under_template(prefix, attrs[k].m->group(1));
      if (plain.empty()) out.push_back(Found{http_label("*", path), "http", file, attrs[k].m->start(), RULE});
      for (const Match* v : plain) out.push_back(Found{http_label(v->group(1), path), "http", file, v->start(), RULE});
    }
  }
}

}  // namespace

void csharp_routes(std::string_view blanked, size_t file, const ProtoMap& protos, std::vector<Found>& out,
                   bool legacy) {
  // Every group of the file is read first, so a map on a group declared further down still gets
  // its prefix; a parent declared further down is not known yet when its child is read.
  std::map<std::string, std::string, std::less<>> groups;
  for (const Match& m : pattern(Pat::CS_GROUP).find_all(blanked)) {
    auto parent = groups.find(m.group(2));
    std::string prefix = join_route(parent == groups.end() ? std::string_view() : parent->second, m.group(4));
    groups.insert_or_assign(std::string(m.group(1)), std::move(prefix));
  }
  for (const Match& m : pattern(Pat::CS_MAP).find_all(blanked)) {
    auto group = groups.find(m.group(1));
    std::optional<std::string_view> rule;
    std::string_view prefix;
    if (group != groups.end()) {
      prefix = group->second;
      rule = "aspnet.map-group@1";
    }
    out.push_back(Found{http_label(m.group(2), join_route(prefix, m.group(3))), "http", file, m.span(3).first, rule});
  }
  for (const Match& m : pattern(Pat::CS_GRPC_IMPL).find_all(blanked)) {
    grpc_methods(m.group(2), protos, m.span(2).first, file, out);
  }
  // A base named bare (`: CatalogBase`) is the generated one of service Catalog when the file
  // names the static members of an outer class Catalog (`using static CatalogApi.Catalog;`).
  std::set<std::string_view, std::less<>> outers;
  for (const Match& m : pattern(Pat::CS_USING_STATIC).find_all(blanked)) {
    std::string_view name = m.group(1);
    outers.insert(name.substr(name.rfind('.') + 1));
  }
  if (!outers.empty()) {
    for (const Match& m : pattern(Pat::CS_GRPC_STATIC).find_all(blanked)) {
      if (outers.contains(m.group(1))) grpc_methods(m.group(1), protos, m.span(1).first, file, out);
    }
  }
  if (!legacy) controller_routes(blanked, file, out);
}

void razor_routes(std::string_view text, size_t file, std::vector<Found>& out) {
  for (const Match& m : pattern(Pat::RAZOR_PAGE).find_all(text)) {
    out.push_back(Found{"GET " + join_route("", m.group(1)), "http", file, m.span(1).first, std::nullopt});
  }
}

}  // namespace tiravelon::endpoints
