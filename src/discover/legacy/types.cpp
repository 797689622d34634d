// The class and interface declarations of C# texts, and the controller kind of a class.
//
// A declaration is what "\b(class|interface)\s+(\w+)\s*(?:<[^>{]*>)?\s*(?::\s*([^{]+))?\{"
// matches, the base list captured for classes only. The keyword and name are found by pattern;
// the rest is followed by hand with remembered searches for '>' and '{', because the pattern
// run as a whole costs the distance to the next brace at every unfinished declaration.
#include <algorithm>
#include <map>
#include <optional>
#include <utility>

#include "core/text.hpp"
#include "core/unicode.hpp"
#include "discover/legacy/legacy.hpp"
#include "discover/legacy/patterns.hpp"

namespace tiravelon::legacy {

namespace {

// The first position at or after a query that holds one of `chars` (the text length when none
// does). A query inside the span searched last reuses its answer, so queries that move forward
// cost one pass over the text in all.
class NextOf {
 public:
  NextOf(std::string_view text, std::string_view chars) : text_(text), chars_(chars) {}
  size_t operator()(size_t from) {
    if (from < from_ || from > at_) {
      from_ = from;
      at_ = std::min(text_.find_first_of(chars_, from), text_.size());
    }
    return at_;
  }

 private:
  std::string_view text_, chars_;
  size_t from_ = 1, at_ = 0;  // an empty span: the first query searches
};

// The closing brace of every '{' of a text, found with one stack in a single pass; a brace that
// is never closed ends at the text length. Braces in strings and characters count too.
class Braces {
 public:
  explicit Braces(std::string_view text) {
    std::vector<size_t> open;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '{') {
        open.push_back(opens_.size());
        opens_.push_back(i);
        closes_.push_back(text.size());
      } else if (text[i] == '}' && !open.empty()) {
        closes_[open.back()] = i;
        open.pop_back();
      }
    }
  }
  /// The '}' that closes the '{' at `brace`.
  size_t close_of(size_t brace) const {
    return closes_[std::lower_bound(opens_.begin(), opens_.end(), brace) - opens_.begin()];
  }

 private:
  std::vector<size_t> opens_, closes_;
};

// Where the attribute block above each line begins: the lines right above it that are blank or
// start with '[' join it. Computed for all lines at once.
class Heads {
 public:
  explicit Heads(std::string_view text) {
    starts_.push_back(0);
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\n') starts_.push_back(i + 1);
    }
    top_.resize(starts_.size());
    for (size_t k = 0; k < starts_.size(); ++k) {
      top_[k] = k;
      if (k == 0) continue;
      std::string_view above = unicode::trim(text.substr(starts_[k - 1], starts_[k] - 1 - starts_[k - 1]));
      if (above.empty() || above.starts_with('[')) top_[k] = top_[k - 1];
    }
  }
  /// Start of the block that ends on the line holding `pos`.
  size_t block_start(size_t pos) const {
    size_t line = std::upper_bound(starts_.begin(), starts_.end(), pos) - starts_.begin() - 1;
    return starts_[top_[line]];
  }

 private:
  std::vector<size_t> starts_;
  std::vector<size_t> top_;
};

struct Tail {
  size_t end = 0;                     // just after the body's '{'
  size_t bases_start = 0, bases_end = 0;  // the base list; empty when there is none
};

class Declarations {
 public:
  explicit Declarations(std::string_view text) : text_(text), angle_(text, ">{"), brace_(text, "{") {}

  // What follows keyword, name and spaces at `p`: optional generic parameters, an optional base
  // list, then the body's '{'.
  std::optional<Tail> tail(size_t p) {
    if (p < text_.size() && text_[p] == '<') {
      size_t close = angle_(p + 1);
      // Without the parameters, the '<' would stand where ':' or '{' is needed.
      if (close < text_.size() && text_[close] == '>') return after_generics(close + 1);
      return std::nullopt;
    }
    return after_generics(p);
  }

 private:
  size_t spaces_end(size_t p) const { return pattern(Pat::SPACES).find(text_, p)->end(); }

  std::optional<Tail> after_generics(size_t p) {
    p = spaces_end(p);
    if (p >= text_.size()) return std::nullopt;
    if (text_[p] == '{') return Tail{p + 1, 0, 0};
    if (text_[p] != ':') return std::nullopt;
    const size_t brace = brace_(p + 1);
    if (brace >= text_.size()) return std::nullopt;
    const size_t bases = spaces_end(p + 1);
    if (bases < brace) return Tail{brace + 1, bases, brace};
    // Only white space between ':' and '{': the list takes the last space character.
    if (brace == p + 1) return std::nullopt;
    size_t last = brace - 1;
    while (last > p + 1 && (static_cast<unsigned char>(text_[last]) & 0xC0) == 0x80) --last;
    return Tail{brace + 1, last, brace};
  }

  std::string_view text_;
  NextOf angle_, brace_;
};

}  // namespace

std::vector<TypeDecl> types(std::span<const Source> sources) {
  std::vector<TypeDecl> out;
  for (const Source& s : sources) {
    const std::string_view text = s.text;
    Declarations decls(text);
    std::optional<Braces> braces;
    std::optional<Heads> heads;
    for (Pat start : {Pat::CLASS_START, Pat::INTERFACE_START}) {
      size_t pos = 0;
      while (auto m = pattern(start).find(text, pos)) {
        auto tail = decls.tail(m->end());
        if (!tail) {
          pos = m->start() + 1;
          continue;
        }
        if (!braces) braces.emplace(text);
        if (!heads) heads.emplace(text);
        TypeDecl d;
        d.name = m->group(1);
        if (start == Pat::CLASS_START && tail->bases_end > tail->bases_start) {
          for (std::string_view base : split(text.substr(tail->bases_start, tail->bases_end - tail->bases_start), ',')) {
            d.bases.push_back(short_(base));
          }
        }
        const size_t block = heads->block_start(m->start());
        d.head = text.substr(block, m->start() - block);
        d.file = s.file;
        d.start = tail->end;
        d.end = braces->close_of(tail->end - 1);
        out.push_back(std::move(d));
        pos = tail->end;
      }
    }
  }
  return out;
}

namespace {

using KindMemo = std::map<std::pair<std::string_view, unsigned>, std::optional<ControllerKind>>;

// Remembers every (name, depth) it settles: a class listing the same base many times, at every
// level, would otherwise cost that count to the eighth power.
std::optional<ControllerKind> kind_of(std::string_view name, const TypeIndex& index, unsigned depth, KindMemo& memo) {
  if (depth > 8) return std::nullopt;
  auto it = index.find(name);
  if (it == index.end()) return std::nullopt;
  auto known = memo.find({name, depth});
  if (known != memo.end()) return known->second;
  std::optional<ControllerKind> kind;
  for (std::string_view base : it->second->bases) {
    if (base == "AsyncController" || base == "Controller") {
      kind = ControllerKind::mvc;
    } else if (base == "ApiController") {
      kind = ControllerKind::web_api;
    } else {
      kind = kind_of(base, index, depth + 1, memo);
    }
    if (kind) break;
  }
  memo.emplace(std::pair{name, depth}, kind);
  return kind;
}

}  // namespace

std::optional<ControllerKind> controller_kind(std::string_view name, const TypeIndex& index, unsigned depth) {
  KindMemo memo;
  return kind_of(name, index, depth, memo);
}

}  // namespace tiravelon::legacy
