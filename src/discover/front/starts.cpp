#include "discover/front/starts.hpp"

#include "discover/literals.hpp"

namespace tiravelon::front {

namespace {

constexpr size_t NPOS = std::string_view::npos;

bool non_ascii(char c) { return static_cast<unsigned char>(c) >= 0x80; }

// ASCII white space, the line feed included.
bool ascii_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// An ASCII byte of a word (`\w`) or '$'.
bool ascii_name(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
}

size_t skip_space(std::string_view text, size_t q) {
  while (q < text.size() && ascii_space(text[q])) ++q;
  return q;
}

}  // namespace

size_t Starts::next_line(size_t pos) const {
  if (pos == 0 || (pos <= text_.size() && text_[pos - 1] == '\n')) return pos < text_.size() ? pos : NPOS;
  size_t nl = text_.find('\n', pos);
  return nl == NPOS || nl + 1 >= text_.size() ? NPOS : nl + 1;
}

bool Starts::modifier_line(size_t line) const {
  size_t q = line;
  while (q < text_.size() && text_[q] != '\n' && ascii_space(text_[q])) ++q;
  if (q >= text_.size()) return false;
  char b = text_[q];
  if (non_ascii(b)) return true;
  if (b != 'p' && b != 'r' && b != 's') return false;
  for (std::string_view word : {"public", "private", "protected", "readonly", "static"}) {
    size_t r = q + word.size();
    if (text_.substr(q).starts_with(word) && r < text_.size() && (ascii_space(text_[r]) || non_ascii(text_[r]))) {
      return true;
    }
  }
  return false;
}

// The end of the words and white space from the line start on, or npos when the line does not
// start with a word: what a method or a member holding a function begins with. A run of words
// and white space spans many lines, and every line start inside it ends where it ends: the run
// last read is kept, so that each byte is read once.
size_t Starts::words_end(size_t line) {
  size_t q = line;
  while (q < text_.size() && text_[q] != '\n' && ascii_space(text_[q])) ++q;
  if (q >= text_.size() || !(ascii_name(text_[q]) || non_ascii(text_[q]))) return NPOS;
  if (q < run_start_ || q >= run_end_) {
    run_start_ = run_end_ = q;
    while (run_end_ < text_.size() && (ascii_name(text_[run_end_]) || ascii_space(text_[run_end_]))) ++run_end_;
  }
  return run_end_ < text_.size() ? run_end_ : NPOS;
}

bool Starts::member_line(size_t line) {
  size_t q = words_end(line);
  if (q == NPOS) return false;
  if (kind_ == Kind::method && text_[line] != ' ' && text_[line] != '\t') return false;
  // Every line start of a run shares its end, and so what follows it.
  if (q != run_tail_) {
    run_tail_ = q;
    run_opens_ = opens_member(q);
  }
  return run_opens_;
}

// After the words: a '(' or, for a member, a ':'; or generic arguments '<' … '>' first, which
// a '>' must close before any other byte of the pattern's stops. After a member's ':' the words
// async and function and white space may come before them.
bool Starts::opens_member(size_t q) {
  char b = text_[q];
  if (non_ascii(b) || b == '(') return true;
  bool method = kind_ == Kind::method;
  if (b == ':' && !method) {
    size_t r = q + 1;
    while (r < text_.size() && (ascii_name(text_[r]) || ascii_space(text_[r]))) ++r;
    return r >= text_.size() || text_[r] != '<' || generic_closes(r);
  }
  return b == '<' && generic_closes(q);
}

// Whether the generic arguments opened by the '<' at `open` close: whether a '>' comes before
// the first of the bytes that the pattern's arguments cannot hold. The places asked for rise,
// and a run of '<' that never close shares one answer: the byte found is kept.
bool Starts::generic_closes(size_t open) {
  size_t from = open + 1;
  if (!(stops_known_ && stops_from_ <= from && from <= stop_at_)) {
    std::string_view stops = kind_ == Kind::member ? ">()=" : kind_ == Kind::method ? ">()" : ">";
    stops_known_ = true;
    stops_from_ = from;
    stop_at_ = text_.find_first_of(stops, from);
  }
  return stop_at_ != NPOS && text_[stop_at_] == '>';
}

bool Starts::gives_object(size_t eq) const {
  size_t q = skip_space(text_, eq + 1);
  return q < text_.size() && (text_[q] == '{' || non_ascii(text_[q]));
}

// After the '=' of a class field: white space, async, white space, then '(' or generic
// arguments that a '>' closes.
bool Starts::gives_arrow(size_t eq) {
  size_t q = skip_space(text_, eq + 1);
  if (text_.substr(q).starts_with("async")) q = skip_space(text_, q + 5);
  if (q >= text_.size()) return false;
  char b = text_[q];
  return non_ascii(b) || b == '(' || (b == '<' && generic_closes(q));
}

// After the '=': white space, then '(', '<', a word (async, function, or a lone parameter
// followed by "=>").
bool Starts::gives_function(size_t eq) const {
  size_t q = skip_space(text_, eq + 1);
  if (q >= text_.size()) return false;
  char b = text_[q];
  if (non_ascii(b) || b == '(' || b == '<') return true;
  if (!ascii_name(b)) return false;
  size_t r = q;
  while (r < text_.size() && ascii_name(text_[r])) ++r;
  if (r < text_.size() && non_ascii(text_[r])) return true;
  std::string_view word = text_.substr(q, r - q);
  if (word.starts_with("async") || word.starts_with("function")) return true;
  r = skip_space(text_, r);
  return r >= text_.size() || non_ascii(text_[r]) || text_.substr(r).starts_with("=>");
}

// After the '=': white space, a dotted name, white space, '(' and then '{' or '('.
bool Starts::gives_call(size_t eq) const {
  size_t q = skip_space(text_, eq + 1);
  while (q < text_.size() && (ascii_name(text_[q]) || text_[q] == '.')) ++q;
  q = skip_space(text_, q);
  if (q < text_.size() && non_ascii(text_[q])) return true;
  if (q >= text_.size() || text_[q] != '(') return false;
  q = skip_space(text_, q + 1);
  return q < text_.size() && (non_ascii(text_[q]) || text_[q] == '{' || text_[q] == '(');
}

// The first const, let or var at a word start in [pos, eq), or npos.
size_t Starts::keyword(size_t pos, size_t eq) const {
  for (size_t c = pos; c < eq; ++c) {
    char b = text_[c];
    if (b != 'c' && b != 'l' && b != 'v') continue;
    if (c > 0 && ascii_name(text_[c - 1]) && text_[c - 1] != '$') continue;
    std::string_view rest = text_.substr(c);
    if (rest.starts_with("const") || rest.starts_with("let") || rest.starts_with("var")) return c;
  }
  return NPOS;
}

size_t Starts::equals(size_t pos) {
  if (eq_known_ && pos <= eq_) return eq_;
  eq_known_ = true;
  eq_ = text_.find('=', pos);
  if (eq_ == NPOS) {
    eq_suits_ = false;
  } else if (kind_ == Kind::field_object) {
    eq_suits_ = gives_object(eq_);
  } else if (kind_ == Kind::field_arrow) {
    eq_suits_ = gives_arrow(eq_);
  } else {
    eq_suits_ = kind_ == Kind::lazy ? gives_call(eq_) : gives_function(eq_);
  }
  return eq_;
}

size_t Starts::next(size_t pos) {
  switch (kind_) {
    case Kind::field_arrow:
      // Most texts hold none of the modifiers: one pass for them all spares reading every line.
      if (!modifiers_known_) {
        static const discover::Literals MODIFIERS({"public", "private", "protected", "readonly", "static"});
        modifiers_known_ = true;
        no_modifier_ = !MODIFIERS.any(text_);
      }
      if (no_modifier_) return NPOS;
      [[fallthrough]];
    case Kind::field_object:
      // The match's '=' is the first one after its line start: every line before that '='
      // shares it, and none can match unless what the pattern wants follows it ('{' for an
      // object, a function's parameters for an arrow).
      while (true) {
        size_t line = next_line(pos);
        if (line == NPOS) return NPOS;
        size_t eq = equals(line);
        if (eq == NPOS) return NPOS;
        if (eq_suits_) {
          for (; line != NPOS && line < eq; line = next_line(line + 1)) {
            if (kind_ == Kind::field_arrow ? modifier_line(line) : text_[line] == ' ' || text_[line] == '\t') {
              return line;
            }
          }
        }
        pos = eq + 1;
      }
    case Kind::member:
    case Kind::method:
      for (size_t line = next_line(pos); line != NPOS; line = next_line(line + 1)) {
        if (member_line(line)) return line;
      }
      return NPOS;
    case Kind::constant:
    case Kind::lazy:
      // Likewise the first '=' after the keyword.
      while (true) {
        size_t eq = equals(pos);
        if (eq == NPOS) return NPOS;
        if (eq_suits_) {
          if (size_t c = keyword(pos, eq); c != NPOS) return c;
        }
        pos = eq + 1;
      }
  }
  return NPOS;
}

std::optional<Match> find_at_starts(const Regex& re, std::string_view text, size_t from, Starts& starts) {
  for (size_t at = starts.next(from); at != NPOS; at = starts.next(at + 1)) {
    if (auto m = re.match_at(text, at)) return m;
  }
  return std::nullopt;
}

std::vector<Match> find_all_at_starts(const Regex& re, std::string_view text, Starts::Kind kind) {
  std::vector<Match> out;
  Starts starts(kind, text);
  size_t pos = 0;
  while (auto m = find_at_starts(re, text, pos, starts)) {
    pos = m->end();
    out.push_back(std::move(*m));
  }
  return out;
}

}  // namespace tiravelon::front
