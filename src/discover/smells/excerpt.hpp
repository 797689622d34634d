#pragma once
// Helpers shared by the smell rules of every language.

#include <string>
#include <string_view>

#include "core/regex.hpp"

namespace tiravelon::smells {

/// The excerpt of a piece of code: its first line (without a trailing '\r'), trimmed of white
/// space, cut to 59 characters and "…" when longer than 60; invalid UTF-8 shown as U+FFFD.
std::string short_(std::string_view code);

/// The case-insensitive pattern that tells SQL text (select … from, delete from, insert or
/// replace … values, update … set); its any-text parts stop at a line feed.
const Regex& sql_pattern();

}  // namespace tiravelon::smells
