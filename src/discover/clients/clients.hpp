#pragma once
// Outgoing client calls: the HTTP requests, gRPC stub calls and SOAP proxy calls that the source
// files of a scan make, each reduced to a label that meets the labels of exposed interfaces, and
// the scoring of HTTP calls against route templates. The text operations the calls are read with
// are in strings.hpp.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "discover/clients/strings.hpp"
#include "discover/endpoints/endpoints.hpp"

namespace tiravelon::clients {

/// One outgoing client call.
struct Call {
  std::string label;          ///< "GET /users/{}", "shop.Orders/Place", "Orders.svc/Place"
  std::string_view protocol;  ///< "http", "grpc" or "soap"
  size_t file = 0;            ///< index of the calling input
  size_t offset = 0;          ///< byte offset of the call in that input's text
  /// For a request declared by a Feign client: the service it names, as written (empty when the
  /// annotation names none that can be read); nothing for any other call.
  std::optional<std::string> service;

  bool operator==(const Call&) const = default;
};

/// Whether a lower-cased '/'-separated path is build output, minified, generated or copied-in
/// dependency code.
bool is_built_or_vendored(std::string_view path);

/// The language family of a file for call collection, from the extension of its lower-cased
/// path (".jsx" and ".tsx" included); nothing for any other file.
std::optional<endpoints::Family> call_family(std::string_view lower_path);

/// Every client call of `inputs` (test, built and vendored files left out), the requests of Feign
/// clients among them, sorted by (file, offset, label) without repeats; `protos` names the gRPC
/// services that stubs may reach. `blanked` may hold, by input index, the comment-blanked text of
/// JavaScript inputs made already; an entry that is missing or empty is made here.
std::vector<Call> extract(std::span<const endpoints::Input> inputs, const endpoints::ProtoMap& protos,
                          std::span<const std::string> blanked = {});
/// The same, with the calls through the client proxies of older .NET projects given: `legacy` as
/// `legacy_calls(inputs)` makes them.
std::vector<Call> extract(std::span<const endpoints::Input> inputs, const endpoints::ProtoMap& protos,
                          std::span<const std::string> blanked, std::vector<Call> legacy);
/// The SOAP calls of `inputs` through the generated client proxies of older .NET projects
/// (`legacy::client_calls`), labelled as the services they reach expose their operations.
std::vector<Call> legacy_calls(std::span<const endpoints::Input> inputs);

/// One HTTP request found in a file.
struct HttpCall {
  std::string verb;  ///< upper case
  size_t offset = 0;  ///< first character of the URL argument
  std::string path;   ///< the URL's path template
  bool operator==(const HttpCall&) const = default;
};

/// The HTTP requests of one comment-blanked text written in `language`, through the common
/// client libraries and, in JavaScript, through the fetch wrappers named in `wrappers`.
std::vector<HttpCall> http_calls(std::string_view text, endpoints::Family language,
                                 std::span<const std::string> wrappers);

/// One call through a generated gRPC stub.
struct GrpcCall {
  size_t offset = 0;  ///< first byte of the method name
  std::string label;  ///< "package.Service/Rpc", the rpc as the proto file writes it
  bool operator==(const GrpcCall&) const = default;
};

/// The gRPC stub calls of one comment-blanked text, sorted by (offset, label) without repeats;
/// only stubs of a service that `protos` names exactly once, and only methods that are its rpcs.
std::vector<GrpcCall> grpc_calls(std::string_view text, endpoints::Family language,
                                 const endpoints::ProtoMap& protos);

/// Whether an HTTP call can reach a route, and how specific the route is.
struct RouteMatch {
  bool matched = false;
  size_t score = 0;  ///< literal route segments matched; higher is more specific
  bool operator==(const RouteMatch&) const = default;
};

/// An HTTP call label ("VERB /path") split once into its verb and path segments; it borrows the
/// label.
struct CallLabel {
  explicit CallLabel(std::string_view label);
  bool valid = false;  ///< the label holds a space
  std::string_view verb;
  std::vector<std::string_view> segments;  ///< non-empty pieces between '/'
};

/// An HTTP route label ("VERB /path", "*" for any verb) read once, to be matched against many
/// calls.
class RouteTemplate {
 public:
  explicit RouteTemplate(std::string_view label);
  /// How the call label ("VERB /path") meets this route.
  RouteMatch match(std::string_view call) const { return match(CallLabel(call)); }
  RouteMatch match(const CallLabel& call) const;

 private:
  bool valid_ = false;
  std::string verb_;
  std::vector<std::vector<std::string>> variants_;  ///< segments of every path form and variant
};

/// How the call label `call` meets the route label `route`.
RouteMatch route_match(std::string_view call, std::string_view route);

/// The item with the single highest score; null when the list is empty or that score is shared.
template <class T>
const T* most_specific(std::span<const std::pair<size_t, T>> candidates) {
  const std::pair<size_t, T>* best = nullptr;
  bool tied = false;
  for (const auto& c : candidates) {
    if (!best || c.first > best->first) {
      best = &c;
      tied = false;
    } else if (c.first == best->first) {
      tied = true;
    }
  }
  return best && !tied ? &best->second : nullptr;
}

}  // namespace tiravelon::clients
