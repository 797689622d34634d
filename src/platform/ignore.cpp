#include "platform/ignore.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace tiravelon::platform {

namespace {

// Results of one matching attempt. The two abort values cut the backtracking short: no later
// position of the current '*' can match (ABORT_ALL), or none before the next "**" can
// (ABORT_TO_STARSTAR); both mean "no match" to the caller.
constexpr int MATCH = 0;
constexpr int NOMATCH = 1;
constexpr int ABORT_ALL = -1;
constexpr int ABORT_TO_STARSTAR = -2;

bool is_glob_special(unsigned char c) { return c == '*' || c == '?' || c == '[' || c == '\\'; }

bool in_class(std::string_view name, unsigned char c, bool& known) {
  known = true;
  bool upper = c >= 'A' && c <= 'Z', lower = c >= 'a' && c <= 'z', digit = c >= '0' && c <= '9';
  bool alpha = upper || lower, alnum = alpha || digit;
  bool print = c >= 0x20 && c <= 0x7e;
  bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r';
  if (name == "alnum") return alnum;
  if (name == "alpha") return alpha;
  if (name == "blank") return c == ' ' || c == '\t';
  if (name == "cntrl") return c < 0x20 || c == 0x7f;
  if (name == "digit") return digit;
  if (name == "graph") return print && c != ' ';
  if (name == "lower") return lower;
  if (name == "print") return print;
  if (name == "punct") return print && c != ' ' && !alnum;
  if (name == "space") return space;
  if (name == "upper") return upper;
  if (name == "xdigit") return digit || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  known = false;
  return false;
}

// Git's wildmatch, step for step, with changes that keep its answers and bound its work: every
// attempt to match the rest of the pattern from a pattern position against the rest of the text
// from a text position is remembered, so no pair is tried twice (runs of "**/" made the plain
// recursion exponential); attempts wait on an explicit stack rather than the call stack, so long
// patterns cannot exhaust it; and a run of "**/" groups longer than the text can use is cut.
class Matcher {
 public:
  Matcher(std::string_view pat, std::string_view text, bool pathname)
      : pat_(pat), text_(text), pathname_(pathname), width_(text.size() + 1) {}

  /// The result of matching the whole pattern against the whole text.
  int run() {
    push(Frame{0, 0, 0, 0, false, State::scan});
    int sub = NOMATCH;
    while (true) {
      int result = step(top(), sub);
      if (result == PENDING) {
        if (int known = recalled(want_p_, want_t_); known != UNKNOWN) {
          sub = known;
        } else {
          push(Frame{want_p_, want_t_, want_p_, want_t_, false, State::scan});
        }
        continue;
      }
      const Frame& done = top();
      remember(done.p0, done.t0, result);
      --depth_;
      if (depth_ == 0) return result;
      sub = result;
    }
  }

 private:
  static constexpr int PENDING = 2;   // the frame waits for the attempt (want_p_, want_t_)
  static constexpr int UNKNOWN = 3;   // no result remembered
  static constexpr int STAR = 4;      // the main loop stopped at a star, which goes on at once
  static constexpr size_t DENSE_LIMIT = size_t{1} << 22;
  // Most matches end after a few attempts: memory for remembering them is taken only after this
  // many, which changes no result, only the work done.
  static constexpr size_t ATTEMPTS_BEFORE_MEMO = 64;
  static constexpr size_t INLINE_FRAMES = 16;

  enum class State : uint8_t {
    scan,         // the main loop, at (p, t)
    zero_folders, // a "**/" waits for the rest matched right here
    star_tail,    // a star whose kind is known
    star_loop,    // a star trying its next length
    star_tried,   // a star waits for the rest matched after its current length
  };

  // One attempt: the positions it began at, where it stands, and what its current star is. No
  // member initialisers: the inline frames stay unwritten until used.
  struct Frame {
    size_t p0;
    size_t t0;
    size_t p;
    size_t t;
    bool match_slash;
    State state;
  };

  unsigned char P(size_t i) const { return i < pat_.size() ? static_cast<unsigned char>(pat_[i]) : 0; }
  unsigned char T(size_t i) const { return i < text_.size() ? static_cast<unsigned char>(text_[i]) : 0; }

