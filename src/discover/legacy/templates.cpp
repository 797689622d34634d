// The conventional route registrations of a C# text: MapRoute calls for MVC, MapHttpRoute calls
// for Web API, each with its template and the defaults object of its named arguments.
#include "core/text.hpp"
#include "discover/clients/strings.hpp"
#include "discover/legacy/legacy.hpp"
#include "discover/legacy/patterns.hpp"
#include "discover/legacy/sources.hpp"

namespace tiravelon::legacy {

std::vector<Template> templates(std::string_view text, bool web_api) {
  std::vector<Template> out;
  const Regex& named = pattern(web_api ? Pat::ROUTE_TEMPLATE_ARG : Pat::URL_ARG);
  const Regex& string = pattern(Pat::STRING);
  // Unclosed calls nested in one another would each measure their arguments to the end.
  Budget budget(text.size());
  for (const Match& m : pattern(Pat::MAP_ROUTE).find_all(text)) {
    if (m.has(1) != web_api) continue;
    const std::string_view rest = text.substr(m.end());
    const size_t bound = std::min(rest.size(), budget.left());
    const size_t len = clients::call_len(rest.substr(0, bound));
    if (len == bound && bound < rest.size()) break;
    budget.take(len);
    const std::string_view args = rest.substr(0, len);

    Template t;
    if (auto url = named.find(args)) {
      t.template_ = url->group(1);
    } else {
      // Positional: the route name, then the template.
      auto name = string.find(args);
      auto second = name ? string.find(args, name->end()) : std::nullopt;
      if (!second) continue;
      t.template_ = second->group(1);
    }
    if (auto defaults = pattern(Pat::DEFAULTS).find(args)) {
      for (const Match& entry : pattern(Pat::DEFAULT_ENTRY).find_all(defaults->group(1))) {
        if (entry.has(2)) {
          t.defaults.insert_or_assign(entry.group(1), entry.group(2));
        } else if (entry.group(3).ends_with("Optional")) {
          t.optional.insert(entry.group(1));
        }
      }
    }
    out.push_back(std::move(t));
  }
  return out;
}

}  // namespace tiravelon::legacy
