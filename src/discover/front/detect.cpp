// Detection of the calls of HTTP sender names in front-end text, and the readers of their
// arguments: by position, by options-object property, and the URL argument of a call.
#include <algorithm>
#include <vector>

#include "core/regex.hpp"
#include "core/text.hpp"
#include "core/unicode.hpp"
#include "discover/endpoints/endpoints.hpp"
#include "discover/front/calls.hpp"
#include "discover/front/patterns.hpp"

namespace tiravelon::front {

namespace {

constexpr std::string_view WILDCARD = "*.";
constexpr std::string_view BEFORE_NAME = R"((?:^|[^\w$.]))";
// White space around the optional type arguments is taken possessively, as in patterns.hpp.
constexpr std::string_view TYPE_ARGS = R"(\s*+(?:<[^()]*>)?\s*+\()";

// The escaped name with white space allowed around its dots.
std::string spaced_dots(std::string_view name) {
  std::string escaped = Regex::escape(name);
  std::string out;
  for (size_t i = 0; i < escaped.size(); ++i) {
    if (escaped[i] == '\\' && i + 1 < escaped.size() && escaped[i + 1] == '.') {
      out += R"(\s*\.\s*)";
      ++i;
    } else {
      out += escaped[i];
    }
  }
  return out;
}

std::string call_pattern(std::string_view name, const Callee& kind) {
  std::string p(BEFORE_NAME);
  if (std::holds_alternative<Callee::Client>(kind.value)) {
    if (name.starts_with(WILDCARD)) {
      p += R"((?:[\w$]+\s*\.\s*)*)" + Regex::escape(name.substr(WILDCARD.size())) +
           R"(\s*\.\s*(get|post|put|delete|patch))";
    } else {
      p += spaced_dots(name) + R"(\s*\.\s*(get|post|put|delete|del|patch|head|request))";
    }
  } else {
    p += spaced_dots(name);
  }
  return p + std::string(TYPE_ARGS);
}

// Offset of the first identifier character (Unicode letter or digit, '_', '$') of `text`.
size_t first_identifier_char(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t at = pos;
    if (text[pos] == '_' || text[pos] == '$') return at;
    if (unicode::is_alphanumeric(unicode::decode(text, pos))) return at;
  }
  return text.size();
}

// The start of the character before byte `at` of `text`.
size_t previous_char(std::string_view text, size_t at) {
  do {
    --at;
  } while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80);
  return at;
}

// The places of a word in a text, in order, read one at a time: from the live memo holding the
// text when there is one, so that a slice costs no search of its own.
class Places {
 public:
  Places(std::string_view text, std::string_view word) {
    if (word.empty() || word.size() > text.size()) return;
    if (TextMemo* memo = TextMemo::holding(text)) {
      base_ = static_cast<size_t>(text.data() - memo->text().data());
      all_ = &memo->occurrences(word);
      next_ = static_cast<size_t>(std::lower_bound(all_->begin(), all_->end(), base_) - all_->begin());
      limit_ = base_ + text.size() - word.size();
    } else {
      for (size_t p = text.find(word); p != std::string_view::npos; p = text.find(word, p + 1)) own_.push_back(p);
      limit_ = text.size() - word.size();
    }
  }
  /// The next place, relative to the text.
  std::optional<size_t> next() {
    const std::vector<size_t>& all = all_ ? *all_ : own_;
    if (next_ >= all.size() || all[next_] > limit_) return std::nullopt;
    return all[next_++] - base_;
  }

 private:
  std::vector<size_t> own_;
  const std::vector<size_t>* all_ = nullptr;
  size_t next_ = 0, base_ = 0, limit_ = 0;
};