  // Where the rest of a run of "**/" groups is matched from, `from` being just after one of them.
  // A group matches no folder or, through its loop, one folder more first; so a run of groups can
  // pass over at most as many folders as the text has slashes, and any run longer than that
  // number plus one gives the same results as one of exactly that length. A longer run is entered
  // at its last groups of that number: all its groups then share the attempts made from there,
  // and its length costs nothing.
  size_t past_surplus_groups(size_t from) {
    if (P(from) != '*' || P(from + 1) != '*') return from;  // no run goes on here
    if (from >= run_begin_ && from < run_kept_) return run_kept_;
    if (slashes_ == SIZE_MAX) slashes_ = static_cast<size_t>(std::count(text_.begin(), text_.end(), '/'));
    const size_t keep = slashes_ + 1;
    if (!large_) large_ = std::make_unique<Large>();
    std::vector<size_t>& last = large_->group_starts;  // the starts of the last `keep` groups, in a ring
    last.assign(keep, 0);
    size_t groups = 0;
    for (size_t q = from;; ++groups) {
      size_t e = q;
      while (P(e) == '*') ++e;
      if (e - q < 2 || P(e) != '/') break;
      last[groups % keep] = q;
      q = e + 1;
    }
    if (groups <= keep) return from;
    run_begin_ = from;
    run_kept_ = last[(groups - keep) % keep];
    return run_kept_;
  }

  int pending(size_t p, size_t t) {
    want_p_ = p;
    want_t_ = t;
    return PENDING;
  }

  Frame& top() { return depth_ <= INLINE_FRAMES ? inline_[depth_ - 1] : large_->frames[depth_ - INLINE_FRAMES - 1]; }

  void push(const Frame& f) {
    if (depth_ < INLINE_FRAMES) {
      inline_[depth_] = f;
    } else {
      if (!large_) large_ = std::make_unique<Large>();
      std::vector<Frame>& more = large_->frames;
      if (depth_ - INLINE_FRAMES < more.size()) {
        more[depth_ - INLINE_FRAMES] = f;
      } else {
        more.push_back(f);
      }
    }
    ++depth_;
  }

  int recalled(size_t p, size_t t) const {
    if (!large_ || !large_->memo) return UNKNOWN;
    if (!large_->dense.empty()) return large_->dense[p * width_ + t];
    auto it = large_->sparse.find(p * width_ + t);
    return it == large_->sparse.end() ? UNKNOWN : it->second;
  }

  void remember(size_t p, size_t t, int result) {
    if (++attempts_ <= ATTEMPTS_BEFORE_MEMO) return;
    if (!large_) large_ = std::make_unique<Large>();
    Large& l = *large_;
    if (!l.memo) {
      l.memo = true;
      if ((pat_.size() + 1) * width_ <= DENSE_LIMIT) l.dense.assign((pat_.size() + 1) * width_, static_cast<int8_t>(UNKNOWN));
    }
    if (!l.dense.empty()) {
      l.dense[p * width_ + t] = static_cast<int8_t>(result);
    } else {
      l.sparse[p * width_ + t] = static_cast<int8_t>(result);
    }
  }

  // Runs frame `f` until it has its result or needs another attempt's first (PENDING); `sub` is
  // the result of the attempt it waited for.
  int step(Frame& f, int sub) {
    size_t& p = f.p;
    size_t& t = f.t;
    while (true) {
      switch (f.state) {
        case State::scan: {
          int result = scan(f);
          if (result != STAR) return result;
          break;
        }
        case State::zero_folders:
          // "**/" may match no folder at all: the rest right here is tried first.
          if (sub == MATCH) return MATCH;
          f.state = State::star_tail;
          break;
        case State::star_tail:
          if (P(p) == 0) {
            // A trailing "**" matches everything; a trailing '*' only what has no more '/'.
            if (!f.match_slash && text_.find('/', t) != std::string_view::npos) return NOMATCH;
            return MATCH;
          }
          if (!f.match_slash && P(p) == '/') {
            // One '*' followed by '/' matches up to the next '/' of the text.
            size_t slash = text_.find('/', t);
            if (slash == std::string_view::npos) return NOMATCH;
            t = slash + 1;  // both slashes consumed
            ++p;
            f.state = State::scan;
            break;
          }
          f.state = State::star_loop;
          break;
        case State::star_loop: {
          unsigned char t_ch = T(t);
          if (t_ch == 0) return ABORT_ALL;
          if (!is_glob_special(P(p))) {
            // Skip ahead to the next occurrence of the literal that follows the star.
            unsigned char want = P(p);
            while ((t_ch = T(t)) != 0 && (f.match_slash || t_ch != '/')) {
              if (t_ch == want) break;
              ++t;
            }
            if (t_ch != want) return f.match_slash ? ABORT_ALL : ABORT_TO_STARSTAR;
          }
          f.state = State::star_tried;
          return pending(p, t);
        }
        case State::star_tried:
          if (sub != NOMATCH) {
            if (!f.match_slash || sub != ABORT_TO_STARSTAR) return sub;
          } else if (!f.match_slash && T(t) == '/') {
            return ABORT_TO_STARSTAR;
          }
          ++t;
          f.state = State::star_loop;
          break;
      }
    }
  }

