#pragma once
// The per-family route extractors that the driver runs over each file, and the gRPC expansion
// they share. Private to the interface extractor.

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/regex.hpp"
#include "discover/endpoints/endpoints.hpp"

namespace tiravelon::endpoints {

/// The place after the string whose opening `quote` precedes `from`: past its closing quote, or
/// past the line feed that ends a quote other than a backtick; a backslash escapes the next byte.
/// May lie past the end of `s` when it ends in a backslash.
size_t skip_string(std::string_view s, size_t from, char quote);

/// Whether `c` is ASCII white space: a blank, a tab, a line feed, a vertical tab, a form feed or
/// a carriage return.
bool is_space(char c);

/// Whether `c` may be part of a Java, Kotlin or C# name (any byte of a non-ASCII character
/// counts; '$' too, which only Java and Kotlin names hold).
bool is_name_byte(char c);

class Annotations;
/// The Feign client interfaces of the text that `heads` reads, in text order: `feign_clients`
/// for a reader that has the annotation heads of the text already.
std::vector<FeignClient> feign_clients(Annotations& heads);

/// The HTTP label of a route: `verb` with its ASCII letters upper-cased, one blank, `path`.
std::string http_label(std::string_view verb, std::string_view path);

/// Python decorators (Flask, FastAPI and the like) and gRPC servicer registrations.
void python_routes(std::string_view blanked, size_t file, const ProtoMap& protos, std::vector<Found>& out);
/// Spring mappings of Java and Kotlin classes and gRPC service implementations.
void java_routes(std::string_view blanked, size_t file, const ProtoMap& protos, std::vector<Found>& out);
/// The same, with `bases` the interfaces of this file that Feign clients extend (`feign_bases`).
void java_routes_with(std::string_view blanked, size_t file, const ProtoMap& protos, std::span<const FeignBase> bases,
                      std::vector<Found>& out);
/// Go handlers and gRPC server registrations.
void go_routes(std::string_view blanked, size_t file, const ProtoMap& protos, std::vector<Found>& out);
/// ASP.NET minimal-API maps, controller attribute routes and gRPC service implementations;
/// `legacy` is true for a file of a project whose project file is not SDK-style.
void csharp_routes(std::string_view blanked, size_t file, const ProtoMap& protos, std::vector<Found>& out,
                   bool legacy);
/// The page route of a Razor page (text as read).
void razor_routes(std::string_view text, size_t file, std::vector<Found>& out);

/// Every match of `pattern` (group 1: a bare service name) in `blanked`, expanded into the
/// methods of that service.
void grpc(const Regex& pattern, std::string_view blanked, const ProtoMap& protos, size_t file,
          std::vector<Found>& out);
/// The records of one gRPC registration of service `service` at `offset`.
void grpc_methods(std::string_view service, const ProtoMap& protos, size_t offset, size_t file,
                  std::vector<Found>& out);

/// One entry of a Django URL configuration.
struct DjangoEntry {
  std::string route;                   ///< as written (adjacent literals joined); "<prefix><path>" for static files
  bool regex = false;                  ///< the route is a regular expression (re_path, url)
  size_t offset = 0;                   ///< first character inside the route's first literal
  std::optional<std::string> include;  ///< dotted module pulled in with include(...)
  bool operator==(const DjangoEntry&) const = default;
};

/// The routes of the Django URL configurations among `inputs`.
void django(std::span<const Input> inputs, std::vector<Found>& out);
/// The entries of one URL configuration file (text as read), in offset order.
std::vector<DjangoEntry> django_entries(std::string_view text);
/// A Django regular-expression route as a route path: named groups become {name}, unnamed
/// groups {}, other groups optional [..] parts.
std::string django_regex_route(std::string_view regex);

/// Handler data of an inline lambda in the call whose route literal starts at `offset`.
Attrs lambda_scope(std::string_view text, size_t offset, const LineIndex* lines = nullptr);

/// The fetch-style handler routes of one blanked JavaScript or TypeScript file: pathname
/// comparisons with literals and pathname matches against regular expressions.
void fetch_routes(std::string_view blanked, size_t file, std::vector<Found>& out);

/// JavaScript and TypeScript server routes. Routes declared on router objects wait, with the
/// mount calls seen, until every file is read; `finish` then applies the mount prefixes.
class JsRouters {
 public:
  JsRouters();
  ~JsRouters();
  JsRouters(const JsRouters&) = delete;
  JsRouters& operator=(const JsRouters&) = delete;

  /// Reads one blanked JavaScript or TypeScript file: direct records go to `out`, router routes
  /// and mount candidates are kept.
  void scan(std::string_view blanked, size_t file, const ProtoMap& protos, std::vector<Found>& out);
  /// Takes over what `later` kept, as if its files had been scanned here after this one's.
  void absorb(JsRouters&& later);
  /// Appends the kept router routes, each under the prefixes it is mounted at.
  void finish(std::span<const Input> inputs, const MountContext& mounts, std::vector<Found>& out);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tiravelon::endpoints