// The matches of one callee name's call pattern, left to right and without overlap, as a search
// of the whole text gives them, produced one at a time. A name without wildcard starts its
// match (after the start of the text or the one character before it), so only the places of its
// first '.'-part are tried, each with the pattern tied to that place by `\G`.
class Stream {
 public:
  Stream(std::string_view text, const std::string& name, const Callee& kind, size_t order)
      : text_(text), name_(name), kind_(kind), order_(order), wildcard_(name.starts_with(WILDCARD)) {
    size_t dot = name.rfind('.');
    if (!occurs_in(text, dot == std::string::npos ? std::string_view(name) : std::string_view(name).substr(dot + 1))) {
      return;
    }
    std::string p = call_pattern(name, kind);
    re_ = cached_regex(wildcard_ ? p : "\\G" + p);
    if (!re_) return;
    if (!wildcard_) places_.emplace(text, std::string_view(name).substr(0, name.find('.')));
    advance();
  }

  bool live() const { return next_.has_value(); }
  size_t offset() const { return offset_; }
  size_t order() const { return order_; }
  const Match& match() const { return *next_; }
  const std::string& name() const { return name_; }
  const Callee& kind() const { return kind_; }
  bool wildcard() const { return wildcard_; }

  /// Moves past the current match to the next one.
  void advance() {
    if (next_) done_ = next_->end();
    next_.reset();
    if (!re_) return;
    if (wildcard_) {
      next_ = re_->find(text_, done_);
    } else {
      while (auto at = places_->next()) {
        size_t start = *at == 0 ? 0 : previous_char(text_, *at);
        if (start < done_) continue;
        if ((next_ = re_->find(text_, start))) break;
      }
    }
    if (!next_) return;
    std::string_view matched = next_->text();
    if (wildcard_) {
      offset_ = next_->start() + first_identifier_char(matched);
    } else {
      size_t first = matched.find(name_.front());
      offset_ = next_->start() + (first == std::string_view::npos ? 0 : first);
    }
  }

 private:
  std::string_view text_;
  const std::string& name_;
  const Callee& kind_;
  size_t order_;
  bool wildcard_;
  std::shared_ptr<const Regex> re_;
  std::optional<Places> places_;
  std::optional<Match> next_;
  size_t offset_ = 0;
  size_t done_ = 0;  // no match starts before it
};

// The call that `s`'s current match makes, or nothing when the match is a definition of the
// name (a function declaration, a method with a body or a typed signature).
std::optional<Call> call_of(std::string_view text, const Stream& s) {
  const Match& m = s.match();
  size_t offset = s.offset();
  size_t open = m.end();
  std::string_view before = unicode::trim_end(text.substr(0, offset));
  if (before.ends_with("function")) return std::nullopt;
  size_t close = call_end(text, open);
  if (close < text.size()) {
    std::string_view after = unicode::trim_start(text.substr(close + 1));
    if (after.starts_with('{')) return std::nullopt;
    if (after.starts_with(':') && !before.ends_with('?')) return std::nullopt;
  }
  Call call;
  call.kind = s.kind();
  call.offset = offset;
  call.open = open;
  if (std::holds_alternative<Callee::Client>(s.kind().value)) {
    call.method = std::string(m.group(1));
    std::string_view base = s.wildcard() ? std::string_view(s.name()).substr(WILDCARD.size()) : std::string_view(s.name());
    call.callee = std::string(base) + "." + *call.method;
  } else {
    call.callee = s.name();
  }
  return call;
}

}  // namespace

std::vector<Call> calls_in(std::string_view text, const CalleeList& callees, size_t limit) {
  // Every name's matches are taken in turn, position by position: at each place a call is
  // recorded once, for the first name of the list (the longest) whose match there is a call, and
  // every name's match at that place is passed. This is what taking the names one after the
  // other gives, sorted by place, and it can stop after the first `limit` calls.
  std::vector<Stream> streams;
  streams.reserve(callees.size());
  for (size_t k = 0; k < callees.size(); ++k) {
    streams.emplace_back(text, callees[k].first, callees[k].second, k);
    if (!streams.back().live()) streams.pop_back();
  }
  std::vector<Call> out;
  while (out.size() < limit) {
    const Stream* first = nullptr;
    for (const Stream& s : streams) {
      if (s.live() && (!first || s.offset() < first->offset())) first = &s;
    }
    if (!first) break;
    const size_t offset = first->offset();
    bool recorded = false;
    for (Stream& s : streams) {  // in list order
      if (!s.live() || s.offset() != offset) continue;
      if (!recorded) {
        if (auto call = call_of(text, s)) {
          out.push_back(std::move(*call));
          recorded = true;
        }
      }
      s.advance();
    }
  }
  return out;
}

