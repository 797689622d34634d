/*
 * Holds the process-wide language and turns French texts into English ones. A lookup goes through
 * `tr`, which returns its input in French and otherwise searches a table parsed once from the
 * embedded JSON, so a French run that looks nothing up in English never pays for the parsing. The
 * French text itself is the key, and a text without an entry comes back unchanged. Templates are
 * translated before their holes are filled; a message already filled is first matched back to its
 * template.
 */
#include "core/i18n.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "core/error.hpp"
#include "core/unicode.hpp"

namespace tiravelon::embedded {
extern const std::string_view EN_JSON;
}

namespace tiravelon {
namespace {

// Lets the table be searched with a string_view, so a lookup hashes the text once and copies nothing.
struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

using Table = std::unordered_map<std::string, std::string, TextHash, std::equal_to<>>;

// Relaxed access is enough for this value because it guards no other data: the table is published
// by `call_once`, not by the language switch.
std::atomic<Lang> LANG{Lang::fr};
static_assert(std::atomic<Lang>::is_always_lock_free);

std::once_flag EN_ONCE;
std::atomic<bool> EN_BUILT{false};

Result<Table> parse_table(std::string_view text) {
  nlohmann::json doc;
  try {
    doc = nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    return fail("locales/en.json: {}", e.what());
  }
  if (!doc.is_object()) {
    return fail("locales/en.json: the table is not a JSON object");
  }
  Table table;
  table.reserve(doc.size());
  for (auto& [key, value] : doc.items()) {
    if (!value.is_string()) {
      return fail("locales/en.json: the value of \"{}\" is not a text", key);
    }
    table.emplace(key, value.get<std::string>());
  }
  return table;
}

// Built on the first English lookup and never changed afterwards. It is never destroyed, so the
// texts `tr` hands out stay valid until the process ends, even for threads or exit handlers that
// still run after static destruction has begun.
const Table& en_table() {
  static Table& table = *new Table;
  // Threads that arrive during the first build wait here until the table is filled; after that it
  // is only read, so lookups need no lock.
  std::call_once(EN_ONCE, [] {
    auto parsed = parse_table(embedded::EN_JSON);
    if (!parsed) {
      // The table ships inside the executable: a broken one is a build fault, not bad input.
      std::fprintf(stderr, "%s\n", parsed.error().message().c_str());
      std::abort();
    }
    table = std::move(*parsed);
    // Stored after the table is in place and paired with the acquire load in `table_built`.
    EN_BUILT.store(true, std::memory_order_release);
  });
  return table;
}

constexpr std::string_view HOLE = "{}";

}  // namespace

std::optional<Lang> lang_from_tag(std::string_view tag) {
  std::string folded(unicode::trim(tag));
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  std::string_view primary = folded;
  // Only the part before the first separator decides: "fr_FR.UTF-8" has been folded to
  // "fr_fr.utf-8" and is cut to "fr", while "C.UTF-8" is cut to "c" and decides nothing.
  if (size_t cut = primary.find_first_of("-_."); cut != std::string_view::npos) {
    primary = primary.substr(0, cut);
  }
  if (primary.empty() || primary == "c" || primary == "posix") return std::nullopt;
  if (primary == "fr") return Lang::fr;
  return Lang::en;
}

bool is_lang_tag(std::string_view tag) {
  const std::string_view t = unicode::trim(tag);
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  size_t i = 0;
  // Each round reads one subtag, and only the first refuses digits. "en_GB.UTF-8" passes as "en",
  // "GB", "UTF" and "8".
  for (bool primary = true;; primary = false) {
    size_t start = i;
    while (i < t.size() && (letter(t[i]) || (!primary && digit(t[i])))) ++i;
    // An empty subtag fails here, which covers an empty tag, doubled separators and a trailing
    // one: "fr-" starts a second round with nothing left to read.
    if (i == start || i - start > 8) return false;
    if (i == t.size()) return true;
    if (t[i] != '-' && t[i] != '_' && t[i] != '.') return false;
    ++i;
  }
}

std::optional<Lang> from_env() {
  for (const char* name : {"TIRAVELON_LANG", "LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value == nullptr || !unicode::is_valid_utf8(value)) continue;
    // A variable that decides nothing passes the choice on: with LC_ALL=C and LANG=fr_FR, the
    // result is French.
    if (auto l = lang_from_tag(value)) return l;
  }
  return std::nullopt;
}

void set_lang(Lang l) { LANG.store(l, std::memory_order_relaxed); }

Lang lang() { return LANG.load(std::memory_order_relaxed); }

namespace {
// The two languages differ at zero: English takes the plural for 0, French the singular.
bool plural_in(Lang l, uint64_t n) { return l == Lang::en ? n != 1 : n > 1; }
}  // namespace

bool plural(uint64_t n) { return plural_in(lang(), n); }

std::string labelled(uint64_t n, std::string_view one, std::string_view many) {
  return fmt::format("{} {}", n, tr(plural(n) ? many : one));
}

std::string labelled_fr(uint64_t n, std::string_view one, std::string_view many) {
  return fmt::format("{} {}", n, plural_in(Lang::fr, n) ? many : one);
}

std::string_view plural_form(uint64_t n, std::string_view forms) {
  // The whole "singular|plural" text is the table key, so it must be translated before it is
  // split. The result is a view into the table or into `forms`, which must therefore outlive it.
  const std::string_view text = tr(forms);
  const size_t bar = text.find('|');
  if (bar == std::string_view::npos) return text;
  return plural(n) ? text.substr(bar + 1) : text.substr(0, bar);
}

// The returned view points either into the table, which lasts as long as the process, or at the
// caller's own `text`, which the caller must keep alive.
std::string_view tr(std::string_view text) {
  if (lang() != Lang::en) return text;
  const Table& table = en_table();
  auto it = table.find(text);
  return it == table.end() ? text : std::string_view(it->second);
}

std::string tr_text(std::string_view text) { return std::string(tr(text)); }

// Holes are filled by position in the translated template, so a translation must keep its holes in
// the French order. Filled arguments are not searched again: a "{}" inside one stays as text.
std::string trf_list(std::string_view tmpl, std::span<const std::string> args) {
  std::string_view t = tr(tmpl);
  std::string out;
  out.reserve(t.size() + 16 * args.size());
  size_t next_arg = 0;
  size_t pos = 0;
  for (;;) {
    size_t hole = t.find(HOLE, pos);
    if (hole == std::string_view::npos) {
      out.append(t.substr(pos));
      return out;
    }
    out.append(t.substr(pos, hole - pos));
    // With the single argument "3", "{} / {}" becomes "3 / {}".
    if (next_arg < args.size()) {
      out.append(args[next_arg++]);
    } else {
      out.append(HOLE);
    }
    pos = hole + HOLE.size();
  }
}

namespace {

// The pieces `message` fills into the holes of `tmpl`, or nothing when it was not made from it.
std::optional<std::vector<std::string_view>> captures(std::string_view message,
                                                      std::string_view tmpl) {
  // A template with n holes splits into n + 1 literals, some possibly empty: "a {} b {}" gives "a
  // ", " b " and "".
  std::vector<std::string_view> literals;
  for (size_t pos = 0;;) {
    size_t hole = tmpl.find(HOLE, pos);
    if (hole == std::string_view::npos) {
      literals.push_back(tmpl.substr(pos));
      break;
    }
    literals.push_back(tmpl.substr(pos, hole - pos));
    pos = hole + HOLE.size();
  }
  std::vector<std::string_view> pieces;
  if (literals.size() == 1) {
    if (message == tmpl) return pieces;
    return std::nullopt;
  }
  std::string_view first = literals.front();
  std::string_view last = literals.back();
  // The length test keeps prefix and suffix from sharing characters: "aba" starts with "ab" and
  // ends with "ba", yet cannot come from "ab{}ba". It also keeps the subtraction below from
  // wrapping.
  if (message.size() < first.size() + last.size() || !message.starts_with(first) ||
      !message.ends_with(last)) {
    return std::nullopt;
  }
  std::string_view middle = message.substr(first.size(), message.size() - first.size() - last.size());
  for (size_t i = 1; i + 1 < literals.size(); ++i) {
    // The leftmost occurrence ends a piece, so "{} : {}" splits "a : b : c" into "a" and "b : c".
    size_t at = middle.find(literals[i]);
    if (at == std::string_view::npos) return std::nullopt;
    pieces.push_back(middle.substr(0, at));
    middle.remove_prefix(at + literals[i].size());
  }
  pieces.push_back(middle);
  return pieces;
}

}  // namespace

std::string tr_composed(std::string_view message, std::span<const std::string_view> templates) {
  if (lang() != Lang::en) return std::string(message);
  // The first template that fits wins, so a specific one must come before a broader one; a bare
  // "{}" fits any message.
  for (std::string_view tmpl : templates) {
    auto pieces = captures(message, tmpl);
    if (!pieces) continue;
    std::vector<std::string> translated;
    translated.reserve(pieces->size());
    // Pieces go through the table too, so a French term inside the message is translated when it
    // has its own entry.
    for (std::string_view piece : *pieces) translated.push_back(tr_text(piece));
    return trf_list(tmpl, translated);
  }
  return tr_text(message);
}

namespace i18n_detail {

// Runs the same parser as the real build but leaves the shared table alone, so a bad text is
// reported instead of aborting.
std::optional<std::string> table_error(std::string_view json) {
  auto parsed = parse_table(json);
  if (parsed) return std::nullopt;
  return parsed.error().message();
}

bool table_built() { return EN_BUILT.load(std::memory_order_acquire); }

}  // namespace i18n_detail

}  // namespace tiravelon
