#pragma once
// What the passes of `exposed` share for one call. Private to the legacy extractors.

#include <cstddef>
#include <map>
#include <span>
#include <string_view>
#include <vector>

#include "discover/legacy/legacy.hpp"
#include "discover/legacy/sources.hpp"

namespace tiravelon::legacy {

/// The preparation of one call of `exposed`.
struct Prepared {
  std::span<const endpoints::Input> inputs;
  const Projects& projects;
  const CsharpSources& sources;  ///< the C# sources of the legacy projects
  const std::vector<TypeDecl>& decls;
  /// Declaration name to the positions in `decls` of the declarations of that name, in order.
  const std::map<std::string_view, std::vector<size_t>>& by_name;
  Budget& budget;
};

/// Pass 1: the actions of the MVC and Web API controllers of every legacy project.
void controller_actions(const Prepared& p, std::vector<endpoints::Found>& out);

/// Passes 2 and 3: WCF operations behind ".svc" files and service hosts, ASMX web methods, and
/// WebForms pages with their friendly URLs and page routes.
void services_and_pages(const Prepared& p, std::vector<endpoints::Found>& out);

}  // namespace tiravelon::legacy
