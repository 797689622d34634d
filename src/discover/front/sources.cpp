// Which files are front-end sources, the script text of single-file components, and the small
// text helpers the rest of the area shares.
#include <algorithm>
#include <array>

#include "core/regex.hpp"
#include "core/text.hpp"
#include "core/unicode.hpp"
#include "discover/clients/strings.hpp"
#include "discover/endpoints/endpoints.hpp"
#include "discover/front/calls.hpp"
#include "discover/front/front.hpp"
#include "discover/front/patterns.hpp"

namespace tiravelon::front {

bool is_front_source(std::string_view path) {
  static constexpr std::array<std::string_view, 10> EXTENSIONS = {"js",  "ts",  "jsx", "tsx", "mjs",
                                                                  "cjs", "mts", "cts", "vue", "svelte"};
  std::string lower = ascii_lower(path);
  size_t dot = lower.rfind('.');
  if (dot == std::string::npos) return false;
  std::string_view extension = std::string_view(lower).substr(dot + 1);
  return std::find(EXTENSIONS.begin(), EXTENSIONS.end(), extension) != EXTENSIONS.end();
}

std::string script_view(std::string_view path, std::string_view text) {
  size_t dot = path.rfind('.');
  std::string_view extension = dot == std::string_view::npos ? std::string_view() : path.substr(dot + 1);
  if (dot == std::string_view::npos || (extension != "vue" && extension != "svelte")) return std::string(text);
  std::string out(text.size(), ' ');
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') out[i] = '\n';
  }
  // A block runs from its opening tag to the first closing tag after it, in any letter case. The
  // closing tag is searched on its own, so a long block costs one linear search, and when an
  // opening tag has no closing tag no later one has either.
  size_t pos = 0;
  while (auto open = pattern(Pattern::script_open).find(text, pos)) {
    auto close = pattern(Pattern::script_close).find(text, open->end());
    if (!close) break;
    std::copy(text.begin() + open->end(), text.begin() + close->start(), out.begin() + open->end());
    pos = close->end();
  }
  if (!unicode::is_valid_utf8(out)) return std::string();
  return out;
}

std::shared_ptr<const Regex> cached_regex(std::string_view pattern) { return Regex::cached(pattern); }

Braces::Braces(std::string_view text) : text_(text) {
  std::vector<size_t> open;  // indexes into pairs_ of the braces not closed yet
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '{') {
      open.push_back(pairs_.size());
      pairs_.emplace_back(i, text.size());
    } else if (text[i] == '}' && !open.empty()) {
      pairs_[open.back()].second = i;
      open.pop_back();
    }
  }
}

size_t Braces::close(size_t open) const {
  auto it = std::lower_bound(pairs_.begin(), pairs_.end(), std::pair(open, size_t{0}));
  if (it != pairs_.end() && it->first == open) return it->second;
  if (open >= text_.size()) return text_.size();
  return open + 1 + endpoints::matching_brace(text_.substr(open + 1));
}

Innermost::Innermost(std::vector<std::pair<size_t, size_t>> spans) : spans_(std::move(spans)) {
  for (size_t i = 0; i < spans_.size(); ++i) by_start_.push_back(i);
  std::stable_sort(by_start_.begin(), by_start_.end(),
                   [&](size_t a, size_t b) { return spans_[a].first < spans_[b].first; });
}

void Innermost::restart() {
  entered_ = 0;
  open_.clear();
  ends_.clear();
}

std::optional<size_t> Innermost::at(size_t offset) {
  // A sweep: spans enter as the offset passes their start and leave as it passes their end;
  // of those inside, the smallest, earliest in the list on a tie, is the innermost.
  if (offset < last_) restart();
  last_ = offset;
  for (; entered_ < by_start_.size() && spans_[by_start_[entered_]].first <= offset; ++entered_) {
    size_t i = by_start_[entered_];
    open_.emplace(spans_[i].second - spans_[i].first, i);
    ends_.emplace(spans_[i].second, i);
  }
  while (!ends_.empty() && ends_.begin()->first <= offset) {
    size_t i = ends_.begin()->second;
    open_.erase({spans_[i].second - spans_[i].first, i});
    ends_.erase(ends_.begin());
  }
  if (open_.empty()) return std::nullopt;
  return open_.begin()->second;
}

