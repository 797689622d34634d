// The flow record, its builders, and the text helpers every detector shares: SQL statements,
// absolute web addresses and queue names.
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>

#include "core/credentials.hpp"
#include "core/text.hpp"
#include "core/unicode.hpp"
#include "discover/code/specs.hpp"
#include "discover/flows/flows.hpp"

namespace tiravelon::flows {

namespace {

bool ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Skips Unicode white space and '(' from `pos` on.
size_t skip_blank_and_parens(std::string_view text, size_t pos) {
  // The index returned is the first character that is neither white space nor '(', or text.size()
  // when nothing else is left: " ( (SELECT 1" gives 4. Decoding moves a copy of the position, so
  // the character that ends the skip is not consumed.
  while (pos < text.size()) {
    if (text[pos] == '(') {
      ++pos;
      continue;
    }
    size_t next = pos;
    char32_t c = unicode::decode(text, next);
    if (!unicode::is_white_space(c)) break;
    pos = next;
  }
  return pos;
}

// The word is lower-cased because op_of_word and the "as" and "with" tests compare exactly. When
// no letter stands at pos, the word is empty and end equals pos.
std::string ascii_word_at(std::string_view text, size_t pos, size_t* end = nullptr) {
  size_t at = pos;
  while (at < text.size() && ascii_letter(text[at])) ++at;
  if (end) *end = at;
  return ascii_lower(text.substr(pos, at - pos));
}

// Counting "with" as a read is the fallback for a list of subqueries whose real statement cannot
// be told; Flow::sql replaces it when it finds one.
std::optional<std::string_view> op_of_word(std::string_view word) {
  static constexpr std::string_view READS[] = {"select", "with", "show"};
  static constexpr std::string_view WRITES[] = {"insert", "update", "delete", "merge", "replace",
                                                "upsert", "create", "alter", "drop", "truncate"};
  for (std::string_view w : READS) {
    if (w == word) return "read";
  }
  for (std::string_view w : WRITES) {
    if (w == word) return "write";
  }
  return std::nullopt;
}

// The statement keyword that follows the common-table-expression list opened by "with" at
// `from`: the first word at parenthesis depth 0 that comes right after a closed parenthesised
// body and is no "as" or comma continuation. Quoted texts are skipped, so parentheses inside
// them do not count. Nothing when the list never ends.
std::optional<std::string> statement_after_ctes(std::string_view text, size_t from) {
  // Trace of "with a(id) as (select 1), b as (select 2) insert into t": the ')' of "(id)" sets
  // after_body but "as" clears it, the comma after the first body clears it again, and "insert"
  // right after the second body is returned.
  size_t depth = 0;
  bool after_body = false;
  size_t i = from;
  while (i < text.size()) {
    char c = text[i];
    // The quoted text is jumped as a whole. A doubled quote, as in 'it''s', reads as two adjacent
    // texts, which ends at the same place.
    if (c == '\'' || c == '"' || c == '`') {
      size_t close = text.find(c, i + 1);
      if (close == std::string_view::npos) return std::nullopt;
      i = close + 1;
      after_body = false;
      continue;
    }
    if (c == '(') {
      ++depth;
      ++i;
      continue;
    }
    if (c == ')') {
      // An unmatched ')' leaves depth at 0; depth is unsigned, so going below would wrap to a huge
      // value and no later word would be read.
      if (depth > 0) --depth;
      if (depth == 0) after_body = true;
      ++i;
      continue;
    }
    if (depth == 0 && ascii_letter(c)) {
      // Words are read at depth 0 alone, so a keyword inside a subquery's body is never taken for
      // the main statement.
      size_t end = 0;
      std::string word = ascii_word_at(text, i, &end);
      if (after_body && word != "as") return word;
      after_body = false;
      i = end;
      continue;
    }
    if (depth == 0 && c == ',') after_body = false;
    ++i;
  }
  return std::nullopt;
}

bool host_char(char c, bool colon) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || (colon && c == ':');
}

}  // namespace

