#pragma once
// Credentials written into addresses never reach a map: every text that may hold a URL taken from
// the sources (a call's address, a flow's destination, a proxied path) goes through here first.

#include <string>
#include <string_view>

namespace tiravelon {

/// `text` with the userinfo ("user:password@") removed from the authority of every "scheme://"
/// URL in it; everything else unchanged.
std::string without_userinfo(std::string_view text);

/// `text` with the credentials of the addresses in it removed: the userinfo of every "scheme://"
/// authority and of a protocol-relative "//" authority that starts the text, and the value of every
/// parameter (after '?', '&' or ';') whose name looks like a credential (key, token, secret,
/// password, signature, session, ...), the name and its '=' kept. Idempotent.
std::string without_credentials(std::string_view text);

}  // namespace tiravelon
