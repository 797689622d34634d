// The analysers that run on each file's single parse. A reader of another subsystem (flows, the
// C# summary, the smell rules of the other languages) joins the scan by filling its slot here.
#include "discover/antipatterns/antipatterns.hpp"
#include "discover/code/csharp_summary.hpp"
#include "discover/code/specs.hpp"
#include "discover/flows/flows.hpp"

namespace tiravelon::code {

const Analysers& default_analysers() {
  static const Analysers ANALYSERS{
      .flows = flows::found_of,
      .flow_rider = flows::rider,
      .csharp = csharp_summary,
      .smells = [](Lang lang, syntax::Node root, std::string_view text) {
        return antipatterns::rules(root, text, lang);
      },
  };
  return ANALYSERS;
}

}  // namespace tiravelon::code
