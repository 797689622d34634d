#pragma once
// PCRE2 with Unicode semantics (UTF + UCP): `\w`, `\b`, `\s`, `\d` follow Unicode, `$` matches only
// at the very end unless multi-line is on, JIT when available, and a match limit whose hit counts
// as no match. Fixed patterns are compiled once, into function-local statics.

#include <algorithm>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tiravelon {

/// Options of a pattern (inline flags such as `(?i)` work too).
struct RegexOptions {
  bool case_insensitive = false;
  bool multi_line = false;  ///< `^` and `$` match at line starts and ends
  bool dot_all = false;     ///< `.` matches a line feed
};

/// One match: byte offsets into the subject of the whole match and of every capture group.
class Match {
 public:
  /// Start and end of the whole match.
  size_t start() const { return groups_[0].first; }
  size_t end() const { return groups_[0].second; }
  /// Whether capture group `i` took part in the match.
  bool has(size_t i) const { return i < groups_.size() && groups_[i].first != NPOS; }
  /// Byte range of capture group `i`; (npos, npos) when it did not take part.
  std::pair<size_t, size_t> span(size_t i) const {
    return i < groups_.size() ? groups_[i] : std::pair{NPOS, NPOS};
  }
  /// Text of capture group `i` (empty when it did not take part).
  std::string_view group(size_t i) const;
  /// Text of the whole match.
  std::string_view text() const { return group(0); }
  /// Number of groups, the whole match included.
  size_t size() const { return groups_.size(); }

  static constexpr size_t NPOS = static_cast<size_t>(-1);

 private:
  friend class Regex;
  std::string_view subject_;
  std::vector<std::pair<size_t, size_t>> groups_;
};

/// A compiled pattern. Thread-safe for matching: each call uses its own match data.
class Regex {
 public:
  /// Compiles `pattern`; aborts with the PCRE2 message when a fixed pattern is invalid.
  explicit Regex(std::string_view pattern, RegexOptions options = {});
  /// Compiles `pattern`, returning nothing when it is invalid (for patterns built at run time).
  static std::optional<Regex> try_new(std::string_view pattern, RegexOptions options = {});
  ~Regex();
  Regex(Regex&&) noexcept;
  Regex& operator=(Regex&&) noexcept;
  Regex(const Regex&) = delete;
  Regex& operator=(const Regex&) = delete;

  /// Whether the pattern matches anywhere in `subject`.
  bool is_match(std::string_view subject) const { return find(subject).has_value(); }
  /// The first match at or after byte `from` (lookbehind may see the text before `from`).
  std::optional<Match> find(std::string_view subject, size_t from = 0) const;
  /// A match that starts exactly at byte `from` (lookbehind may see the text before it).
  std::optional<Match> match_at(std::string_view subject, size_t from = 0) const;
  /// A match that covers the whole of `subject`.
  std::optional<Match> full_match(std::string_view subject) const;
  /// Every non-overlapping match, left to right (an empty match advances by one character).
  std::vector<Match> find_all(std::string_view subject) const;
  /// Number of capture groups, not counting the whole match.
  size_t group_count() const;
  /// Index of the named group `name`, or nothing.
  std::optional<size_t> group_index(std::string_view name) const;

  /// `text` with every metacharacter escaped, for use as a literal inside a pattern.
  static std::string escape(std::string_view text);
  /// Compiles every pattern of a fixed table, in order; aborts on one that is invalid.
  static std::vector<Regex> compile_all(std::span<const std::string_view> patterns);
  /// This thread's compiled form of a pattern built at run time, compiled on the thread's first
  /// request for that text; null when it does not compile. Valid for the thread's lifetime.
  static const Regex* cached(std::string_view pattern);

 private:
  Regex() = default;
  std::optional<Match> run(std::string_view subject, size_t from, unsigned flags) const;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

/// Every match of `main` in `subject`, left to right and without overlap, as `main.find_all`
/// gives them, found by first searching the cheaper `hint`, for patterns where the caller vouches
/// that: every match of `main` holds one match of `hint` and ends no later than `end(subject,
/// hint end)`; no match of `main` starts inside a match of `hint`; and only ASCII letters, digits,
/// '_', '$', '.', white space and non-ASCII bytes lie between the start of a match and its hint.
template <class End>
std::vector<Match> find_all_hinted(const Regex& main, const Regex& hint, std::string_view subject, End end) {
  auto between = [](unsigned char b) {
    return b >= 0x80 || (b >= '0' && b <= '9') || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || b == '_' ||
           b == '$' || b == '.' || b == ' ' || (b >= '\t' && b <= '\r');
  };
  std::vector<Match> out;
  size_t pos = 0;  // no match starts before it
  while (auto h = hint.find(subject, pos)) {
    size_t from = h->start();
    while (from > pos && between(static_cast<unsigned char>(subject[from - 1]))) --from;
    auto m = main.find(subject.substr(0, std::min(end(subject, h->end()), subject.size())), from);
    pos = m ? m->end() : h->end();
    if (m) out.push_back(std::move(*m));
  }
  return out;
}

/// Pattern `i` of the fixed table `TABLE`; the whole table is compiled once, on first use.
template <const auto& TABLE>
const Regex& fixed_pattern(size_t i) {
  static const std::vector<Regex> all = Regex::compile_all(TABLE);
  return all[i];
}

}  // namespace tiravelon
