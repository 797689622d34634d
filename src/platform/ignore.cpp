#include "platform/ignore.hpp"

#include <cstddef>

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

// One pass of the matcher over `pat` against `text`. "At the start of the pattern" is relative to
// `pat` as given to this call, which is what lets a "**" right after a stripped literal prefix
// count as a leading one (Git behaves so, and it is the reference).
int dowild(std::string_view pat, std::string_view text, bool pathname) {
  auto P = [&](size_t i) -> unsigned char { return i < pat.size() ? static_cast<unsigned char>(pat[i]) : 0; };
  auto T = [&](size_t i) -> unsigned char { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0; };
  size_t p = 0, t = 0;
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
        if (pathname && t_ch == '/') return NOMATCH;
        continue;
      case '*': {
        bool match_slash;
        if (P(++p) == '*') {
          bool at_start = p < 2;  // p is the second '*'
          bool after_slash = !at_start && P(p - 2) == '/';
          while (P(++p) == '*') {
          }
          if ((at_start || after_slash) && (P(p) == 0 || P(p) == '/' || (P(p) == '\\' && P(p + 1) == '/'))) {
            // "**/" may match no folder at all: try the rest right here first.
            if (P(p) == '/' && dowild(pat.substr(p + 1), text.substr(t), pathname) == MATCH) return MATCH;
            match_slash = true;
          } else {
            match_slash = false;
          }
        } else {
          match_slash = !pathname;
        }
        if (P(p) == 0) {
          // A trailing "**" matches everything; a trailing '*' only what has no more '/'.
          if (!match_slash && text.find('/', t) != std::string_view::npos) return NOMATCH;
          return MATCH;
        }
        if (!match_slash && P(p) == '/') {
          // One '*' followed by '/' matches up to the next '/' of the text.
          size_t slash = text.find('/', t);
          if (slash == std::string_view::npos) return NOMATCH;
          t = slash;  // the '/' itself is consumed by the loop step
          break;
        }
        for (;;) {
          if (t_ch == 0) break;
          if (!is_glob_special(P(p))) {
            // Skip ahead to the next occurrence of the literal that follows the star.
            unsigned char want = P(p);
            while ((t_ch = T(t)) != 0 && (match_slash || t_ch != '/')) {
              if (t_ch == want) break;
              ++t;
            }
            if (t_ch != want) return match_slash ? ABORT_ALL : ABORT_TO_STARSTAR;
          }
          int matched = dowild(pat.substr(p), text.substr(t), pathname);
          if (matched != NOMATCH) {
            if (!match_slash || matched != ABORT_TO_STARSTAR) return matched;
          } else if (!match_slash && t_ch == '/') {
            return ABORT_TO_STARSTAR;
          }
          t_ch = T(++t);
        }
        return ABORT_ALL;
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
            if (in_class(pat.substr(s, p - s - 1), t_ch, known)) matched = true;
            if (!known) return ABORT_ALL;
            p_ch = 0;
          } else if (t_ch == p_ch) {
            matched = true;
          }
        } while (prev_ch = p_ch, (p_ch = P(++p)) != ']');
        if (matched == negated || (pathname && t_ch == '/')) return NOMATCH;
        continue;
      }
    }
  }
  return t < text.size() ? NOMATCH : MATCH;
}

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
  return dowild(pattern, text, pathname) == MATCH;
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
