#pragma once
// Older .NET applications (project files that are not SDK-style): which files belong to which
// project, the class and interface declarations of their C# code, the conventional route
// registrations, and from these the interfaces they expose (controller actions, WCF operations,
// ASMX web methods, WebForms pages) and the calls they make through WCF client proxies.

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "discover/endpoints/endpoints.hpp"

namespace tiravelon::legacy {

/// The .NET project of every input, and which projects are old-style.
struct Projects {
  /// For each input, in input order: the directory of the nearest ".csproj" at or above it (the
  /// empty text for the scan root), or nothing. Views into the input paths.
  std::vector<std::optional<std::string_view>> project_of;
  /// The directories of the project files that are not SDK-style.
  std::set<std::string_view> legacy;

  /// Whether input `file` belongs to a project of `legacy`.
  bool in_legacy(size_t file) const;
  /// Whether inputs `a` and `b` have the same project (both without one counts as the same).
  bool same_project(size_t a, size_t b) const { return project_of[a] == project_of[b]; }
};

/// Groups `inputs` by project: a ".csproj" marks its directory, and a project is legacy when its
/// text has neither `Sdk="` nor `<Sdk `.
Projects projects(std::span<const endpoints::Input> inputs);

/// One C# text handed to `types`: the input index and the text (comment-blanked by the caller).
struct Source {
  size_t file = 0;
  std::string_view text;
};

/// One class or interface declaration.
struct TypeDecl {
  std::string_view name;                ///< without generic parameters
  std::vector<std::string_view> bases;  ///< the base list split at ',' and shortened; empty for interfaces
  std::string_view head;                ///< the attribute lines above the declaration, up to its keyword
  size_t file = 0;                      ///< the index given with the text
  size_t start = 0;                     ///< just after the body's '{'
  size_t end = 0;                       ///< the matching '}', or the text length when it is missing
};

/// The declarations of `sources`: per source, every class in text order, then every interface.
std::vector<TypeDecl> types(std::span<const Source> sources);

/// What a controller class derives from.
enum class ControllerKind { mvc, web_api };

/// Declaration name to declaration (the later of two of one name).
using TypeIndex = std::map<std::string_view, const TypeDecl*>;

/// The kind of class `name`, found by following its bases through `index` down to `Controller`,
/// `AsyncController` or `ApiController`; nothing past eight levels, or when no base leads there.
std::optional<ControllerKind> controller_kind(std::string_view name, const TypeIndex& index, unsigned depth);

/// One conventional route registration.
struct Template {
  std::string_view template_;                               ///< such as "{controller}/{action}/{id}"
  std::map<std::string_view, std::string_view> defaults;  ///< parameters given a string default
  std::set<std::string_view> optional;                    ///< parameters defaulting to an `…Optional` value
  bool operator==(const Template&) const = default;
};

/// The `MapRoute` registrations of `text` (`web_api` false) or its `MapHttpRoute` ones (true).
std::vector<Template> templates(std::string_view text, bool web_api);

/// A written type name reduced to its last dotted part, without generic arguments.
std::string_view short_(std::string_view name);

/// The parameter names of a method's parameter list (the text between its parentheses).
std::vector<std::string_view> param_names(std::string_view params);

/// Whether `exposed` or `client_calls` reads the file at `path`: a project file, a C# source, a
/// service, a page or an application configuration. Of every other file they read nothing that
/// changes what they give: made from the files read alone, they give the same records, each
/// citing the file's place among them.
bool reads(std::string_view path);

/// Appends the interfaces of the legacy projects among `inputs` to `out`: controller actions,
/// WCF operations of ".svc" files and service hosts, ASMX web methods and WebForms pages.
void exposed(std::span<const endpoints::Input> inputs, std::vector<endpoints::Found>& out);

/// One SOAP call made through a WCF client proxy.
struct ProxyCall {
  size_t file = 0;    ///< the calling input
  size_t offset = 0;  ///< start of the called method's name
  std::string label;  ///< service file and operation, "OrderService.svc/GetOrder"
  auto operator<=>(const ProxyCall&) const = default;
};

/// The calls of `inputs` through WCF client proxies whose contract has an endpoint configured in
/// an "app.config" or "web.config" of the same project; sorted by file, offset and label.
std::vector<ProxyCall> client_calls(std::span<const endpoints::Input> inputs);

}  // namespace tiravelon::legacy