namespace {

thread_local TextMemo* innermost_memo = nullptr;

bool is_open(char c) { return c == '(' || c == '[' || c == '{'; }
bool is_close(char c) { return c == ')' || c == ']' || c == '}'; }

}  // namespace

TextMemo::TextMemo(std::string_view text) : text_(text), outer_(innermost_memo) { innermost_memo = this; }

TextMemo::~TextMemo() { innermost_memo = outer_; }

TextMemo* TextMemo::of(std::string_view text) {
  for (TextMemo* m = innermost_memo; m; m = m->outer_) {
    if (m->text_.data() == text.data() && m->text_.size() == text.size()) return m;
  }
  return nullptr;
}

TextMemo* TextMemo::holding(std::string_view text) {
  // The outermost one: its places cover the most, and are found once for all the slices.
  TextMemo* found = nullptr;
  for (TextMemo* m = innermost_memo; m; m = m->outer_) {
    const char* begin = m->text_.data();
    if (text.data() >= begin && text.data() + text.size() <= begin + m->text_.size()) found = m;
  }
  return found;
}

const std::vector<Match>* TextMemo::all(const std::string& pattern) {
  auto it = matches_.find(pattern);
  if (it == matches_.end()) {
    auto re = cached_regex(pattern);
    it = matches_.emplace(pattern, re ? std::optional(re->find_all(text_)) : std::nullopt).first;
  }
  return it->second ? &*it->second : nullptr;
}

std::optional<Match> TextMemo::last_before(const std::string& pattern, size_t pos) {
  const std::vector<Match>* all = this->all(pattern);
  if (!all) return std::nullopt;
  pos = std::min(pos, text_.size());
  // The matches that end by `pos` are those a search of the prefix finds, unless a match runs
  // across `pos`: the prefix then ends it early or lets another one start, so search it.
  auto end = std::partition_point(all->begin(), all->end(), [&](const Match& m) { return m.end() <= pos; });
  if (end != all->end() && end->start() < pos) {
    auto found = cached_regex(pattern)->find_all(text_.substr(0, pos));
    if (found.empty()) return std::nullopt;
    return std::move(found.back());
  }
  if (end == all->begin()) return std::nullopt;
  return *(end - 1);
}

std::optional<Match> TextMemo::first(const std::string& pattern) {
  const std::vector<Match>* all = this->all(pattern);
  if (!all || all->empty()) return std::nullopt;
  return all->front();
}

std::optional<std::string> TextMemo::definition(std::string_view name,
                                                std::optional<std::string> (*define)(std::string_view,
                                                                                     std::string_view)) {
  auto it = definitions_.find(name);
  if (it == definitions_.end()) it = definitions_.emplace(std::string(name), define(text_, name)).first;
  return it->second;
}

const std::vector<size_t>& TextMemo::occurrences(std::string_view word) {
  auto it = words_.find(word);
  if (it == words_.end()) {
    std::vector<size_t> at;
    if (!word.empty()) {
      for (size_t p = text_.find(word); p != std::string_view::npos; p = text_.find(word, p + 1)) at.push_back(p);
    }
    it = words_.emplace(std::string(word), std::move(at)).first;
  }
  return it->second;
}

const std::vector<size_t>* TextMemo::known_occurrences(std::string_view word) const {
  auto it = words_.find(word);
  return it == words_.end() ? nullptr : &it->second;
}

std::optional<size_t> TextMemo::closing(size_t after) {
  if (after == 0 || after > text_.size() || !is_open(text_[after - 1])) return std::nullopt;
  // A pass with the rule of `clients::call_len` (brackets of any kind count, quoted literals are
  // skipped whole) closes every list it opens outside a literal exactly where that list closes
  // from its own start: what follows depends on the quote the scan is in, never on its depth.
  for (const ListPass& pass : passes_) {
    if (pass.start >= after) continue;
    auto it = std::lower_bound(pass.lists.begin(), pass.lists.end(), std::pair(after, size_t{0}));
    if (it != pass.lists.end() && it->first == after) return it->second;
  }
  // Every pass so far is inside a literal at this bracket: a new pass starts at it. Each
  // character maps the quote a pass is in (none or one of three) one to one, so passes in
  // different quotes at one place stay apart ever after: with four, one is always outside.
  ListPass& pass = passes_.emplace_back(ListPass{after - 1, {}});
  std::vector<size_t> open;
  for (size_t i = after - 1; i < text_.size(); ++i) {
    char c = text_[i];
    if (is_quote(c)) {
      // The literal runs to the next same quote, or to the end of a text that never closes it.
      i = text_.find(c, i + 1);
      if (i == std::string_view::npos) break;
    } else if (is_open(c)) {
      open.push_back(pass.lists.size());
      pass.lists.emplace_back(i + 1, text_.size());
    } else if (is_close(c) && !open.empty()) {
      pass.lists[open.back()].second = i;
      open.pop_back();
    }
  }
  return pass.lists.front().second;
}