Flow Flow::at(Node node, std::string_view kind, std::string_view op, std::string_view tech,
              std::string_view rule, Confidence confidence) {
  // Tree positions count from 0 and Flow's from 1. kind, op and rule are stored as views, so
  // callers must pass texts that outlive the flow, while tech is copied.
  Flow f;
  f.kind = kind;
  f.op = op;
  f.tech = std::string(tech);
  f.rule = rule;
  f.line = node.row() + 1;
  f.col = node.column() + 1;
  f.confidence = confidence;
  return f;
}

// Like the other && builders, it consumes the flow it is called on, so a chain started from
// Flow::at moves its strings along instead of copying them.
Flow Flow::with_target(std::optional<std::string> text) && {
  if (text && !unicode::trim(*text).empty()) {
    target = std::move(text);
  } else {
    target.reset();
  }
  return std::move(*this);
}

std::optional<std::string> joined_targets(const std::vector<std::string>& names) {
  if (names.empty()) return std::nullopt;
  std::string out;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ',';
    out += names[i];
  }
  return out;
}

std::string_view trailing_name(std::string_view text) {
  size_t start = text.size();
  while (start > 0) {
    // The unsigned cast makes the 0x80 test hold where char is signed. "sarama.ProducerMessage"
    // gives "ProducerMessage"; a text ending in ')' gives an empty name.
    auto c = static_cast<unsigned char>(text[start - 1]);
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c >= 0x80)) break;
    --start;
  }
  return text.substr(start);
}

Flow Flow::with_safe_target(std::optional<std::string> text) && {
  // Credentials go first, so the blank test in with_target sees the text that would really be
  // stored.
  if (text) text = without_credentials(*text);
  return std::move(*this).with_target(std::move(text));
}

Flow Flow::with_entities(std::vector<std::string> list) && {
  std::erase_if(list, [](const std::string& e) { return e.empty(); });
  entities = std::move(list);
  return std::move(*this);
}

Flow Flow::sql(std::optional<std::string_view> text) && {
  if (!text) return std::move(*this);
  size_t start = skip_blank_and_parens(*text, 0);
  size_t end = 0;
  std::string word = ascii_word_at(*text, start, &end);
  if (word == "with") {
    // A statement that opens with a list of named subqueries reads or writes as its own
    // statement does: "WITH x AS (...) INSERT ..." writes.
    std::optional<std::string> statement = statement_after_ctes(*text, end);
    // Only a known keyword replaces "with"; otherwise the word stays and the operation becomes
    // "read".
    if (statement && op_of_word(*statement) && *statement != "with") word = *statement;
  }
  // An unknown first word, such as "exec", leaves the operation the flow was built with.
  if (auto found = op_of_word(word)) op = *found;
  std::vector<std::string> tables = sql_tables(*text);
  // sql_tables lists names in order of appearance, repeats included; unique drops only neighbours,
  // so the sort has to come first.
  std::sort(tables.begin(), tables.end());
  tables.erase(std::unique(tables.begin(), tables.end()), tables.end());
  entities = std::move(tables);
  return std::move(*this);
}

const Regex& SQL_TEXT() {
  // The pattern is anchored at the start, with at most one opening parenthesis before the keyword.
  // The s flag lets '.' cross line ends, so a SELECT and its FROM may stand on different lines.
  static const Regex R = [] {
    auto r = Regex::try_new(
        R"((?is)^\s*(\(\s*)?(select\s.+\sfrom\s|with\s+\w+(\s*\([^)]*\))?\s+as\s*\(|insert\s+into\s|update\s+\S+\s+set\s|delete\s+from\s|merge\s+into\s|replace\s+into\s|create\s+(table|index|view|unique)\s|alter\s+table\s|drop\s+(table|index|view)\s|truncate\s|exec(ute)?\s+\w|call\s+\w|select\s+\w))");
    if (!r) code::fatal("motif SQL valide");
    return std::move(*r);
  }();
  return R;
}

