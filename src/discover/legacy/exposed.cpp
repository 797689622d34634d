// The interfaces of the legacy .NET projects: the preparation that the three passes share.
#include "discover/legacy/exposed.hpp"

#include <algorithm>
#include <array>

#include "core/text.hpp"

namespace tiravelon::legacy {

bool reads(std::string_view path) {
  // By extension or name, whatever its case: project files mark the projects; C# sources,
  // ".svc" and ".asmx" files declare services; ".aspx" pages are routes; the application
  // configurations name the endpoints that client proxies reach.
  static constexpr std::array<std::string_view, 5> EXTENSIONS = {".cs", ".csproj", ".svc", ".asmx", ".aspx"};
  static constexpr std::array<std::string_view, 2> NAMES = {"app.config", "web.config"};
  const std::string name = ascii_lower(file_name(path));
  if (std::find(NAMES.begin(), NAMES.end(), name) != NAMES.end()) return true;
  const size_t dot = name.rfind('.');
  return dot != std::string::npos &&
         std::find(EXTENSIONS.begin(), EXTENSIONS.end(), std::string_view(name).substr(dot)) != EXTENSIONS.end();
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
