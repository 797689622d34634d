// Screens declared in router configurations: route elements in JSX and route objects in router
// arrays (Vue Router, Angular Router, React Router data routers and the like), read from the
// syntax tree of each router file. Every walk here keeps its own stack: a generated file can nest
// deeper than a worker's call stack.
#include <array>
#include <map>
#include <vector>

#include "core/regex.hpp"
#include "core/text.hpp"
#include "core/unicode.hpp"
#include "discover/code/budget.hpp"
#include "discover/code/paths.hpp"
#include "discover/code/specs.hpp"
#include "discover/code/syntax.hpp"
#include "discover/endpoints/endpoints.hpp"
#include "discover/front/front.hpp"
#include "platform/large_stack_thread.hpp"

namespace tiravelon::front {

namespace {

using code::syntax::Node;

constexpr std::string_view JSX_RULE = "front.route-jsx@1";
constexpr std::string_view OBJECT_RULE = "front.route-object@1";

// Matched as plain substrings of the file's text, so "react-router" also accepts an import of
// react-router-dom.
constexpr std::array<std::string_view, 6> ROUTER_PACKAGES = {
    "vue-router", "@angular/router", "react-router", "@reach/router", "@tanstack/react-router", "@ionic/react-router",
};

// A cheap gate ahead of the parse: a file that names no router package is not parsed by `routes`.
// A mention anywhere in the text is enough, even in a comment.
bool mentions_router(std::string_view text) {
  for (std::string_view package : ROUTER_PACKAGES) {
    if (text.find(package) != std::string_view::npos) return true;
  }
  return false;
}

// Extensions are compared as written, and whatever is not recognised, a path without a dot
// included, falls back to JavaScript. TSX needs a grammar of its own because a TypeScript cast
// such as `<T>x` reads like a JSX tag.
code::Lang grammar_of(std::string_view path, std::string_view text) {
  size_t dot = path.rfind('.');
  std::string_view extension = dot == std::string_view::npos ? std::string_view() : path.substr(dot + 1);
  if (extension == "tsx") return code::Lang::tsx;
  if (extension == "ts" || extension == "mts" || extension == "cts") return code::Lang::typescript;
  if (extension == "vue" || extension == "svelte") {
    // In a single-file component the extension does not tell the script's language, so the lang
    // attribute is looked for in the whole file's text.
    bool ts = text.find("lang=\"ts\"") != std::string_view::npos || text.find("lang='ts'") != std::string_view::npos;
    return ts ? code::Lang::typescript : code::Lang::javascript;
  }
  return code::Lang::javascript;
}

// Removes every leading and trailing character found in `quotes`, so the two ends need not match.
// The result is a view into `s`; a literal '' gives an empty string, which is still a usable path
// for a route object.
std::string_view strip_quotes(std::string_view s, std::string_view quotes) {
  while (!s.empty() && quotes.find(s.front()) != std::string_view::npos) s.remove_prefix(1);
  while (!s.empty() && quotes.find(s.back()) != std::string_view::npos) s.remove_suffix(1);
  return s;
}

uint32_t line_of(Node node) { return node.row() + 1; }

// The first node of the pre-order walk of `root` for which `found` gives a value.
template <class Found>
auto first_in_preorder(Node root, Found found) -> decltype(found(root)) {
  std::vector<Node> stack{root};
  while (!stack.empty()) {
    Node node = stack.back();
    stack.pop_back();
    if (auto value = found(node)) return value;
    std::vector<Node> children = code::syntax::named_children(node);
    // Pushed in reverse so that the leftmost child is popped first: children a, b go on as b, a,
    // and all of a's subtree is searched before b.
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
  }
  return std::nullopt;
}

// The routes of one parsed file.
struct Walk {
  // Must be the very text the tree was parsed from, since nodes take their own text out of it.
  std::string_view text;
  // Shared by the walks of all files. A route's parent is an index into this vector, so entries
  // may be appended but not removed or reordered during a walk.
  std::vector<Route>& out;
  size_t file;

