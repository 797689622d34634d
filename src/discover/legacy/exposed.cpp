// The interfaces of the legacy .NET projects: the preparation that the three passes share.
#include "discover/legacy/exposed.hpp"

namespace tiravelon::legacy {

void exposed(std::span<const endpoints::Input> inputs, std::vector<endpoints::Found>& out) {
  const Projects projects = legacy::projects(inputs);
  if (projects.legacy.empty()) return;
  const CsharpSources sources(inputs, projects, true);
  const std::vector<TypeDecl> decls = types(sources.list());
  std::map<std::string_view, std::vector<size_t>> by_name;
  for (size_t k = 0; k < decls.size(); ++k) by_name[decls[k].name].push_back(k);
  Budget budget(sources.bytes());
  const Prepared prepared{inputs, projects, sources, decls, by_name, budget};
  controller_actions(prepared, out);
  services_and_pages(prepared, out);
}

}  // namespace tiravelon::legacy
