#pragma once
// A quick picture of a target folder without scanning it: the folders that lead to Git
// repositories below it and its own top-level folders.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "platform/filesystem.hpp"

namespace tiravelon::discover {

/// One folder of the survey.
struct Area {
  std::string rel;    ///< relative to the target, '/'-separated
  bool repo = false;  ///< the folder is itself a repository found below the target
  uint64_t repos = 0; ///< repositories at or below this folder
  friend bool operator==(const Area&, const Area&) = default;
};

/// At most 400 folders of `target` sorted by `rel` (the shallowest kept when there are more).
/// Fails when the target cannot be found or listed, and with a cancellation (`is_cancelled()`)
/// once `stop`, asked between the folders it lists (from several threads at once), answers true.
Result<std::vector<Area>> survey(const std::filesystem::path& target,
                                 const platform::FileSystem& fs = platform::real_file_system(),
                                 const std::function<bool()>& stop = {});

}  // namespace tiravelon::discover
