#pragma once
// Reading of Java and Kotlin annotations in a comment-blanked text, shared by the route reader and
// the Feign client reader: where an annotation's arguments end, what declaration a run of
// annotations and modifiers stands before, and what a mapping annotation maps.
//
// Every lookup is meant to be used once per annotation of a file, so each costs a bounded amount
// of work or work that no other lookup repeats: a file of a hundred thousand annotation heads that
// never close reads in linear time. Private to the interface extractor.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tiravelon::endpoints {

/// The bracket pairs of one text, found in one pass: '(' '[' '{' open, ')' ']' '}' close whatever
/// opened (as the argument measurer of client calls counts them), and quoted text is skipped as
/// comment blanking skips it.
class Brackets {
 public:
  static constexpr size_t NPOS = std::string_view::npos;

  explicit Brackets(std::string_view text);
  /// The bracket closing the one that opens at `open`; NPOS when it never closes or `open` opens
  /// nothing.
  size_t close_of(size_t open) const;
  /// The bracket opening the one that closes at `close`; NPOS when nothing opens it.
  size_t open_of(size_t close) const;

 private:
  struct Pair {
    size_t open, close;
  };
  std::vector<Pair> by_open_;   ///< every opening bracket, in text order
  std::vector<Pair> by_close_;  ///< every closed pair, in the order of its closing bracket
};

/// What a mapping annotation maps.
struct Mapping {
  /// Its paths, one per path of an array: {""} when it gives no path attribute, nothing when it
  /// gives one of which no path can be read.
  std::optional<std::vector<std::string>> paths;
  /// The verbs it names, upper case, each once: the kind's own, or for a request mapping those its
  /// `method` attribute names (one `RequestMethod` constant or a list of them, qualified or not);
  /// none for a request mapping that names none.
  std::vector<std::string> verbs;
};

/// The annotation heads of one comment-blanked Java or Kotlin text.
class Annotations {
 public:
  static constexpr size_t NPOS = std::string_view::npos;

  explicit Annotations(std::string_view text);

  std::string_view text() const { return text_; }
  /// The text inside the parentheses that follow, after white space, an annotation name ending at
  /// `name_end` (up to the end of the text when they never close); nothing without them.
  std::optional<std::string_view> arguments(size_t name_end) const;
  /// Where that annotation ends: after its closing parenthesis, or at `name_end` without one.
  size_t end(size_t name_end) const;
  /// Just after the bracket closing the one that opens at `open`; the end of the text when it
  /// never closes.
  size_t after_close(size_t open) const;
  /// The first token after the annotations (each with its arguments) and modifiers that follow
  /// `from`, white space skipped: where the declaration they qualify starts its own words.
  size_t after_head(size_t from);
  /// Whether the word at `at` is exactly `word`.
  bool word_at(size_t at, std::string_view word) const;
  /// The first byte of the annotations written just before the '@' at `at`, none of them
  /// starting before `floor`.
  size_t start_before(size_t at, size_t floor) const;
  /// The first byte of the annotations and modifiers written just before the declaration word at
  /// `at` (`interface`, `class`), none of them starting before `floor`.
  size_t head_start(size_t at, size_t floor) const;

  /// The mapping annotation of `kind` ("Get", "Post"… or "Request") whose name ends at
  /// `name_end`. A path is a string literal, a constant of the text (`constant`), or literals and
  /// constants joined with '+'; an array gives each of its paths that can be read. A path that
  /// would pass 4 KiB, far longer than any route, cannot be read.
  Mapping mapping(std::string_view kind, size_t name_end);
  /// The literal given to `name` where the text declares it a `static final String` (a
  /// `const val` in Kotlin); nothing for a name declared so nowhere, or given two literals.
  std::optional<std::string_view> constant(std::string_view name);

 private:
  size_t annotation_at(size_t p) const;
  size_t modifier_at(size_t p) const;
  std::optional<std::string> path_text(std::string_view expression);

  std::string_view text_;
  Brackets brackets_;
  std::unordered_map<size_t, size_t> heads_;  ///< token start → the end of its run, once walked
  std::vector<size_t> walked_;
  /// name → its literal (nothing when given two), read on the first lookup
  std::optional<std::unordered_map<std::string_view, std::optional<std::string_view>>> constants_;
};

/// One argument of an annotation.
struct Attribute {
  std::string_view key;  ///< empty for the positional value
  std::string_view value;
};

/// The arguments of an annotation, split at top-level commas; nothing for an argument list too
/// long to be an annotation's (over 4 KiB), which is not read.
std::optional<std::vector<Attribute>> attributes(std::string_view args);

/// The value given to `key`; the positional argument stands for "value".
std::optional<std::string_view> attribute(const std::vector<Attribute>& attrs, std::string_view key);

/// The text of a plain string literal, or of the first literal of an array ({"/a"} in Java, ["/a"]
/// in Kotlin); nothing for a constant, a concatenation or any other expression.
std::optional<std::string_view> literal_value(std::string_view v);

}  // namespace tiravelon::endpoints
