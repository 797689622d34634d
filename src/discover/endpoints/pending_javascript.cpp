// Placeholders for the JavaScript router routes and the front-end module reader still to come.
#include "discover/endpoints/families.hpp"

namespace tiravelon::endpoints {

struct JsRouters::State {};
JsRouters::JsRouters() : state_(std::make_unique<State>()) {}
JsRouters::~JsRouters() = default;
void JsRouters::scan(std::string_view, size_t, const ProtoMap&, std::vector<Found>&) {}
void JsRouters::finish(std::span<const Input>, const MountContext&, std::vector<Found>&) {}

}  // namespace tiravelon::endpoints

namespace tiravelon::front {

bool is_front_source(std::string_view) { return false; }
ImportBindings import_bindings(std::string_view) { return {}; }
Exports exports(std::string_view) { return {}; }
bool id_like(std::string_view) { return false; }

}  // namespace tiravelon::front
