// The stages whose extractors read configuration and source code. Each reports its end to the
// observer, which is also where a scan can be cancelled.
#include "discover/state.hpp"

namespace tiravelon::discover {

Result<void> stage_client_calls(ScanState& s) { return s.stage_report("appels clients", 9); }

}  // namespace tiravelon::discover