size_t argument_list_end(std::string_view text, size_t open) {
  open = std::min(open, text.size());
  size_t end = call_end(text, open);
  return end < text.size() ? end : std::min(end, open + ARGUMENT_WINDOW);
}

std::optional<Piece> arg_at(std::string_view text, size_t open, size_t index) {
  if (open > text.size()) return std::nullopt;
  size_t end = argument_list_end(text, open);
  size_t a = open;
  for (size_t k = 0; a < end; ++k) {
    // An argument that does not end within the window is not read. Its end comes from the memo
    // holding the text when there is one: a file of thousands of calls never closed would
    // otherwise read the window again for each.
    size_t window = std::min(end - a, ARGUMENT_WINDOW + 1);
    size_t length = expression_end(text, a, window) - a;
    if (length > ARGUMENT_WINDOW) return std::nullopt;
    size_t piece_end = a + length;
    if (k == index) {
      std::string_view piece = unicode::trim(text.substr(a, piece_end - a));
      if (piece.empty()) return std::nullopt;
      return Piece{std::string(piece), a};
    }
    a = piece_end + 1;
  }
  return std::nullopt;
}

std::optional<Piece> select(std::string_view text, size_t open, const Selector& selector) {
  auto arg = arg_at(text, open, selector.index);
  if (!selector.key || !arg) return arg;
  std::string object = arg->first;
  if (!object.starts_with('{')) {
    if (auto value = object_value(text, object)) object = std::move(*value);
  }
  auto value = object_key(object, *selector.key);
  if (!value) return std::nullopt;
  return Piece{std::move(*value), arg->second};
}

std::optional<Piece> call_url(std::string_view text, const Call& call) {
  if (const Wrapper* w = call.kind.wrapper()) return select(text, call.open, w->url);
  auto arg = arg_at(text, call.open, 0);
  if (!arg) return std::nullopt;
  if (!arg->first.starts_with('{')) return arg;
  auto url = object_key(arg->first, "url");
  if (!url) return std::nullopt;
  return Piece{std::move(*url), arg->second};
}

size_t LiteralReader::read(std::string_view text, size_t i, char* out, bool* opens_placeholder) {
  if (opens_placeholder) *opens_placeholder = false;
  const char c = text[i];
  // The byte after an escape stays inside the literal, unless it ends the line.
  auto escape = [&] {
    out[i] = ' ';
    if (i + 1 < text.size() && text[i + 1] != '\n') out[++i] = ' ';
  };
  if (quote_) {
    if (c == '\\') {
      escape();
    } else if (c == quote_ || c == '\n') {
      quote_ = 0;
    } else {
      out[i] = ' ';
    }
  } else if (!open_.empty() && !open_.back().placeholder) {  // the literal text of a template
    if (c == '\\') {
      escape();
    } else if (c == '`') {
      open_.pop_back();
    } else if (c == '$' && i + 1 < text.size() && text[i + 1] == '{') {
      open_.push_back({true, 0});
      if (opens_placeholder) *opens_placeholder = true;
      ++i;
    } else if (c != '\n') {
      out[i] = ' ';
    }
  } else if (c == '\'' || c == '"') {
    quote_ = c;
  } else if (c == '`') {
    open_.push_back({false, 0});
  } else if (!open_.empty() && c == '{') {
    ++open_.back().depth;
  } else if (!open_.empty() && c == '}') {
    if (open_.back().depth == 0) {
      open_.pop_back();
    } else {
      --open_.back().depth;
    }
  }
  return i + 1;
}

