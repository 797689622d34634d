#pragma once
// Which texts mention which names as whole words: one multi-pattern search over many texts, used
// to tell whether a file or a package is named by some other file.

#include <cstdint>
#include <map>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace tiravelon::code {

/// For each name that some text mentions as a whole word, the ids of the first two texts (in
/// input order, without repetition) that mention it. Names and texts are borrowed.
struct Mentions {
  /// Name -> at most two text ids, in text order; a name no text mentions is absent.
  std::map<std::string_view, std::vector<uint64_t>> by_name;

  /// Searches every text once for every non-empty name (duplicates count once) with an exact,
  /// case-sensitive byte match, overlapping occurrences included. An occurrence counts when the
  /// bytes around it are not identifier bytes (ASCII letters, digits, '_', '$'); bytes from 0x80
  /// up are boundaries. Never fails; with no non-empty name nothing is scanned.
  static Mentions find(std::span<const std::string_view> names,
                       std::span<const std::pair<uint64_t, std::string_view>> texts);

  /// The ids recorded for `name`; empty when it is absent.
  std::span<const uint64_t> of(std::string_view name) const;
  /// Whether a text other than `id` mentions `name`.
  bool by_other_than(std::string_view name, uint64_t id) const;
  /// Whether any text mentions `name`.
  bool contains(std::string_view name) const { return by_name.contains(name); }
};

/// Whether `c` may be part of an identifier for the whole-word test: an ASCII letter or digit,
/// '_' or '$'.
constexpr bool is_identifier_byte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '$';
}

/// Whether the occurrence `[start, end)` of `text` stands as a whole word.
constexpr bool delimited(std::string_view text, size_t start, size_t end) {
  if (start > 0 && is_identifier_byte(static_cast<unsigned char>(text[start - 1]))) return false;
  if (end < text.size() && is_identifier_byte(static_cast<unsigned char>(text[end]))) return false;
  return true;
}

}  // namespace tiravelon::code
