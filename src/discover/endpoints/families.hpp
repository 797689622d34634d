#pragma once
// The per-family route extractors that the driver runs over each file, and the gRPC expansion
// they share. Private to the interface extractor.

#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "core/regex.hpp"
#include "discover/endpoints/endpoints.hpp"

namespace tiravelon::endpoints {

/// Python decorators (Flask, FastAPI and the like) and gRPC servicer registrations.
void python_routes(std::string_view blanked, size_t file, const ProtoMap& protos, std::vector<Found>& out);
/// Spring mappings of Java and Kotlin classes and gRPC service implementations.
void java_routes(std::string_view blanked, size_t file, const ProtoMap& protos, std::vector<Found>& out);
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

/// The routes of the Django URL configurations among `inputs`.
void django(std::span<const Input> inputs, std::vector<Found>& out);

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
  /// Appends the kept router routes, each under the prefixes it is mounted at.
  void finish(std::span<const Input> inputs, const MountContext& mounts, std::vector<Found>& out);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tiravelon::endpoints