size_t TextMemo::expression_end(size_t from, size_t limit) {
  if (from >= text_.size()) return text_.size();
  // A scan of the first `limit` bytes ends where the scan of the whole rest does, or at their
  // end when that lies beyond them.
  limit = std::min(limit, text_.size() - from);
  // A scan from a byte outside a literal at depth d of a pass that started earlier ends at the
  // pass's first separator or closing bracket at depth d from there on: until then the two see
  // the same quotes, and their depths differ by d.
  auto answer = [&](const EndPass& pass) -> std::optional<size_t> {
    if (pass.start > from) return std::nullopt;
    int32_t d = pass.depth[from - pass.start];
    if (d == EndPass::IN_LITERAL) return std::nullopt;
    auto it = pass.ends.find(d);
    if (it == pass.ends.end()) return text_.size();
    auto end = std::lower_bound(it->second.begin(), it->second.end(), from);
    return end == it->second.end() ? text_.size() : *end;
  };
  for (const EndPass& pass : end_passes_) {
    if (auto end = answer(pass)) return std::min(*end, from + limit);
  }
  // An escape can bring two passes into one quote, so passes are not bounded by the quotes as
  // those of `closing` are; past a few, the expression is read from its start, within the limit
  // so that a caller with a window does not pay for the rest of the text.
  constexpr size_t MAX_END_PASSES = 4;
  if (end_passes_.size() >= MAX_END_PASSES) return from + clients::top_level_end(text_.substr(from, limit));
  EndPass& pass = end_passes_.emplace_back(EndPass{from, {}, {}});
  pass.depth.assign(text_.size() - from, EndPass::IN_LITERAL);
  int32_t depth = 0;
  char quote = 0;
  for (size_t i = from; i < text_.size(); ++i) {
    char c = text_[i];
    if (quote) {
      if (c == '\\' && quote != '`') {
        ++i;  // the escaped byte stays inside the literal
      } else if (c == quote) {
        quote = 0;
      }
      continue;
    }
    pass.depth[i - from] = depth;
    if (is_quote(c)) {
      quote = c;
    } else if (is_open(c)) {
      ++depth;
    } else if (is_close(c)) {
      pass.ends[depth].push_back(i);
      --depth;
    } else if (c == ',' || c == ';') {
      pass.ends[depth].push_back(i);
    }
  }
  return std::min(*answer(pass), from + limit);
}

std::optional<TextMemo::Code> TextMemo::code(size_t from, size_t size) {
  if (from > text_.size() || size > text_.size() - from) return std::nullopt;
  if (size == 0) return Code{};
  const size_t last = from + size - 1;
  // A reading that stands outside every literal at `from` reads on from there as a reading
  // started afresh at `from` does, so it blanks the slice alike, but for a last byte that is the
  // '$' of a "${": the slice alone, with no '{' after it, blanks that one.
  auto answer = [&](const CodePass& pass) -> std::optional<Code> {
    if (pass.start > from || !pass.outside[from - pass.start]) return std::nullopt;
    std::string_view code = std::string_view(pass.code).substr(from - pass.start, size);
    if (std::binary_search(pass.placeholders.begin(), pass.placeholders.end(), last)) {
      return Code{code.substr(0, size - 1), true};
    }
    return Code{code, false};
  };
  for (const CodePass& pass : code_passes_) {
    if (auto code = answer(pass)) return code;
  }
  // A reading stays inside a template never closed to the end of the text; slices after it
  // start readings of their own, a few of them, and past those each slice is read alone.
  constexpr size_t MAX_CODE_PASSES = 4;
  if (code_passes_.size() >= MAX_CODE_PASSES) {
    if (alone_at_ != std::pair(from, size)) {
      alone_at_ = {from, size};
      alone_ = code_only(text_.substr(from, size));
    }
    return Code{alone_, false};
  }
  CodePass& pass = code_passes_.emplace_back(CodePass{from, std::string(text_.substr(from)), {}, {}});
  std::string_view rest = text_.substr(from);
  pass.outside.assign(rest.size(), false);
  LiteralReader reader;
  for (size_t i = 0; i < rest.size();) {
    pass.outside[i] = reader.outside();
    bool opens = false;
    size_t next = reader.read(rest, i, pass.code.data(), &opens);
    if (opens) pass.placeholders.push_back(from + i);
    i = next;
  }
  return answer(pass);
}

