#define PCRE2_CODE_UNIT_WIDTH 8
#include "core/regex.hpp"

#include <pcre2.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <list>
#include <map>
#include <mutex>
#include <unordered_map>

namespace tiravelon {

namespace {
// Enough for every fixed pattern of the system; a hostile input that needs more counts as no match.
constexpr uint32_t MATCH_LIMIT = 1'000'000;
constexpr uint32_t DEPTH_LIMIT = 100'000;
}  // namespace

struct Regex::Impl {
  pcre2_code* code = nullptr;
  pcre2_match_context* context = nullptr;
  // JIT code cannot anchor at match time, and the interpreter would then check the whole subject
  // for valid UTF-8 at every call; anchored matches use a form compiled anchored, on first use.
  std::string pattern;
  RegexOptions options;
  std::once_flag anchored_once;
  pcre2_code* anchored = nullptr;
  ~Impl() {
    if (context) pcre2_match_context_free(context);
    if (code) pcre2_code_free(code);
    if (anchored) pcre2_code_free(anchored);
  }
};

std::string_view Match::group(size_t i) const {
  if (!has(i)) return {};
  return subject_.substr(groups_[i].first, groups_[i].second - groups_[i].first);
}

static pcre2_code* compile(std::string_view pattern, RegexOptions options, std::string* error,
                           uint32_t extra = 0) {
  uint32_t flags = PCRE2_UTF | PCRE2_UCP | PCRE2_DOLLAR_ENDONLY | PCRE2_MATCH_INVALID_UTF | extra;
  if (options.case_insensitive) flags |= PCRE2_CASELESS;
  if (options.multi_line) flags |= PCRE2_MULTILINE;
  if (options.dot_all) flags |= PCRE2_DOTALL;
  int code = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* re = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), flags,
                                 &code, &offset, nullptr);
  if (!re) {
    PCRE2_UCHAR buf[256];
    pcre2_get_error_message(code, buf, sizeof buf);
    *error = std::string(reinterpret_cast<char*>(buf)) + " at offset " + std::to_string(offset);
    return nullptr;
  }
  pcre2_jit_compile(re, PCRE2_JIT_COMPLETE);  // falls back to the interpreter when JIT is missing
  return re;
}


Regex::Regex(std::string_view pattern, RegexOptions options) {
  std::string error;
  pcre2_code* code = compile(pattern, options, &error);
  if (!code) {
    std::fprintf(stderr, "tiravelon: invalid built-in pattern /%.*s/: %s\n",
                 static_cast<int>(pattern.size()), pattern.data(), error.c_str());
    std::abort();
  }
  impl_ = std::make_unique<Impl>();
  impl_->code = code;
  impl_->pattern = std::string(pattern);
  impl_->options = options;
  impl_->context = pcre2_match_context_create(nullptr);
  pcre2_set_match_limit(impl_->context, MATCH_LIMIT);
  pcre2_set_depth_limit(impl_->context, DEPTH_LIMIT);
}

std::optional<Regex> Regex::try_new(std::string_view pattern, RegexOptions options) {
  std::string error;
  pcre2_code* code = compile(pattern, options, &error);
  if (!code) return std::nullopt;
  Regex r;
  r.impl_ = std::make_unique<Impl>();
  r.impl_->code = code;
  r.impl_->pattern = std::string(pattern);
  r.impl_->options = options;
  r.impl_->context = pcre2_match_context_create(nullptr);
  pcre2_set_match_limit(r.impl_->context, MATCH_LIMIT);
  pcre2_set_depth_limit(r.impl_->context, DEPTH_LIMIT);
  return r;
}

Regex::~Regex() = default;
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;

namespace {

// The match data of the calling thread, with room for at least `pairs` offset pairs. Kept from
// one match to the next: the extractors run many small anchored matches, and making the data
// (and the backtracking memory the library keeps in it) for each one cost more than the match.
pcre2_match_data* thread_match_data(uint32_t pairs) {
  struct Kept {
    pcre2_match_data* data = nullptr;
    uint32_t pairs = 0;
    ~Kept() { pcre2_match_data_free(data); }
  };
  thread_local Kept kept;
  if (kept.pairs < pairs) {
    pcre2_match_data_free(kept.data);
    kept.data = pcre2_match_data_create(std::max<uint32_t>(pairs, 16), nullptr);
    kept.pairs = kept.data ? std::max<uint32_t>(pairs, 16) : 0;
  }
  return kept.data;
}

}  // namespace

