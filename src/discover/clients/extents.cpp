// The extents of arguments: each read by a scan of its slice, or from tables of a whole text
// while a scope over that text lives.
#include "discover/clients/extents.hpp"

#include <algorithm>
#include <functional>

#include "discover/clients/strings.hpp"

namespace tiravelon::clients {

namespace {

size_t scan_top_level_end(std::string_view text) {
  size_t depth = 0;
  char quote = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quote) {
      if (c == '\\' && quote != '`') {
        if (++i >= text.size()) return text.size();
      } else if (c == quote) {
        quote = 0;
      }
    } else if (is_quote(c)) {
      quote = c;
    } else if (is_open(c)) {
      ++depth;
    } else if (is_close(c)) {
      if (depth == 0) return i;
      --depth;
    } else if ((c == ',' || c == ';') && depth == 0) {
      return i;
    }
  }
  return text.size();
}

size_t scan_call_len(std::string_view text) {
  size_t depth = 1;
  char quote = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (is_quote(c)) {
      quote = c;
    } else if (is_open(c)) {
      ++depth;
    } else if (is_close(c) && --depth == 0) {
      return i;
    }
  }
  return text.size();
}

// The tables hold, for every place p of a text and for its end, where a scan of the rest of the
// text from p stops (the text's length when it never does). They are filled from the end of the
// text backwards: a scan that meets an opening bracket goes on, at the same depth, after the
// bracket that closes it, and one that meets a quote goes on after the quote that closes the
// literal, and both places lie further on, so their entries are known already.

// `top_level_end` from every place. Beside the table, `closed[p]` is where a scan from p meets a
// closing bracket at its own depth, separators passed over: where a bracket opened just before p
// closes.
std::vector<uint32_t> top_level_table(std::string_view text) {
  const size_t n = text.size();
  std::vector<uint32_t> end(n + 1, n), closed(n + 1, n);
  // Where a literal that a scan is inside of at p + 1 (and at p + 2) ends: just past its closing
  // quote, or the text's length. A backslash keeps the byte after it inside a literal, but for
  // a back-quoted one.
  size_t single1 = n, single2 = n, double1 = n, double2 = n, back1 = n;
  for (size_t p = n; p-- > 0;) {
    char c = text[p];
    if (is_quote(c)) {
      size_t after = c == '\'' ? single1 : c == '"' ? double1 : back1;
      end[p] = end[after];
      closed[p] = closed[after];
    } else if (is_open(c)) {
      size_t close = closed[p + 1];
      end[p] = close < n ? end[close + 1] : n;
      closed[p] = close < n ? closed[close + 1] : n;
    } else if (is_close(c)) {
      end[p] = closed[p] = p;
    } else {
      end[p] = c == ',' || c == ';' ? p : end[p + 1];
      closed[p] = closed[p + 1];
    }
    auto inside = [&](char quote, size_t from1, size_t from2) -> size_t {
      if (c == quote) return p + 1;
      if (c == '\\') return p + 1 < n ? from2 : n;
      return from1;
    };
    size_t single0 = inside('\'', single1, single2), double0 = inside('"', double1, double2);
    single2 = single1;
    single1 = single0;
    double2 = double1;
    double1 = double0;
    if (c == '`') back1 = p + 1;
  }
  return end;
}

// `call_len` from every place: where a scan from p meets a closing bracket at its own depth.
// Literals hold no escapes.
std::vector<uint32_t> call_table(std::string_view text) {
  const size_t n = text.size();
  std::vector<uint32_t> end(n + 1, n);
  size_t next_single = n, next_double = n, next_back = n;  // the first of each quote after p
  for (size_t p = n; p-- > 0;) {
    char c = text[p];
    if (is_quote(c)) {
      size_t quote = c == '\'' ? next_single : c == '"' ? next_double : next_back;
      end[p] = quote < n ? end[quote + 1] : n;
      (c == '\'' ? next_single : c == '"' ? next_double : next_back) = p;
    } else if (is_open(c)) {
      size_t close = end[p + 1];
      end[p] = close < n ? end[close + 1] : n;
    } else {
      end[p] = is_close(c) ? p : end[p + 1];
    }
  }
  return end;
}

thread_local ExtentScope* current_scope = nullptr;

// One answer through a scope: scanned while the scans so far have walked no more than the text's
// length (most texts never get further), from the table past that. A slice's scan reads no
// further than the slice: it stops where the scan of the rest of the text does when that lies
// within the slice, at the slice's end otherwise.
size_t through(std::string_view text, std::string_view slice, size_t& walked, std::vector<uint32_t>& table,
               size_t (*scan)(std::string_view), std::vector<uint32_t> (*make)(std::string_view)) {
  if (table.empty()) {
    if (walked <= text.size() || text.size() >= UINT32_MAX) {
      size_t end = scan(slice);
      walked += end + 1;
      return end;
    }
    table = make(text);
  }
  size_t from = static_cast<size_t>(slice.data() - text.data());
  return std::min<size_t>(table[from], from + slice.size()) - from;
}

}  // namespace

ExtentScope::ExtentScope(std::string_view text) : text_(text), outer_(current_scope) { current_scope = this; }

ExtentScope::~ExtentScope() { current_scope = outer_; }

ExtentScope* ExtentScope::holding(std::string_view slice) {
  std::less<const char*> before;
  for (ExtentScope* s = current_scope; s; s = s->outer_) {
    const char* start = s->text_.data();
    if (!before(slice.data(), start) && !before(start + s->text_.size(), slice.data() + slice.size())) return s;
  }
  return nullptr;
}

size_t ExtentScope::top_level_end(std::string_view slice) {
  return through(text_, slice, walked_top_, top_ends_, scan_top_level_end, top_level_table);
}

size_t ExtentScope::call_len(std::string_view slice) {
  return through(text_, slice, walked_call_, call_ends_, scan_call_len, call_table);
}

size_t top_level_end(std::string_view text) {
  if (text.empty()) return 0;
  if (ExtentScope* scope = ExtentScope::holding(text)) return scope->top_level_end(text);
  return scan_top_level_end(text);
}

size_t call_len(std::string_view text) {
  if (text.empty()) return 0;
  if (ExtentScope* scope = ExtentScope::holding(text)) return scope->call_len(text);
  return scan_call_len(text);
}

}  // namespace tiravelon::clients