std::optional<Match> last_match_before(const std::string& pattern, std::string_view text, size_t pos) {
  if (TextMemo* memo = TextMemo::of(text)) return memo->last_before(pattern, pos);
  auto re = cached_regex(pattern);
  if (!re) return std::nullopt;
  auto found = re->find_all(text.substr(0, std::min(pos, text.size())));
  if (found.empty()) return std::nullopt;
  return std::move(found.back());
}

std::optional<Match> first_match(const std::string& pattern, std::string_view text) {
  if (TextMemo* memo = TextMemo::of(text)) return memo->first(pattern);
  auto re = cached_regex(pattern);
  if (!re) return std::nullopt;
  return re->find(text);
}

size_t call_end(std::string_view text, size_t open) {
  open = std::min(open, text.size());
  if (TextMemo* memo = TextMemo::holding(text)) {
    size_t base = static_cast<size_t>(text.data() - memo->text().data());
    if (open > 0 && is_open(text[open - 1])) {
      if (auto close = memo->closing(base + open)) return std::min(*close - base, text.size());
    }
  }
  return open + clients::call_len(text.substr(open));
}

size_t expression_end(std::string_view text, size_t from, size_t limit) {
  from = std::min(from, text.size());
  // The end of a slice (or of a window) cuts a scan short exactly as a limit does.
  limit = std::min(limit, text.size() - from);
  if (TextMemo* memo = TextMemo::holding(text)) {
    size_t base = static_cast<size_t>(text.data() - memo->text().data());
    return memo->expression_end(base + from, limit) - base;
  }
  return from + clients::top_level_end(text.substr(from, limit));
}

bool occurs_in(std::string_view text, std::string_view word) {
  if (word.empty() || word.size() > text.size()) return false;
  TextMemo* memo = TextMemo::holding(text);
  if (const std::vector<size_t>* all = memo ? memo->known_occurrences(word) : nullptr) {
    size_t base = static_cast<size_t>(text.data() - memo->text().data());
    auto it = std::lower_bound(all->begin(), all->end(), base);
    return it != all->end() && *it + word.size() <= base + text.size();
  }
  return text.find(word) != std::string_view::npos;
}

std::vector<size_t> occurrences_in(std::string_view text, std::string_view word) {
  std::vector<size_t> out;
  if (word.empty() || word.size() > text.size()) return out;
  if (TextMemo* memo = TextMemo::holding(text)) {
    size_t base = static_cast<size_t>(text.data() - memo->text().data());
    const std::vector<size_t>& all = memo->occurrences(word);
    for (auto it = std::lower_bound(all.begin(), all.end(), base);
         it != all.end() && *it + word.size() <= base + text.size(); ++it) {
      out.push_back(*it - base);
    }
    return out;
  }
  for (size_t p = text.find(word); p != std::string_view::npos; p = text.find(word, p + 1)) out.push_back(p);
  return out;
}

size_t line_at(std::string_view text, size_t offset) {
  offset = std::min(offset, text.size());
  return 1 + static_cast<size_t>(std::count(text.begin(), text.begin() + offset, '\n'));
}

bool identifier_chars(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size()) {
    if (text[pos] == '_' || text[pos] == '$') {
      ++pos;
      continue;
    }
    if (!unicode::is_alphanumeric(unicode::decode(text, pos))) return false;
  }
  return true;
}

}  // namespace tiravelon::front
