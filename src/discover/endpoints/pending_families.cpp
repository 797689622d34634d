// Placeholders for the interface extractors still to come: each gives nothing yet.
#include "discover/endpoints/families.hpp"

namespace tiravelon::endpoints {

std::vector<Found> extract_with(std::span<const Input>, const MountContext&) { return {}; }
ProtoMap protos(std::span<const Input>) { return {}; }
// Empty attributes are also what a lookup that finds no handler returns.
Attrs handler_scope(std::string_view, size_t) { return {}; }
void python_routes(std::string_view, size_t, const ProtoMap&, std::vector<Found>&) {}
void java_routes(std::string_view, size_t, const ProtoMap&, std::vector<Found>&) {}
void go_routes(std::string_view, size_t, const ProtoMap&, std::vector<Found>&) {}
void csharp_routes(std::string_view, size_t, const ProtoMap&, std::vector<Found>&, bool) {}
void razor_routes(std::string_view, size_t, std::vector<Found>&) {}
void grpc(const Regex&, std::string_view, const ProtoMap&, size_t, std::vector<Found>&) {}
// Appends nothing, the same outcome as for a service name the map lacks.
void grpc_methods(std::string_view, const ProtoMap&, size_t, size_t, std::vector<Found>&) {}
void django(std::span<const Input>, std::vector<Found>&) {}

}  // namespace tiravelon::endpoints
