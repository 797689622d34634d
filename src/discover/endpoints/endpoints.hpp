#pragma once
// Exposed interfaces: the HTTP routes, gRPC methods and SOAP operations that the code of the
// target declares, as one sorted list of plain records, with the handler data of each route and
// the text operations that the interface, client-call and front-end extractors share.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/graph.hpp"
#include "core/text.hpp"
#include "discover/code/lang.hpp"
#include "discover/front/front.hpp"

namespace tiravelon::endpoints {

/// One file handed to the extractors; its position in the list is its file index.
struct Input {
  std::string_view path;  ///< as the pipeline records it, '/' separators, case unchanged
  std::string_view text;  ///< empty when the file was not loaded
  size_t unit = 0;        ///< a number the files of one unit share; 0 for a file of no unit
};

/// One exposed interface.
struct Found {
  std::string label;                     ///< "GET /users", "pkg.Service/Method", "Svc.svc/Op"
  std::string_view protocol;             ///< "http", "grpc" or "soap"
  size_t file = 0;                       ///< file index of the declaring input
  size_t offset = 0;                     ///< byte offset of the evidence in that input's text
  std::optional<std::string_view> rule;  ///< rule id when the extraction did more than read one declaration

  bool operator==(const Found&) const = default;
};

/// Language family of a source file, from its extension; selects patterns and comment style.
enum class Family { csharp, go, javascript, python, java };

/// The family of a file that the parse read as `lang` (TypeScript and TSX are JavaScript);
/// nothing for markup, which is no code of any family.
std::optional<Family> family_of(code::Lang lang);

/// One gRPC service of a ".proto" file.
struct ProtoService {
  std::string qualified;          ///< package-qualified name, "shop.Orders"
  std::vector<std::string> rpcs;  ///< rpc names in declaration order
};
/// Bare service name to the proto services of that name.
using ProtoMap = std::map<std::string, std::vector<ProtoService>>;

/// What the router-mount computation needs of the import stage.
struct MountContext {
  /// File index to the import bindings of a front-end router file.
  const std::map<size_t, front::ImportBindings>* bindings = nullptr;
  /// (importing file index, line of the import) to the imported file index.
  const std::map<std::pair<size_t, uint32_t>, size_t>* imports = nullptr;
  /// The import bindings of a file, read when no `bindings` map is given and only for the files
  /// whose mount calls may name an import (nothing for a file that is no router file); called
  /// from several threads at once.
  std::function<std::optional<front::ImportBindings>(size_t file)> read_bindings;
};

/// Every exposed interface of `inputs`, sorted by (file, label, offset), one per (file, label).
std::vector<Found> extract_with(std::span<const Input> inputs, const MountContext& mounts);
/// The same, with the interfaces of the older .NET projects given: `legacy` as
/// `legacy_interfaces(inputs)` makes them.
std::vector<Found> extract_with(std::span<const Input> inputs, const MountContext& mounts, std::vector<Found> legacy);
/// The interfaces of the older .NET projects among `inputs` (`legacy::exposed`), sorted and one
/// per (file, label) as `extract_with` gives them. They depend on the files `legacy::reads` names
/// alone: made from those files only, they are the same records, each citing the file's place
/// among them.
std::vector<Found> legacy_interfaces(std::span<const Input> inputs);

/// `prefix` and `path` joined with one '/', with a leading '/' and no trailing one (but "/").
std::string join_route(std::string_view prefix, std::string_view path);

/// A copy of `text` of the same byte length with every comment of `family`'s style turned into
/// spaces; line feeds and string contents are kept.
std::string blank_comments(std::string_view text, Family family);
/// `blank_comments` into `out`, whose storage is reused: a caller blanking many texts in turn
/// keeps one buffer instead of allocating one per text.
void blank_comments_into(std::string_view text, Family family, std::string& out);

/// Offset in `text` (what follows an opening '{') of the '}' closing that brace, or the length of
/// `text` when the braces never balance.
size_t matching_brace(std::string_view text);

/// The gRPC services declared in the ".proto" files among `inputs`.
ProtoMap protos(std::span<const Input> inputs);

/// One mapping method of a declarative HTTP client interface.
struct FeignMethod {
  std::string verb;   ///< upper case; "*" for a request mapping
  std::string path;   ///< the client's `path`, the interface's prefix and the method's path, joined
  size_t offset = 0;  ///< the '@' of the method's mapping annotation

  bool operator==(const FeignMethod&) const = default;
};

/// One interface annotated `@FeignClient` in a comment-blanked Java or Kotlin text: its mapping
/// methods are requests to another service, and none of its mappings is a route.
struct FeignClient {
  size_t start = 0;     ///< first byte of the interface's annotations
  size_t end = 0;       ///< just after the interface's closing brace
  size_t offset = 0;    ///< the '@' of `@FeignClient`
  std::string service;  ///< the host of a literal `url`, else `name`, else `value`; empty when unreadable
  bool by_url = false;  ///< `service` is the host of the `url` attribute
  /// The client's `path` and the prefix of its interface, joined; nothing when either cannot be
  /// read, and then no request of the client can be placed.
  std::optional<std::string> base;
  std::vector<FeignMethod> methods;
  std::vector<std::string> extends;  ///< the simple names of the interfaces it extends

  bool operator==(const FeignClient&) const = default;
};

/// The Feign client interfaces of a comment-blanked Java or Kotlin text, in text order.
std::vector<FeignClient> feign_clients(std::string_view blanked);

/// A request that a Feign client makes through a mapping of an interface it extends.
struct FeignRequest {
  std::string service;  ///< as the client names it
  FeignMethod method;   ///< the client's base, the interface's prefix and the mapping's path; at the mapping
  bool operator==(const FeignRequest&) const = default;
};

/// An interface that a Feign client of its unit extends: the client makes the requests its
/// mappings declare. Unless a class of the unit implements it, they are no routes of the unit.
struct FeignBase {
  size_t file = 0;
  size_t declared = 0;       ///< the `interface` word of its declaration
  size_t body = 0;           ///< its opening brace
  size_t end = 0;            ///< just after its closing brace
  bool implemented = false;  ///< a class of the unit implements it
  /// The requests of the clients that extend it, in their order; of clients that put it under
  /// the same path, the first's alone.
  std::vector<FeignRequest> requests;
  bool operator==(const FeignBase&) const = default;
};

/// Whether `in` may hold a Feign client that extends an interface.
bool may_extend(const Input& in);

/// The interfaces that the Feign clients of `extending_files` extend, declared in a file of
/// `files` (indices of Java and Kotlin `inputs`) of the client's unit (none for a client of no
/// unit); sorted by file, then place. `extending_files` are the files of `files` that
/// `may_extend` accepts (any others are passed over). Without `with_requests`, the bases hold no
/// requests.
std::vector<FeignBase> feign_bases(std::span<const Input> inputs, std::span<const size_t> files,
                                   std::span<const size_t> extending_files, bool with_requests = true);

/// Edge data of the handler declared at `offset` of `text`: "handler", "handler_line",
/// "handler_end_line", "handler_types"; empty when no handler is found. `lines`, when given, is
/// the line index of `text`.
Attrs handler_scope(std::string_view text, size_t offset, const LineIndex* lines = nullptr);

}  // namespace tiravelon::endpoints