std::optional<Match> Regex::run(std::string_view subject, size_t from, unsigned flags) const {
  if (from > subject.size()) return std::nullopt;
  pcre2_code* code = impl_->code;
  if (flags == PCRE2_ANCHORED) {
    std::call_once(impl_->anchored_once, [this] {
      std::string error;
      impl_->anchored = compile(impl_->pattern, impl_->options, &error, PCRE2_ANCHORED);
    });
    if (impl_->anchored) {
      code = impl_->anchored;
      flags = 0;
    }
  }
  pcre2_match_data* data = thread_match_data(static_cast<uint32_t>(group_count() + 1));
  if (!data) return std::nullopt;
  int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), from, flags, data,
                       impl_->context);
  std::optional<Match> out;
  if (rc > 0) {
    PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data);
    uint32_t pairs = pcre2_get_ovector_count(data);
    Match m;
    m.subject_ = subject;
    size_t groups = group_count() + 1;
    m.groups_.resize(groups, {Match::NPOS, Match::NPOS});
    for (uint32_t i = 0; i < pairs && i < groups && static_cast<int>(i) < rc; ++i) {
      if (ov[2 * i] != PCRE2_UNSET) m.groups_[i] = {ov[2 * i], ov[2 * i + 1]};
    }
    out = std::move(m);
  }
  // Any negative code (no match, match or depth limit hit, bad offset) counts as no match.
  return out;
}

std::optional<Match> Regex::find(std::string_view subject, size_t from) const {
  return run(subject, from, 0);
}

std::optional<Match> Regex::match_at(std::string_view subject, size_t from) const {
  return run(subject, from, PCRE2_ANCHORED);
}

std::optional<Match> Regex::full_match(std::string_view subject) const {
  return run(subject, 0, PCRE2_ANCHORED | PCRE2_ENDANCHORED);
}

std::vector<Match> Regex::find_all(std::string_view subject) const {
  std::vector<Match> out;
  size_t pos = 0;
  while (pos <= subject.size()) {
    auto m = find(subject, pos);
    if (!m) break;
    size_t next = m->end();
    if (m->end() == m->start()) {
      // Step over one whole UTF-8 character so an empty match cannot loop.
      next = m->end() + 1;
      while (next < subject.size() && (static_cast<unsigned char>(subject[next]) & 0xC0) == 0x80) ++next;
    }
    out.push_back(std::move(*m));
    pos = next;
  }
  return out;
}

size_t Regex::group_count() const {
  uint32_t n = 0;
  pcre2_pattern_info(impl_->code, PCRE2_INFO_CAPTURECOUNT, &n);
  return n;
}

std::optional<size_t> Regex::group_index(std::string_view name) const {
  std::string n(name);
  int i = pcre2_substring_number_from_name(impl_->code, reinterpret_cast<PCRE2_SPTR>(n.c_str()));
  if (i < 0) return std::nullopt;
  return static_cast<size_t>(i);
}

std::string Regex::escape(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (char c : text) {
    if (std::string_view("\\^$.|?*+()[]{}-/#& ~").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

std::vector<Regex> Regex::compile_all(std::span<const std::string_view> patterns) {
  std::vector<Regex> out;
  out.reserve(patterns.size());
  for (std::string_view p : patterns) out.emplace_back(p);
  return out;
}

namespace {

// Pattern text to compiled pattern (null when it does not compile), least recently used last.
// The map's keys view the texts held by the list nodes, which never move.
struct PatternCache {
  using Entry = std::pair<std::string, std::shared_ptr<const Regex>>;
  std::list<Entry> order;
  std::unordered_map<std::string_view, std::list<Entry>::iterator> index;
};

PatternCache& thread_cache() {
  thread_local PatternCache cache;
  return cache;
}

}  // namespace

std::shared_ptr<const Regex> Regex::cached(std::string_view pattern) {
  PatternCache& cache = thread_cache();
  if (auto it = cache.index.find(pattern); it != cache.index.end()) {
    cache.order.splice(cache.order.begin(), cache.order, it->second);
    return it->second->second;
  }
  // A failed compilation is remembered too, so a bad text is tried once while it stays cached.
  std::shared_ptr<const Regex> compiled;
  if (auto re = try_new(pattern)) compiled = std::make_shared<const Regex>(std::move(*re));
  if (cache.order.size() >= CACHE_CAPACITY) {
    // Callers hold their own reference, so dropping the oldest entry never frees a pattern in use.
    cache.index.erase(cache.order.back().first);
    cache.order.pop_back();
  }
  cache.order.emplace_front(std::string(pattern), compiled);
  cache.index.emplace(cache.order.front().first, cache.order.begin());
  return compiled;
}

size_t Regex::cached_count() { return thread_cache().order.size(); }

}  // namespace tiravelon
