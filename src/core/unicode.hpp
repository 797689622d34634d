#pragma once
// Unicode character properties and UTF-8 decoding, from ICU's tables.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tiravelon::unicode {

/// The Unicode White_Space property.
bool is_white_space(char32_t c);
/// The Unicode Alphabetic property.
bool is_alphabetic(char32_t c);
/// Numeric in Rust's sense: general category Nd, Nl or No.
bool is_numeric(char32_t c);
/// Alphabetic or numeric.
bool is_alphanumeric(char32_t c);
/// The Unicode Uppercase property.
bool is_uppercase(char32_t c);
/// The Unicode Lowercase property.
bool is_lowercase(char32_t c);

/// Full Unicode lower-casing of a UTF-8 text (one character may become several).
std::string to_lower(std::string_view text);

/// Decodes the character starting at byte `pos`, advancing `pos` past it. An invalid sequence
/// yields U+FFFD and advances over the bytes of that one maximal invalid prefix.
char32_t decode(std::string_view text, size_t& pos);
/// Appends the UTF-8 form of `c`.
void append_utf8(std::string& out, char32_t c);
/// Number of characters (Unicode scalar values) in a UTF-8 text; invalid sequences count one each.
size_t char_count(std::string_view text);
/// The text with every invalid UTF-8 sequence replaced by one U+FFFD.
std::string lossy(std::string_view bytes);
/// Whether the bytes are valid UTF-8.
bool is_valid_utf8(std::string_view bytes);

/// The lower-cased words of a name or identifier: the text cut at every character that is not
/// alphanumeric, and each piece cut before an uppercase character (not its first) that follows a
/// lowercase one or is followed by one; empty pieces dropped, repeats kept. `getHTTPResponse`
/// gives get, http, response; `unit:orders-api` gives unit, orders, api.
std::vector<std::string> split_words(std::string_view text);

/// The text without any White_Space character (`System . Linq` gives `System.Linq`).
std::string without_white_space(std::string_view text);

/// The text without leading and trailing White_Space characters.
std::string_view trim(std::string_view text);
std::string_view trim_start(std::string_view text);
std::string_view trim_end(std::string_view text);

}  // namespace tiravelon::unicode
