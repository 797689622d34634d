// The C# sources that the legacy extractors read.
#include "discover/legacy/sources.hpp"

#include "core/text.hpp"
#include "discover/code/paths.hpp"

namespace tiravelon::legacy {

CsharpSources::CsharpSources(std::span<const endpoints::Input> inputs, const Projects& projects, bool legacy_only) {
  std::vector<size_t> kept;
  for (size_t i = 0; i < inputs.size(); ++i) {
    if (!inputs[i].path.ends_with(".cs") || !projects.project_of[i]) continue;
    if (legacy_only && !projects.in_legacy(i)) continue;
    if (code::is_test_like(ascii_lower(inputs[i].path))) continue;
    kept.push_back(i);
    blanked_.push_back(endpoints::blank_comments(inputs[i].text, endpoints::Family::csharp));
    bytes_ += blanked_.back().size();
  }
  // The views are taken once every text is in place.
  for (size_t k = 0; k < kept.size(); ++k) {
    index_.emplace(kept[k], k);
    list_.push_back(Source{kept[k], blanked_[k]});
  }
}

}  // namespace tiravelon::legacy