  // One entry of the walk's own stack: a node to visit, or the end of a route element's nested
  // routes, after which the element is a leaf only if none were found.
  struct Task {
    Node node;
    // Index in `out` of the nearest enclosing route; nothing at the top level.
    std::optional<size_t> parent;
    bool finish = false;
    size_t route = 0;
    // Size of `out` once the element's own routes were added; a larger size at the finish task
    // means that nested routes were found.
    size_t before = 0;
  };
  std::vector<Task> stack;

  void push_children(std::vector<Node> children, std::optional<size_t> parent) {
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back({*it, parent});
  }

  // A node that is no route hands its own parent on to its children, so a route inside a wrapper
  // or a function call still belongs to the nearest route around it. A node taken as a route is
  // not descended into here: `jsx_route` and `object_route` push the parts that may hold nested
  // routes themselves.
  void visit(Node root, std::optional<size_t> parent) {
    stack.push_back({root, parent});
    while (!stack.empty()) {
      Task task = stack.back();
      stack.pop_back();
      if (task.finish) {
        if (out.size() > task.before) out[task.route].leaf = false;
        continue;
      }
      std::string_view kind = task.node.kind();
      if ((kind == "jsx_self_closing_element" || kind == "jsx_element") && jsx_route(task.node, task.parent)) continue;
      if (kind == "object" && object_route(task.node, task.parent)) continue;
      push_children(code::syntax::named_children(task.node), task.parent);
    }
  }

  // Returns false only before `out` and `stack` have been touched, so that `visit` can go on to
  // the node's children as if nothing had been tried.
  bool jsx_route(Node node, std::optional<size_t> parent) {
    Node open = node.kind() == "jsx_self_closing_element" ? node : node.field("open_tag");
    if (!open) return false;
    std::string_view name = open.field("name").text(text);
    // A substring test on the tag name, so NavLink is ruled out along with Link.
    for (std::string_view not_a_route : {"Redirect", "Navigate", "Link"}) {
      if (name.find(not_a_route) != std::string_view::npos) return false;
    }
    std::map<std::string_view, Node> attributes;
    for (Node child : code::syntax::named_children(open)) {
      // An attribute without a value, such as `exact`, has a single named child and is left out.
      if (child.kind() != "jsx_attribute" || child.named_child_count() < 2) continue;
      attributes[child.named_child(0).text(text)] = child.named_child(1);
    }
    auto path = attributes.find("path");
    if (path == attributes.end()) return false;
    auto paths = jsx_paths(path->second);
    if (!paths || paths->empty()) return false;
    std::optional<Node> component;
    // The first key present wins, in this order, whatever the order of the attributes in the tag.
    for (std::string_view key : {"component", "element", "render", "Component"}) {
      if (auto it = attributes.find(key); it != attributes.end()) {
        component = it->second;
        break;
      }
    }
    bool nested = false;
    if (node.kind() == "jsx_element") {
      for (Node child : code::syntax::named_children(node)) {
        nested = nested || child.kind() == "jsx_element" || child.kind() == "jsx_self_closing_element";
      }
    }
    // A path alone does not make a route: the element must also name something to show or hold
    // child elements.
    if (!component && !nested) return false;
    Target target = component ? target_of(*component) : Target{};
    size_t first = out.size();
    // A list of paths gives one route for each, all with the same target: path={['/a', '/b']} adds
    // two. Nested routes take the first of them as their parent.
    for (std::string& p : *paths) {
      out.push_back(Route{parent, std::nullopt, target, std::move(p), std::nullopt, JSX_RULE, file, line_of(node), true});
    }
    if (nested) {
      // Pushed before the children, so it is popped after all of them. With `out` empty, an
      // element with one path gets first = 0 and before = 1; a nested route makes the size 2, and
      // route 0 stops being a leaf. If the children are plain markup the size stays 1 and it
      // remains one.
      stack.push_back({Node(), std::nullopt, true, first, out.size()});
      std::vector<Node> children;
      for (Node child : code::syntax::named_children(node)) {
        // The opening tag is left out because its attributes have been read already; walking it
        // would search the element given as component for routes.
        if (child.kind() != "jsx_opening_element") children.push_back(child);
      }
      push_children(std::move(children), first);
    }
    return true;
  }

