#pragma once
// Credentials never reach a manifest record: URLs lose the userinfo before their host.

#include "core/credentials.hpp"

namespace tiravelon::manifests {

using tiravelon::without_userinfo;

}  // namespace tiravelon::manifests