std::string code_only(std::string_view text) {
  std::string out(text);
  LiteralReader reader;
  for (size_t i = 0; i < text.size();) i = reader.read(text, i, out.data());
  return out;
}

std::string_view written(std::string_view text, const Piece& piece) {
  if (piece.second > text.size()) return piece.first;
  std::string_view from = unicode::trim_start(text.substr(piece.second));
  return from.starts_with(piece.first) ? from.substr(0, piece.first.size()) : std::string_view(piece.first);
}

bool mentions(std::string_view text, std::string_view name) {
  // An empty name (from a stray comma in a parameter list) is no identifier and names nothing.
  if (name.empty()) return false;
  auto use = [&] { return cached_regex(std::string(BEFORE_NAME) + Regex::escape(name) + R"((?:[^\w$]|$))"); };
  // The name written inside a string ('/api/cart' for a parameter cart) is text, not a use.
  TextMemo* memo = TextMemo::holding(text);
  if (!memo) {
    if (text.find(name) == std::string_view::npos) return false;
    auto re = use();
    return re && re->is_match(code_only(text));
  }
  // Through the memo, a slice that thousands of calls read is not blanked again for each name,
  // and the name's places are found once for the whole text.
  Places places(text, name);
  const std::optional<size_t> first = places.next();
  if (!first) return false;
  auto re = use();
  if (!re) return false;
  auto kept = memo->code(static_cast<size_t>(text.data() - memo->text().data()), text.size());
  // A blank that ends the code matches as its end does, unless the name itself ends with one.
  if (!kept || (kept->blank_after && name.back() == ' ')) return re->is_match(code_only(text));
  // Each place of the name in the code is tried, the pattern starting at most one character
  // (four bytes) before it.
  const std::string_view code = kept->bytes;
  auto matches_at = [&](size_t p) {
    if (code.substr(p, name.size()) != name) return false;
    for (size_t s = p < 4 ? 0 : p - 4; s <= p; ++s) {
      if (re->match_at(code, s)) return true;
    }
    return false;
  };
  if (name.find(' ') == std::string_view::npos) {
    // Blanking only writes spaces: the name in the code stands where it stands in the text.
    for (std::optional<size_t> p = first; p; p = places.next()) {
      if (matches_at(*p)) return true;
    }
    return false;
  }
  for (size_t p = code.find(name); p != std::string_view::npos; p = code.find(name, p + 1)) {
    if (matches_at(p)) return true;
  }
  return false;
}

std::optional<std::string> object_value(std::string_view text, std::string_view argument) {
  auto m = pattern(Pattern::helper).find(argument);  // anchored by its '^'
  if (!m) return std::nullopt;
  const bool call = m->has(2);
  if (!call && m->end() != argument.size()) return std::nullopt;
  auto definition = local_definition(text, m->group(1));
  if (!definition) return std::nullopt;
  size_t eq = definition->find('=');
  if (eq == std::string::npos) return std::nullopt;
  std::string_view r = unicode::trim(std::string_view(*definition).substr(eq + 1));
  if (call) {
    size_t arrow = r.find("=>");
    if (arrow == std::string_view::npos) return std::nullopt;
    r = unicode::trim(r.substr(arrow + 2));
  }
  if (r.starts_with('(')) r = unicode::trim(r.substr(1));
  if (r.empty() || !r.starts_with('{')) return std::nullopt;
  // The object from its brace to the brace that closes it (all of the rest when none does).
  auto braced = [](std::string_view s) { return s.substr(0, std::min(endpoints::matching_brace(s.substr(1)) + 2, s.size())); };
  std::string_view object = braced(r);
  if (!call) return std::string(object);
  size_t ret = object.find("return");
  if (ret == std::string_view::npos) return std::string(object);
  std::string_view returned = unicode::trim_start(object.substr(ret + 6));
  if (!returned.starts_with('{')) return std::nullopt;
  return std::string(braced(returned));
}

}  // namespace tiravelon::front
