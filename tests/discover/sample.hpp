#pragma once
// The scan of the sample folder that several whole-scan tests read.

#include <unistd.h>

#include <filesystem>
#include <string>

#include "discover/scan.hpp"

namespace tiravelon::discover::testing {

/// A scan of a copy of examples/shop made outside this checkout (so no enclosing Git repository
/// lends it a commit), without the map an earlier scan may have left in it.
inline Result<Scan> scan_of_sample() {
  namespace fs = std::filesystem;
  fs::path work = fs::temp_directory_path() / ("tiravelon-sample-" + std::to_string(::getpid()));
  fs::remove_all(work);
  fs::create_directories(work);
  fs::copy(fs::path(TIRAVELON_SOURCE_DIR) / "examples" / "shop", work / "shop", fs::copy_options::recursive);
  fs::remove_all(work / "shop" / ".tiravelon");
  Result<Scan> scan = discover(work / "shop");
  fs::remove_all(work);
  return scan;
}

}  // namespace tiravelon::discover::testing
