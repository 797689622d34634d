#pragma once
// Where a match of some fixed patterns may start, found with byte scans, so that the pattern is
// tried anchored at those places only instead of at every place of a large text. Each finder
// offers every place where its pattern could start a match (and some where it cannot); whatever
// it is unsure of (a byte outside ASCII, which may be Unicode white space or a letter) it offers.
// Private to the area.

#include <optional>
#include <string_view>
#include <vector>

#include "core/regex.hpp"

namespace tiravelon::front {

/// The places where the pattern of one finder may start, asked for at rising offsets.
class Starts {
 public:
  enum class Kind {
    field_object,  ///< an indented line whose first '=' is followed by '{'
    field_arrow,   ///< a line whose first word is a class-member modifier and whose first '='
                   ///< may be followed by a function's parameters
    constant,      ///< const, let or var whose following '=' may give a function
    member,        ///< a line of words up to a '(', ':' or generic arguments that close
    method,        ///< an indented line of words up to a '(' or generic arguments that close
    lazy,          ///< const, let or var whose following '=' may give a call of a function
  };
  Starts(Kind kind, std::string_view text) : kind_(kind), text_(text) {}

  /// The first place at or after `pos` where a match may start, or npos. `pos` never falls.
  size_t next(size_t pos);

 private:
  size_t next_line(size_t pos) const;
  bool modifier_line(size_t line) const;
  size_t words_end(size_t line);
  bool member_line(size_t line);
  bool opens_member(size_t q);
  bool generic_closes(size_t open);
  bool gives_object(size_t eq) const;
  bool gives_arrow(size_t eq);
  bool gives_function(size_t eq) const;
  bool gives_call(size_t eq) const;
  size_t keyword(size_t pos, size_t eq) const;
  // The first '=' at or after `pos`, and whether what follows it suits the pattern; kept, since
  // every place before that '=' shares it.
  size_t equals(size_t pos);

  Kind kind_;
  std::string_view text_;
  size_t eq_ = 0;
  bool eq_known_ = false;
  bool eq_suits_ = false;
  bool modifiers_known_ = false;
  bool no_modifier_ = false;
  // The run of words and white space last read: [run_start_, run_end_), and whether what
  // follows the last run end asked about, `run_tail_`, may open a member.
  size_t run_start_ = 0;
  size_t run_end_ = 0;
  size_t run_tail_ = std::string_view::npos;
  bool run_opens_ = false;
  // The first byte at or after `stops_from_` that ends generic arguments, for the last '<'
  // asked about.
  bool stops_known_ = false;
  size_t stops_from_ = 0;
  size_t stop_at_ = 0;
};

/// The first match of `re` at or after `from`, as `re.find(text, from)` gives it, tried only at
/// the places `starts` offers.
std::optional<Match> find_at_starts(const Regex& re, std::string_view text, size_t from, Starts& starts);

/// Every match of `re`, as `re.find_all(text)` gives them, tried only where a finder of `kind`
/// offers. For patterns that never match the empty text.
std::vector<Match> find_all_at_starts(const Regex& re, std::string_view text, Starts::Kind kind);

}  // namespace tiravelon::front