  // The main loop over everything but stars. At a star it sets the star's kind and the next state,
  // then returns PENDING when that state waits for an attempt, STAR when it goes on at once.
  int scan(Frame& f) {
    size_t& p = f.p;
    size_t& t = f.t;
    for (; P(p) != 0; ++t, ++p) {
      unsigned char p_ch = P(p);
      unsigned char t_ch = T(t);
      if (t_ch == 0 && p_ch != '*') return ABORT_ALL;
      switch (p_ch) {
        case '\\':
          // A literal match with the next character; a trailing '\' matches nothing.
          p_ch = P(++p);
          [[fallthrough]];
        default:
          if (t_ch != p_ch) return NOMATCH;
          continue;
        case '?':
          if (pathname_ && t_ch == '/') return NOMATCH;
          continue;
        case '*': {
          if (P(++p) == '*') {
            // "At the start of the pattern" is relative to where this attempt began, which is
            // what lets a "**" right after a stripped literal prefix count as a leading one (Git
            // behaves so, and it is the reference).
            bool at_start = p - f.p0 < 2;  // p is the second '*'
            bool after_slash = !at_start && P(p - 2) == '/';
            while (P(++p) == '*') {
            }
            if ((at_start || after_slash) && (P(p) == 0 || P(p) == '/' || (P(p) == '\\' && P(p + 1) == '/'))) {
              f.match_slash = true;
              if (P(p) == '/') {
                f.state = State::zero_folders;
                return pending(past_surplus_groups(p + 1), t);
              }
            } else {
              f.match_slash = false;
            }
          } else {
            f.match_slash = !pathname_;
          }
          f.state = State::star_tail;
          return STAR;
        }
        case '[': {
          p_ch = P(++p);
          if (p_ch == '^') p_ch = '!';
          bool negated = p_ch == '!';
          if (negated) p_ch = P(++p);
          unsigned char prev_ch = 0;
          bool matched = false;
          // The first character after '[' (or "[!") is taken literally, even ']'.
          do {
            if (p_ch == 0) return ABORT_ALL;
            if (p_ch == '\\') {
              p_ch = P(++p);
              if (p_ch == 0) return ABORT_ALL;
              if (t_ch == p_ch) matched = true;
            } else if (p_ch == '-' && prev_ch != 0 && P(p + 1) != 0 && P(p + 1) != ']') {
              p_ch = P(++p);
              if (p_ch == '\\') {
                p_ch = P(++p);
                if (p_ch == 0) return ABORT_ALL;
              }
              if (t_ch <= p_ch && t_ch >= prev_ch) matched = true;
              p_ch = 0;  // a range cannot start another range
            } else if (p_ch == '[' && P(p + 1) == ':') {
              size_t s = p += 2;
              while ((p_ch = P(p)) != 0 && p_ch != ']') ++p;
              if (p_ch == 0) return ABORT_ALL;
              if (p < s + 1 || P(p - 1) != ':') {
                // No ":]": the '[' is an ordinary member of the set.
                p = s - 2;
                p_ch = '[';
                if (t_ch == p_ch) matched = true;
                continue;
              }
              bool known = false;
              if (in_class(pat_.substr(s, p - s - 1), t_ch, known)) matched = true;
              if (!known) return ABORT_ALL;
              p_ch = 0;
            } else if (t_ch == p_ch) {
              matched = true;
            }
          } while (prev_ch = p_ch, (p_ch = P(++p)) != ']');
          if (matched == negated || (pathname_ && t_ch == '/')) return NOMATCH;
          continue;
        }
      }
    }
    return t < text_.size() ? NOMATCH : MATCH;
  }

  std::string_view pat_;
  std::string_view text_;
  bool pathname_;
  size_t width_;  // text positions, the end included
  // What only long matches need, made on first need.
  struct Large {
    std::vector<Frame> frames;                  // attempts under way beyond the inline ones
    bool memo = false;                          // results are being remembered
    std::vector<int8_t> dense;                  // results by pattern and text position
    std::unordered_map<size_t, int8_t> sparse;  // the same, for pairs too many to lay out
    std::vector<size_t> group_starts;           // working space of `past_surplus_groups`
  };

