// The interfaces of the legacy .NET projects: the preparation that the three passes share.
#include "discover/legacy/exposed.hpp"

#include <algorithm>
#include <array>

#include "core/text.hpp"

namespace tiravelon::legacy {

bool reads(std::string_view path) {
  // By extension, whatever its case: project files mark the projects; C# sources, ".svc" and
  // ".asmx" files declare services; ".aspx" pages are routes.
  static constexpr std::array<std::string_view, 5> READ = {".cs", ".csproj", ".svc", ".asmx", ".aspx"};
  const size_t dot = path.rfind('.');
  if (dot == std::string_view::npos || path.size() - dot > 7) return false;
  const std::string ext = ascii_lower(path.substr(dot));
  return std::find(READ.begin(), READ.end(), ext) != READ.end();
}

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
