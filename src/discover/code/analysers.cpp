// The analysers that run on each file's single parse. A reader of another subsystem (flows, the
// C# summary, the Python, Go and Java smell rules) joins the scan by filling its slot here.
#include "discover/code/csharp_summary.hpp"
#include "discover/code/specs.hpp"
#include "discover/flows/flows.hpp"

namespace tiravelon::code {

const Analysers& default_analysers() {
  static const Analysers ANALYSERS{
      .flows = flows::found_of,
      .js_flows = true,
      .csharp = csharp_summary,
      .smells = nullptr,
  };
  return ANALYSERS;
}

}  // namespace tiravelon::code
