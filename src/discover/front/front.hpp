#pragma once
// Front-end discovery: the screens of a front end (router configurations and file-system routes)
// and the places where its code sends HTTP requests, read from the text of its sources without
// building or running them. Imports, exports and declarations of front-end modules let both
// follow names from one file into another.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace tiravelon {
class Regex;
}

namespace tiravelon::endpoints {
struct Input;
}

namespace tiravelon::front {

// ---- Front-end sources ----

/// Whether `path` is front-end source code (script modules and single-file components).
bool is_front_source(std::string_view path);
/// The text of a .vue or .svelte file with everything outside its script blocks blanked (line
/// feeds kept, every other byte a space), so positions stay those of the file; any other file's
/// text unchanged.
std::string script_view(std::string_view path, std::string_view text);
/// This thread's compiled form of a pattern built at run time; null when it does not compile.
std::shared_ptr<const Regex> cached_regex(std::string_view pattern);

// ---- Imports and exports ----

/// Local name to (line of the specifier's opening quote, imported name: "default", "*" or the
/// name the other module exports).
using ImportBindings = std::map<std::string, std::pair<uint32_t, std::string>>;
/// Exported name ("default" for the default export) to the local name behind it.
using Exports = std::map<std::string, std::string>;

/// The names bound by the import statements and lazy imports of module text `text` (comments
/// are blanked here).
ImportBindings import_bindings(std::string_view text);
/// The names module text `text` (comments already blanked) exports.
Exports exports(std::string_view text);
/// Whether `name` looks like the name of an identifier value.
bool id_like(std::string_view name);

// ---- Declarations ----

/// One named declaration of a source text and the byte span of its text.
struct Decl {
  std::string name;  ///< members as owner.member; members of the default-exported object as default.member
  size_t start = 0;
  size_t end = 0;  ///< exclusive
  friend bool operator==(const Decl&, const Decl&) = default;
};

/// The functions, classes, constants, methods, object members and object fields that `text`
/// (comments already blanked) declares, in the order: object fields with their members, members
/// of the default-exported object, then each top-level declaration with its methods and members.
std::vector<Decl> declarations(std::string_view text);
/// Names of the declarations of `text` that mention `name`, owners of a kept name left out.
std::vector<std::string> declarations_citing(std::string_view text, std::string_view name);
/// Names of the declarations of `text` in which `pattern` matches, owners of a kept name left out.
std::vector<std::string> declarations_matching(std::string_view text, const Regex& pattern);
/// The text that defines `name` in `text`: its declaration, or its variable declaration up to the
/// end of the initialiser.
std::optional<std::string> local_definition(std::string_view text, std::string_view name);
/// The value last given to the name `expr` by a declaration before byte `pos` of `text`; `expr`
/// trimmed when it is no bare name or has no such declaration.
std::string local_value(std::string_view expr, std::string_view text, size_t pos);
/// The value text of `key` in the object literal `object_text`, or nothing.
std::optional<std::string> object_key(std::string_view object_text, std::string_view key);

// ---- Screens ----

/// What a screen displays.
struct Target {
  /// The component comes from a dynamic import whose module argument starts on `line`.
  struct Lazy {
    uint32_t line = 0;
    friend bool operator==(const Lazy&, const Lazy&) = default;
  };
  /// A component name: identifier, member expression or capitalised JSX tag.
  struct Component {
    std::string name;
    friend bool operator==(const Component&, const Component&) = default;
  };
  /// The page file and its companion and layout files (file routes only).
  struct Files {
    std::vector<size_t> files;
    friend bool operator==(const Files&, const Files&) = default;
  };
  /// No component could be read.
  struct Unknown {
    friend bool operator==(const Unknown&, const Unknown&) = default;
  };
  std::variant<Lazy, Component, Files, Unknown> value = Unknown{};
  friend bool operator==(const Target&, const Target&) = default;
};

/// One route of a front end, found in one file.
struct Route {
  std::optional<size_t> parent;  ///< index in the route list of the enclosing route
  std::optional<uint32_t> lazy;  ///< line of the module loaded by a "loadChildren" value
  Target target;
  std::string path;  ///< as written, not joined with its parents
  std::optional<std::string> name;
  std::string_view rule;  ///< "front.route-jsx@1", "front.route-object@1" or "front.route-file@1"
  size_t file = 0;        ///< index of the declaring file in the input list
  uint32_t line = 0;      ///< 1-based; 1 for file routes
  bool leaf = false;      ///< the route is a screen by itself
  friend bool operator==(const Route&, const Route&) = default;
};

/// The routes of the router configurations among `files`, in file order and, within a file, each
/// route before the routes nested in it, followed by the file-system routes. Each file that names
/// a router package is parsed as a scan parses a source file: under the work budget of its size
/// (code/budget.hpp), on a thread with a large stack. A file whose parse runs past its budget
/// gives no route; when `given_up` is not null, its index is appended there, in file order.
std::vector<Route> routes(std::span<const endpoints::Input> files, std::vector<size_t>* given_up = nullptr);
/// Appends the routes that file-system routing conventions (SvelteKit, Next.js app and pages
/// routers) give to the page files among `files`.
void file_routes(std::span<const endpoints::Input> files, std::vector<Route>& out);
/// The full path of route `child` nested under the full path `parent`.
std::string join_path(std::string_view parent, std::string_view child);

// ---- Call sites ----

/// (file index, 1-based line of an import's module specifier) to the file index that import
/// resolves to, or nothing.
using Resolve = std::function<std::optional<size_t>(size_t file, uint32_t line)>;

/// One place where front-end code sends an HTTP request.
struct Site {
  std::string verb;                 ///< "GET", "POST", ...; "?" when it cannot be settled
  std::string callee;               ///< fetch, getUser, api.get, this.http.post, ...
  std::optional<std::string> url;   ///< URL path of the request
  std::optional<std::string> scope; ///< innermost declaration holding the call
  std::string_view rule;            ///< "front.http-wrapper@1" for a wrapper call, else "front.http-call@1"
  size_t file = 0;
  size_t line = 0;  ///< 1-based
  size_t offset = 0;
  friend bool operator==(const Site&, const Site&) = default;
};

/// The HTTP call sites of the front-end sources among `files`, following clients and wrapper
/// functions across the imports that `resolve` answers; sorted by (file, line), one per
/// (file, line, callee, url, verb).
std::vector<Site> sites(std::span<const endpoints::Input> files, const Resolve& resolve);
/// The same, with `blanked` the `blanked_sources` of `files`.
std::vector<Site> sites(std::span<const endpoints::Input> files, const Resolve& resolve,
                        std::vector<std::string> blanked);
/// The comment-blanked script text of each of `files` that the call-site scan reads, empty for
/// the others: made once, so that other readers of the same JavaScript text can share it.
std::vector<std::string> blanked_sources(std::span<const endpoints::Input> files);

}  // namespace tiravelon::front