const Regex& SQL_TABLE() {
  // Each part of a dotted name may carry its own quotes: in "FROM [dbo].[Orders]" group 1 is
  // "[dbo].[Orders]", which sql_tables turns into "dbo.Orders".
  static const Regex R = [] {
    auto r = Regex::try_new(
        R"((?i)\b(?:from|join|into|update|table)\s+((?:[`"\[]?[A-Za-z_][\w$]*[`"\]]?\.)*[`"\[]?[A-Za-z_][\w$]*[`"\]]?))");
    if (!r) code::fatal("motif de table valide");
    return std::move(*r);
  }();
  return R;
}

std::vector<std::string> sql_tables(std::string_view text) {
  // These words can follow a table keyword without naming a table: "DROP TABLE IF EXISTS" captures
  // "IF", "THEN UPDATE SET" captures "SET". The test ignores case, but a name that stays keeps its
  // own.
  static constexpr std::string_view NOT_TABLES[] = {"if",     "set",    "dual",   "where",
                                                    "select", "values", "unnest", "lateral"};
  std::vector<std::string> out;
  for (const Match& m : SQL_TABLE().find_all(text)) {
    std::string name;
    for (char c : m.group(1)) {
      if (c != '`' && c != '"' && c != '[' && c != ']') name.push_back(c);
    }
    std::string lower = ascii_lower(name);
    if (std::find(std::begin(NOT_TABLES), std::end(NOT_TABLES), lower) != std::end(NOT_TABLES)) continue;
    out.push_back(std::move(name));
  }
  return out;
}

std::optional<std::string> absolute_url(std::string_view text) {
  size_t scheme = 0;
  auto starts = [&](std::string_view prefix) {
    return text.size() >= prefix.size() && ascii_lower(text.substr(0, prefix.size())) == prefix;
  };
  if (starts("https://")) {
    scheme = 8;
  } else if (starts("http://")) {
    scheme = 7;
  } else {
    return std::nullopt;
  }
  std::string_view rest = text.substr(scheme);
  size_t host = 0;
  while (host < rest.size() && host_char(rest[host], true)) ++host;
  // The host == 0 test comes first, so rest[0] is never read from an empty rest. A leading ':'
  // means a port without a host.
  if (host == 0 || rest[0] == ':') return std::nullopt;
  return std::string(text);
}

std::optional<std::string> absolute_url(std::string&& text) {
  // The check runs on a view, so text is moved from only once it is accepted.
  if (!absolute_url(std::string_view(text))) return std::nullopt;
  return std::move(text);
}

// "a/b/orders//" gives "orders"; a text made only of slashes gives the empty string.
std::string queue_of(std::string_view text) {
  while (!text.empty() && text.back() == '/') text.remove_suffix(1);
  size_t slash = text.rfind('/');
  return std::string(slash == std::string_view::npos ? text : text.substr(slash + 1));
}

std::string queue_of(std::string&& text) {
  std::string_view view(text);
  while (!view.empty() && view.back() == '/') view.remove_suffix(1);
  // Without a '/', the string is shortened in place and its buffer reused; otherwise the view
  // overload copies out the last segment.
  if (view.find('/') == std::string_view::npos) {
    text.resize(view.size());
    return std::move(text);
  }
  return queue_of(view);
}

std::string upper_first(std::string_view text) {
  if (text.empty()) return {};
  size_t next = 0;
  // After decoding, next is the byte length of the first character, so the rest is appended from a
  // character boundary.
  unicode::decode(text, next);
  icu::UnicodeString first = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(next)));
  // The root locale keeps the result the same on every machine; under Turkish rules "i" would
  // become a dotted capital. "ß" becomes "SS".
  first.toUpper(icu::Locale::getRoot());
  std::string out;
  first.toUTF8String(out);
  out.append(text.substr(next));
  return out;
}

std::vector<Node> named(Node node) { return code::syntax::named_children(node); }

}  // namespace tiravelon::flows
