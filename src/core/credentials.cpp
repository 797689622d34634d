#include "core/credentials.hpp"

#include <array>

#include "core/text.hpp"

namespace tiravelon {

namespace {

// Where the authority that starts at `from` ends: at the path, query or fragment, or where the
// URL itself ends.
size_t authority_end(std::string_view text, size_t from) {
  size_t end = text.find_first_of("/?#\\ \t\r\n\"'`", from);
  return end == std::string_view::npos ? text.size() : end;
}

// Appends `text[from, end)` without the userinfo of the authority that starts at `from`.
void append_authority(std::string& out, std::string_view text, size_t from, size_t end) {
  std::string_view authority = text.substr(from, end - from);
  size_t at = authority.rfind('@');
  out.append(at == std::string_view::npos ? authority : authority.substr(at + 1));
}

bool is_name_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
         c == '.' || c == '[' || c == ']';
}

// Whether a parameter name, lowered and stripped of '-', '_', '.' and brackets, names a secret.
bool is_credential_name(std::string_view name) {
  std::string n;
  for (char c : ascii_lower(name)) {
    if (c != '-' && c != '_' && c != '.' && c != '[' && c != ']') n += c;
  }
  static constexpr std::array<std::string_view, 8> CONTAINED = {
      "token", "secret", "passw", "signature", "credential", "session", "sessid", "authorization"};
  static constexpr std::array<std::string_view, 6> WHOLE = {"key", "sig", "pwd", "pass", "auth", "jwt"};
  for (std::string_view part : CONTAINED) {
    if (n.find(part) != std::string::npos) return true;
  }
  for (std::string_view word : WHOLE) {
    if (n == word) return true;
  }
  // apikey, accesskey, subscriptionkey, x-api-key, ...
  return n.ends_with("key") || n.ends_with("pwd");
}

// `text` with the value of every credential-like parameter emptied.
std::string without_secret_parameters(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    out += c;
    ++i;
    if (c != '?' && c != '&' && c != ';') continue;
    size_t name_end = i;
    while (name_end < text.size() && is_name_byte(text[name_end])) ++name_end;
    if (name_end == i || name_end >= text.size() || text[name_end] != '=') continue;
    out.append(text.substr(i, name_end + 1 - i));
    size_t value_end = name_end + 1;
    if (is_credential_name(text.substr(i, name_end - i))) {
      // A path parameter (";name=value") ends where the path or the query goes on.
      std::string_view ends = c == ';' ? "&#;?/ \t\r\n\"'`" : "&#; \t\r\n\"'`";
      while (value_end < text.size() && ends.find(text[value_end]) == std::string_view::npos) ++value_end;
    }
    i = value_end;
  }
  return out;
}

}  // namespace

std::string without_userinfo(std::string_view text) {
  std::string out;
  size_t pos = 0;
  while (true) {
    size_t scheme_end = text.find("://", pos);
    if (scheme_end == std::string_view::npos) {
      out.append(text.substr(pos));
      return out;
    }
    size_t authority = scheme_end + 3;
    out.append(text.substr(pos, authority - pos));
    size_t end = authority_end(text, authority);
    append_authority(out, text, authority, end);
    pos = end;
  }
}

std::string without_credentials(std::string_view text) {
  std::string cleaned;
  if (text.starts_with("//")) {
    size_t end = authority_end(text, 2);
    cleaned = "//";
    append_authority(cleaned, text, 2, end);
    cleaned += without_userinfo(text.substr(end));
  } else {
    cleaned = without_userinfo(text);
  }
  return without_secret_parameters(cleaned);
}

}  // namespace tiravelon
