#pragma once
// Credentials never reach a manifest record: URLs lose the userinfo before their host.

#include <string>
#include <string_view>

namespace tiravelon::manifests {

/// `text` with the userinfo ("user:password@") removed from the authority of every
/// "scheme://" URL in it; everything else unchanged.
std::string without_userinfo(std::string_view text);

}  // namespace tiravelon::manifests