  bool object_route(Node node, std::optional<size_t> parent) {
    std::map<std::string, Node> keys;
    for (Node child : code::syntax::named_children(node)) {
      if (child.kind() != "pair") continue;
      Node key = child.field("key"), value = child.field("value");
      // Quotes are stripped so that 'path' and path are the same key. When a key is repeated the
      // last value stays, as in JavaScript.
      if (key && value) keys[std::string(strip_quotes(key.text(text), "\"'"))] = value;
    }
    auto value_of = [&](std::string_view key) -> std::optional<Node> {
      auto it = keys.find(std::string(key));
      return it == keys.end() ? std::nullopt : std::optional(it->second);
    };
    auto path_node = value_of("path");
    auto path = path_node ? string_value(*path_node) : std::nullopt;
    // Without a path known from the text the object is no route, but `visit` still searches its
    // members.
    if (!path) return false;
    std::optional<Node> component;
    for (std::string_view key : {"component", "loadComponent", "element", "Component", "lazy", "render", "components"}) {
      if ((component = value_of(key))) break;
    }
    auto children = value_of("children");
    std::optional<uint32_t> lazy;
    // Counts only when an import(...) call is found inside the value.
    if (auto load = value_of("loadChildren")) lazy = dynamic_import(*load);
    bool redirect = value_of("redirect") || value_of("redirectTo");
    // An object with a path and only a redirect, like {path: '/old', redirect: '/new'}, is
    // consumed without adding a screen. One with neither is left for `visit` to search.
    if (!children && !component && !lazy) return redirect;
    std::optional<std::string> name;
    if (auto n = value_of("name")) name = string_value(*n);
    size_t index = out.size();
    // Unlike a JSX element, an object has its leaf flag settled at once: having `children` or a
    // lazy `loadChildren` is enough, whatever they turn out to contain.
    out.push_back(Route{parent, lazy, component ? target_of(*component) : Target{}, std::move(*path), std::move(name),
                        OBJECT_RULE, file, line_of(node), !children && !lazy});
    // Only an array literal can be walked here; with children: childRoutes the route is recorded
    // as a non-leaf and nothing is pushed under it.
    if (children && children->kind() == "array") push_children(code::syntax::named_children(*children), index);
    return true;
  }

  // Accepts path="/a", path={'/a'} and path={['/a', '/b']}. Array elements whose value is not
  // known are dropped; the result may be empty, which the caller treats like no path.
  std::optional<std::vector<std::string>> jsx_paths(Node value) {
    if (auto s = string_value(value)) return std::vector<std::string>{std::move(*s)};
    if (value.kind() != "jsx_expression" || value.named_child_count() == 0) return std::nullopt;
    Node inner = value.named_child(0);
    std::vector<std::string> out;
    if (inner.kind() == "array") {
      for (Node element : code::syntax::named_children(inner)) {
        if (auto s = string_value(element)) out.push_back(std::move(*s));
      }
    } else if (auto s = string_value(inner)) {
      out.push_back(std::move(*s));
    }
    return out;
  }

  std::optional<std::string> string_value(Node node) const {
    std::string_view kind = node.kind();
    std::string_view t = node.text(text);
    if (kind == "string") return std::string(strip_quotes(t, "\"'"));
    if (kind == "template_string") {
      // A template with a placeholder has no fixed value.
      if (t.find("${") != std::string_view::npos) return std::nullopt;
      return std::string(strip_quotes(t, "`"));
    }
    if (kind != "identifier") return std::nullopt;
    // A name is looked up by text, without regard to scope: the first declaration in the file that
    // gives it a quoted value directly after the '=' is used. With const HOME = '/home', path:
    // HOME reads as /home.
    auto re = cached_regex(R"(\b(?:const|let|var)\s+)" + Regex::escape(t) + R"re(\s*=\s*['"`]([^'"`$]*)['"`])re");
    if (!re) return std::nullopt;
    auto m = re->find(text);
    if (!m) return std::nullopt;
    return std::string(m->group(1));
  }