  Frame inline_[INLINE_FRAMES];  // the attempts under way, innermost last
  size_t depth_ = 0;
  size_t attempts_ = 0;
  std::unique_ptr<Large> large_;
  size_t want_p_ = 0;
  size_t want_t_ = 0;
  size_t slashes_ = SIZE_MAX;         // in the text, counted on first need
  size_t run_begin_ = 0;              // the last run of groups cut: entered anywhere from here
  size_t run_kept_ = 0;               // up to here, it goes on here
};

/// Length of the leading part of `s` that holds no wildcard character.
size_t literal_length(std::string_view s) {
  size_t n = 0;
  while (n < s.size() && !is_glob_special(static_cast<unsigned char>(s[n]))) ++n;
  return n;
}

/// Drops trailing spaces that are not escaped with '\'.
std::string_view trim_trailing_spaces(std::string_view line) {
  size_t cut = std::string_view::npos;
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (c == ' ') {
      if (cut == std::string_view::npos) cut = i;
    } else if (c == '\\') {
      if (++i == line.size()) return line;
      cut = std::string_view::npos;
    } else {
      cut = std::string_view::npos;
    }
  }
  return cut == std::string_view::npos ? line : line.substr(0, cut);
}

}  // namespace

bool wildmatch(std::string_view pattern, std::string_view text, bool pathname) {
  return Matcher(pattern, text, pathname).run() == MATCH;
}

IgnoreFile IgnoreFile::parse(std::string_view text) {
  IgnoreFile out;
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    if (line.empty() || line[0] == '#') continue;
    if (line.back() == '\r') line.remove_suffix(1);
    // Lines are C strings to Git: a NUL byte ends the pattern.
    if (size_t nul = line.find('\0'); nul != std::string_view::npos) line = line.substr(0, nul);
    line = trim_trailing_spaces(line);

    Pattern pat;
    if (!line.empty() && line[0] == '!') {
      pat.negated = true;
      line.remove_prefix(1);
    }
    size_t len = line.size();
    if (len > 0 && line[len - 1] == '/') {
      pat.dir_only = true;
      --len;
    }
    std::string_view body = line.substr(0, len);
    if (body.empty()) continue;  // matches nothing
    pat.basename = body.find('/') == std::string_view::npos;
    pat.literal = std::min(literal_length(line), len);
    pat.text = std::string(body);
    out.patterns_.push_back(std::move(pat));
  }
  return out;
}

Verdict IgnoreFile::match(std::string_view path, bool is_dir) const {
  std::string_view base = path;
  if (size_t slash = path.rfind('/'); slash != std::string_view::npos) base = path.substr(slash + 1);
  for (auto it = patterns_.rbegin(); it != patterns_.rend(); ++it) {
    const Pattern& pat = *it;
    if (pat.dir_only && !is_dir) continue;
    bool hit = false;
    if (pat.basename) {
      hit = wildmatch(pat.text, base, false);
    } else {
      // Matched against the whole relative path; a leading '/' only anchors. The literal prefix
      // is compared first and cut from both sides before the wildcard part is matched.
      std::string_view p = pat.text, name = path;
      size_t literal = pat.literal;
      if (!p.empty() && p[0] == '/') {
        p.remove_prefix(1);
        --literal;
      }
      if (literal > 0) {
        if (literal > name.size() || p.substr(0, literal) != name.substr(0, literal)) continue;
        p.remove_prefix(literal);
        name.remove_prefix(literal);
        hit = (p.empty() && name.empty()) || (!p.empty() && wildmatch(p, name, true));
      } else {
        hit = wildmatch(p, name, true);
      }
    }
    if (hit) return pat.negated ? Verdict::keep : Verdict::ignore;
  }
  return Verdict::none;
}

bool is_ignored(const IgnoreLevel* level, std::string_view path, bool is_dir) {
  Verdict dot_ignore = Verdict::none, gitignore = Verdict::none, exclude = Verdict::none;
  bool saw_git = false;
  for (; level != nullptr; level = level->parent.get()) {
    std::string_view rel = path.substr(level->base.size());
    if (dot_ignore == Verdict::none && !level->dot_ignore.empty()) dot_ignore = level->dot_ignore.match(rel, is_dir);
    if (!saw_git) {
      if (gitignore == Verdict::none && !level->gitignore.empty()) gitignore = level->gitignore.match(rel, is_dir);
      if (exclude == Verdict::none && !level->exclude.empty()) exclude = level->exclude.match(rel, is_dir);
    }
    saw_git = saw_git || level->has_git;
  }
  if (dot_ignore != Verdict::none) return dot_ignore == Verdict::ignore;
  if (gitignore != Verdict::none) return gitignore == Verdict::ignore;
  return exclude == Verdict::ignore;
}

}  // namespace tiravelon::platform
