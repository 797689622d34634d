// One Java or Kotlin source through the readers of Spring routes and Feign clients: the route
// reader, the Feign client reader, the reader of the interfaces those clients extend and the
// client calls of the file, each of whose places must lie inside the text; no route lies inside a
// Feign client, and the clients come in text order without overlapping.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "discover/clients/clients.hpp"
#include "discover/endpoints/endpoints.hpp"
#include "discover/endpoints/families.hpp"
#include "input.hpp"

int tiravelon::fuzz::one_input(const uint8_t* data, size_t size) {
  using namespace tiravelon;
  const auto text = fuzz::text_of(data, size);
  const std::string blanked = endpoints::blank_comments(text, endpoints::Family::java);

  const std::vector<endpoints::FeignClient> clients = endpoints::feign_clients(blanked);
  size_t last_end = 0;
  for (const endpoints::FeignClient& c : clients) {
    fuzz::check(last_end <= c.start && c.start <= c.offset && c.offset < c.end && c.end <= text.size(),
                "a Feign client out of order or outside the text");
    for (const endpoints::FeignMethod& m : c.methods) {
      fuzz::check(c.offset < m.offset && m.offset < c.end, "a Feign request outside its client");
      fuzz::check(!m.verb.empty() && m.path.starts_with('/'), "a Feign request without verb or path");
    }
    last_end = c.end;
  }

  std::vector<endpoints::Found> routes;
  endpoints::java_routes(blanked, 0, {}, routes);
  for (const endpoints::Found& r : routes) {
    fuzz::check(r.offset < text.size(), "a route outside the text");
    for (const endpoints::FeignClient& c : clients) {
      fuzz::check(r.offset < c.start || r.offset >= c.end, "a route inside a Feign client");
    }
  }

  // The file belongs to a unit, so that the interfaces its clients extend are looked for in it.
  const endpoints::Input inputs[] = {{"src/main/java/A.java", text, 1}};
  if (endpoints::may_extend(inputs[0])) {
    const size_t files[] = {0};
    const std::vector<endpoints::FeignBase> bases = endpoints::feign_bases(inputs, files, files);
    for (const endpoints::FeignBase& b : bases) {
      fuzz::check(b.file == 0 && b.declared < b.body && b.body < b.end && b.end <= text.size(),
                  "an extended interface outside the text");
      for (const endpoints::FeignRequest& r : b.requests) {
        fuzz::check(b.body < r.method.offset && r.method.offset < b.end, "a request outside its interface");
      }
    }
    std::vector<endpoints::Found> with_bases;
    endpoints::java_routes_with(blanked, 0, {}, bases, with_bases);
    for (const endpoints::Found& r : with_bases) fuzz::check(r.offset < text.size(), "a route outside the text");
  }
  for (const clients::Call& call : clients::extract(inputs, {})) {
    fuzz::check(call.file == 0 && call.offset < text.size(), "a call outside the text");
  }
  return 0;
}