  static std::optional<uint32_t> dynamic_import(Node root) {
    return first_in_preorder(root, [](Node node) -> std::optional<uint32_t> {
      if (node.kind() != "call_expression" || node.child(0).kind() != "import") return std::nullopt;
      Node arguments = node.field("arguments");
      if (arguments.named_child_count() == 0) return std::nullopt;
      // The line of the specifier, not of the import keyword, which differ when the call is split
      // over lines. `import_bindings` records the same line for its imports.
      return line_of(arguments.named_child(0));
    });
  }

  std::optional<std::string> first_jsx_name(Node root) const {
    return first_in_preorder(root, [&](Node node) -> std::optional<std::string> {
      if (node.kind() != "jsx_self_closing_element" && node.kind() != "jsx_opening_element") return std::nullopt;
      std::string_view name = node.field("name").text(text);
      size_t pos = 0;
      // JSX takes lower-case tags for HTML elements, so they are passed over: `<div><Home/></div>`
      // gives Home. Of nested components the outermost is taken.
      if (name.empty() || !unicode::is_uppercase(unicode::decode(name, pos))) return std::nullopt;
      return std::string(name);
    });
  }

  Target target_of(Node node) const {
    // Expression containers and parentheses stand for what they hold.
    while ((node.kind() == "jsx_expression" || node.kind() == "parenthesized_expression") &&
           node.named_child_count() > 0) {
      node = node.named_child(0);
    }
    if (node.kind() == "identifier" || node.kind() == "member_expression") {
      return Target{Target::Component{std::string(node.text(text))}};
    }
    // Tried before the JSX search, so a loader function such as () => import('./Home.vue') becomes
    // a lazy target. An inline function returning JSX reaches the next line and is named after its
    // first component.
    if (auto line = dynamic_import(node)) return Target{Target::Lazy{*line}};
    if (auto name = first_jsx_name(node)) return Target{Target::Component{std::move(*name)}};
    return Target{};
  }
};

}  // namespace

std::vector<Route> routes(std::span<const endpoints::Input> files, std::vector<size_t>* given_up) {
  std::vector<Route> out;
  // The runtime releases its parse stack by recursion, as deep as the text makes it: the parses
  // run where the scan's do, on a large stack, whatever thread asks for the view.
  platform::run_on_large_stack([&] {
    code::ParserPool parsers;
    for (size_t i = 0; i < files.size(); ++i) {
      const endpoints::Input& f = files[i];
      if (!is_front_source(f.path) || code::is_test_like(ascii_lower(f.path)) || !mentions_router(f.text)) continue;
      std::string view = script_view(f.path, f.text);
      code::syntax::Attempt attempt =
          parsers.parser(grammar_of(f.path, f.text)).parse(view, code::parse_budget(view.size()));
      // Noted before the tree is checked, so a file that ran out of budget is reported whether or
      // not a tree came back. `given_up` may be null and receives indices into `files`.
      if (attempt.exhausted && given_up) given_up->push_back(i);
      if (!attempt.tree) continue;
      // Each file starts with an empty stack and no parent. `view` has to outlive the walk, which
      // only refers to it; the paths and names stored in the routes are copies.
      Walk{view, out, i, {}}.visit(attempt.tree->root(), std::nullopt);
    }
  });
  file_routes(files, out);
  return out;
}

std::string join_path(std::string_view parent, std::string_view child) {
  child = unicode::trim(child);
  // A bare ** becomes empty and so stands for the parent itself: under /admin it gives /admin.
  if (child.size() > 1 && child.starts_with("**")) child.remove_prefix(2);
  std::string joined;
  if (child.empty()) {
    joined = parent;
  } else if (child.starts_with('/')) {
    // A child with a leading slash is absolute and replaces the parent's path.
    joined = child;
  } else {
    std::string_view p = parent;
    while (p.ends_with('/')) p.remove_suffix(1);
    joined = std::string(p) + "/" + std::string(child);
  }
  std::string out;
  // Rebuilding from the non-empty segments adds the leading slash and drops doubled and trailing
  // ones: users//:id/ becomes /users/:id. With no segment left the result is "/".
  for (std::string_view segment : split(joined, '/')) {
    if (!segment.empty()) out += "/" + std::string(segment);
  }
  return out.empty() ? "/" : out;
}

}  // namespace tiravelon::front
