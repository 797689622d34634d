#pragma once
// The text operations of the .NET stages: C# comments blanked in place, identifiers and quoted
// strings at a position, and the statements of an application host. Private to the service
// extraction (and its tests).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "discover/services/stages.hpp"

namespace tiravelon::services {

/// A copy of a C# text, the same length, with every comment overwritten by spaces (line breaks
/// kept); string literals are left alone. The text unchanged when the copy is not valid UTF-8.
std::string strip_cs_comments(std::string_view text);

/// The longest prefix of `text` made of ASCII letters, ASCII digits and '_' (possibly empty).
std::string_view identifier_at(std::string_view text);

/// The text between the first double quote of `text` and the next one, with the byte offset of
/// its first character; nothing when `text` holds fewer than two double quotes.
std::optional<std::pair<std::string_view, size_t>> first_string(std::string_view text);

/// One statement of a C# text, with the byte offset of its first character.
struct Statement {
  std::string_view text;
  size_t offset = 0;

  friend bool operator==(const Statement&, const Statement&) = default;
};

/// The statements of a comment-free C# text: pieces ended by ';', '{' or '}' outside strings
/// and outside parentheses, then the rest after the last end (always present, maybe empty).
std::vector<Statement> split_statements(std::string_view text);

/// What a connection string names, and all that is kept of it.
struct ConnectionTarget {
  std::string server;    ///< lowered; "local" or "local\INSTANCE" for this machine; empty when unset
  std::string database;  ///< as written
  friend bool operator==(const ConnectionTarget&, const ConnectionTarget&) = default;
};

/// The server and database of a connection string (entities "&quot;" and "&amp;" decoded, an
/// entity-model string's inner string read); nothing when it names no usable database.
std::optional<ConnectionTarget> database_of(std::string_view connection_string);

}  // namespace tiravelon::services
