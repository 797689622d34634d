// The judgement of each claim: what it cites exists, the code words of its text occur in the
// map, the links and counts it asserts are there, and the evidence it saw has not changed.
#include <algorithm>
#include <array>
#include <cmath>
#include <set>

#include <fmt/format.h>

#include "report/insight/index.hpp"
#include "report/verify/verify.hpp"
#include "core/unicode.hpp"

namespace tiravelon::verify {

namespace {

/// Capitalised words that open or fill ordinary sentences and name nothing in the code.
constexpr std::array<std::string_view, 49> STOP_WORDS = {
    "API", "APIs",  "HTTP",  "HTTPS", "REST", "JSON", "SQL",  "UI",    "URL",    "ID",     "CRUD",  "IA",   "AI",
    "OK",  "PDF",   "CSV",   "SaaS",  "Web",  "Internet", "Le", "La",   "Les",    "Un",     "Une",   "Des",  "Ce",
    "Cette", "Ces", "Il",    "Elle",  "Ils",  "Elles", "On",  "Si",    "Et",     "Ou",     "Mais",  "Donc", "Quand",
    "Chaque", "Tout", "Tous", "Aucun", "Aucune", "The", "A",  "An",    "Each",   "When"};

/// The names and words of the map that a claim's terms are looked up in.
struct Vocab {
  // The transparent comparator lets `contains` take a string view without building a string.
  std::set<std::string, std::less<>> words;  ///< lower-cased names and their words, words of ids
  // Kept apart from `words` because these are searched for a fragment inside them, which a set
  // lookup cannot do.
  std::vector<std::string> names;             ///< lower-cased name then id of every node
};

/// Everything a claim is checked against, built once per call.
struct Context {
  // The graph and the brief are held by reference and must outlive the context.
  const Graph& graph;
  const brief::Brief& brief;
  insight::Ix ix;
  Vocab vocab;
  // Ids a claim may cite: those of nodes, links, journeys and domains.
  std::set<std::string, std::less<>> citable;
  // Link id to the hash of its first evidence. A link without evidence has no entry and so cannot
  // make a claim stale.
  std::map<std::string, std::string, std::less<>> link_hashes;
};

// Works on code points, so that trimming and case tests do not cut an accented letter in two. The
// loop ends because `decode` moves `pos` forward.
std::vector<char32_t> chars_of(std::string_view text) {
  std::vector<char32_t> out;
  for (size_t pos = 0; pos < text.size();) out.push_back(unicode::decode(text, pos));
  return out;
}

std::string text_of(std::span<const char32_t> chars) {
  std::string out;
  for (char32_t c : chars) unicode::append_utf8(out, c);
  return out;
}

/// `text` without the characters at either end for which `drop` holds.
std::span<const char32_t> trim_if(std::span<const char32_t> text, auto drop) {
  // `b` and `e` bound the half-open part that is kept. Text made only of dropped characters gives
  // an empty span. The result is a view into the caller's characters.
  size_t b = 0;
  size_t e = text.size();
  while (b < e && drop(text[b])) ++b;
  while (e > b && drop(text[e - 1])) --e;
  return text.subspan(b, e - b);
}

// The comparison respects letter case, so it must get the word as it was written.
bool in_stop_list(std::string_view w) {
  return std::find(STOP_WORDS.begin(), STOP_WORDS.end(), w) != STOP_WORDS.end();
}

/// The code words of a claim's text: every span between backticks, then the free words that
/// look like identifiers, paths, qualified names or proper names inside a sentence.
std::vector<std::string> terms(std::string_view text) {
  std::vector<std::string> out;
  std::string free;
  for (size_t pos = 0; pos < text.size();) {
    const size_t open = text.find('`', pos);
    if (open == std::string_view::npos) {
      free += text.substr(pos);
      break;
    }
    free += text.substr(pos, open - pos);
    const size_t close = text.find('`', open + 1);
    // An opening backtick without its closing one ends the search, and the free text with it.
    if (close == std::string_view::npos) break;
    out.emplace_back(text.substr(open + 1, close - open - 1));
    // The spaces stand in for the quoted span; without them the words on either side of it would
    // run together into one.
    free += "  ";
    pos = close + 1;
  }

  std::vector<std::vector<char32_t>> raw;
  std::vector<char32_t> word;
  for (char32_t c : chars_of(free)) {
    if (unicode::is_white_space(c)) {
      if (!word.empty()) raw.push_back(std::move(word));
      // A moved-from vector has no promised content, so it is cleared before the next word is
      // gathered.
      word.clear();
    } else {
      word.push_back(c);
    }
  }
  // The last word has no white space after it and has to be stored here.
  if (!word.empty()) raw.push_back(std::move(word));

  for (size_t i = 0; i < raw.size(); ++i) {
    // Looks at the untrimmed end of the previous word, where the punctuation still is. The first
    // word counts as following a full stop.
    const char32_t before = i == 0 ? U'.' : raw[i - 1].back();
    const bool sentence_start = before == '.' || before == '!' || before == '?' || before == ':';
    // Characters that belong to routes and paths survive the trimming: "(/api/{id})," becomes
    // "/api/{id}". A full stop survives as well, so those at the end are removed next.
    auto w = trim_if(raw[i], [](char32_t c) {
      return !unicode::is_alphanumeric(c) && c != '_' && c != '{' && c != '}' && c != '.' && c != '/';
    });
    while (!w.empty() && w.back() == '.') w = w.first(w.size() - 1);
    // Also protects the tests below, which read the first character and start a range at the
    // second.
    if (w.empty()) continue;
    const std::string s = text_of(w);
    // True for "OrderService" and "orderId"; false for "Orders", whose only capital comes first,
    // and for "HTTP", which has no small letter.
    const bool mixed = std::any_of(w.begin() + 1, w.end(), unicode::is_uppercase) &&
                       std::any_of(w.begin(), w.end(), unicode::is_lowercase);
    const bool path = s.starts_with('/') || s.find(".cs") != std::string::npos || s.find(".ts") != std::string::npos ||
                      s.find(".py") != std::string::npos || s.find(".java") != std::string::npos ||
                      s.find(".go") != std::string::npos;
    const bool upper = unicode::is_uppercase(w.front());
    const bool qualified = upper && s.find('.') != std::string::npos;
    // In "Le service Orders répond.", "Le" opens the sentence and is passed over, while "Orders"
    // is returned for checking. Position and stop list matter only for a plain capitalised word;
    // the other three shapes are returned regardless.
    if (mixed || path || qualified || (upper && !sentence_start && !in_stop_list(s))) out.push_back(s);
  }
  return out;
}

// Tries ever looser matches: the whole key, the key without its final "s", the key inside a name
// or id, and last the separate words of the term.
bool term_holds(const Vocab& v, std::string_view term) {
  const std::vector<char32_t> lower = chars_of(unicode::to_lower(term));
  const std::string key = text_of(trim_if(lower, [](char32_t c) { return !unicode::is_alphanumeric(c) && c != '.' && c != '/'; }));
  // A term with nothing left after trimming, such as "{}", asserts nothing and holds.
  if (key.empty() || v.words.contains(key)) return true;
  // Strips every "s" at the end, so "orders" is looked up as "order".
  const std::string_view singular = std::string_view(key).substr(0, key.find_last_not_of('s') + 1);
  if (v.words.contains(singular)) return true;
  // A key of one or two bytes would turn up inside almost any name and prove nothing.
  if (key.size() >= 3) {
    for (const std::string& name : v.names) {
      if (name.find(key) != std::string::npos) return true;
    }
  }
  const auto words = unicode::split_words(term);
  // One word alone has had its chance above. With two or more, each must be known, though they may
  // come from different nodes.
  return words.size() >= 2 && std::all_of(words.begin(), words.end(), [&](const std::string& w) { return v.words.contains(w); });
}

/// The element a relation end or a count's subject names: a citable id as written, else the
/// first node other than a file or package whose name, or the end of whose id after a '/', is the
/// text, letter case aside.
std::optional<std::string> resolve(const Context& c, std::string_view text) {
  if (c.citable.contains(text)) return std::string(text);
  const std::string lower = unicode::to_lower(text);
  // The slash forces a match on a whole last segment: "orders" fits an id that ends in "/orders"
  // but not one that ends in "/preorders".
  const std::string tail = "/" + lower;
  for (const Node& n : c.graph.nodes) {
    if (n.type == NodeType::file || n.type == NodeType::package) continue;
    // When several nodes fit, the order of the graph decides which one the claim is judged on.
    if (unicode::to_lower(n.name) == lower || unicode::to_lower(n.id).ends_with(tail)) return n.id;
  }
  return std::nullopt;
}

// An element outside any unit stands for itself, so two such elements compare equal only if their
// ids do. The result may be a view of `id`.
std::string_view unit_or_self(const insight::Ix& ix, std::string_view id) { return ix.unit_of(id).value_or(id); }

// The source is compared at unit level: a claim about a unit is proved by a link from one of its
// files. The target must match exactly unless the claim names a unit, in which case a link to
// something inside that unit is enough. An unknown verb equals no edge type and so never holds.
bool relation_holds(const Context& c, const Relation& r, std::string_view from, std::string_view to) {
  const std::string_view from_unit = unit_or_self(c.ix, from);
  const std::string_view to_unit = unit_or_self(c.ix, to);
  const bool to_is_unit = to.starts_with("unit:");
  return std::any_of(c.graph.edges.begin(), c.graph.edges.end(), [&](const Edge& e) {
    return name_of(e.type) == r.verb && (e.source == from || unit_or_self(c.ix, e.source) == from_unit) &&
           (e.target == to || (to_is_unit && unit_or_self(c.ix, e.target) == to_unit));
  });
}

/// Distinct targets of the links of `type` made from inside the unit `subject`, or distinct units
/// behind the links of `type` into `subject`.
uint64_t link_count(const Context& c, std::string_view subject, EdgeType type, bool outgoing) {
  // Two links to the same target, or from the same unit, count once.
  std::set<std::string_view> distinct;
  for (const Edge& e : c.graph.edges) {
    if (e.type != type) continue;
    if (outgoing) {
      if (c.ix.unit_of(e.source) == subject) distinct.insert(e.target);
    } else if (e.target == subject) {
      // A source that belongs to no unit is not counted.
      if (auto unit = c.ix.unit_of(e.source)) distinct.insert(*unit);
    }
  }
  return distinct.size();
}

/// The shortest decimal text that reads back as `v`, without exponent ("3", "2.5", "0.0001").
std::string plain(double v) {
  // The format switches to an exponent for very large or very small values; the rest of the
  // function undoes that by moving the decimal point.
  std::string s = fmt::format("{}", v);
  const size_t e = s.find('e');
  if (e == std::string::npos) return s;
  const int exponent = std::stoi(s.substr(e + 1));
  std::string mantissa = s.substr(0, e);
  const bool negative = mantissa.starts_with('-');
  if (negative) mantissa.erase(0, 1);
  std::string digits;
  // A mantissa without a point gives a negative position here, and the point is then taken to
  // stand after its last digit.
  int point = static_cast<int>(mantissa.find('.'));
  if (point < 0) point = static_cast<int>(mantissa.size());
  for (char ch : mantissa) {
    if (ch != '.') digits += ch;
  }
  point += exponent;
  std::string out;
  // For 1e-05, `digits` is "1" and `point` is 1 - 5 = -4, which gives "0.00001". For 2.5e+20,
  // `digits` is "25" and `point` is 21, so the next branch adds 19 zeros.
  if (point <= 0) {
    out = "0." + std::string(static_cast<size_t>(-point), '0') + digits;
  } else if (static_cast<size_t>(point) >= digits.size()) {
    out = digits + std::string(static_cast<size_t>(point) - digits.size(), '0');
  } else {
    out = digits.substr(0, static_cast<size_t>(point)) + "." + digits.substr(static_cast<size_t>(point));
  }
  return negative ? "-" + out : out;
}

// Recounts one number from the graph. `n.of` is a measure alone, such as "units", or a measure
// with its subject in brackets, such as "routes(shop)". Empty brackets count as no subject.
void check_number(const Context& c, const Number& n, std::vector<std::string>& reasons) {
  std::string_view measure = n.of;
  std::optional<std::string> subject;
  if (const size_t open = n.of.find('('); open != std::string::npos) {
    measure = std::string_view(n.of).substr(0, open);
    std::string_view rest = std::string_view(n.of).substr(open + 1);
    while (rest.ends_with(')')) rest.remove_suffix(1);
    rest = unicode::trim(rest);
    if (!rest.empty()) {
      subject = resolve(c, rest);
      if (!subject) {
        reasons.push_back(fmt::format("nombre sur un élément inconnu : {}", n.of));
        // Stops here because there is nothing to count without a subject, and a second reason
        // would only repeat the first.
        return;
      }
    }
  }
  measure = unicode::trim(measure);
  struct Measure {
    std::string_view name;
    EdgeType type;
    bool outgoing;
  };
  // Each measure maps to a link type and a direction. "users" counts the units behind the links
  // into the subject; "routes" counts the distinct targets exposed from inside it.
  constexpr Measure LINK_MEASURES[] = {{"users", EdgeType::uses, false},
                                       {"consumers", EdgeType::consumes, false},
                                       {"routes", EdgeType::exposes, true},
                                       {"consumes", EdgeType::consumes, true},
                                       {"publishes", EdgeType::publishes, true}};
  std::optional<uint64_t> actual;
  for (const Measure& m : LINK_MEASURES) {
    if (m.name == measure) actual = link_count(c, subject.value_or(""), m.type, m.outgoing);
  }
  // The two measures of the whole map are valid only without a subject; "units(shop)" leaves
  // `actual` empty and is reported as unverifiable.
  if (!subject && measure == "units") actual = c.brief.units;
  if (!subject && measure == "topics") {
    actual = std::count_if(c.graph.nodes.begin(), c.graph.nodes.end(), [](const Node& x) { return x.type == NodeType::topic; });
  }
  if (!actual) {
    reasons.push_back(fmt::format("nombre invérifiable : {}", n.of));
    return;
  }
  const double value = static_cast<double>(*actual);
  // The test is written as a negated "less than" so that a claimed value that is not a number
  // fails it; a plain "greater than" would let it pass.
  if (!(std::fabs(value - n.value) < 2.220446049250313e-16)) {
    reasons.push_back(fmt::format("nombre faux : {} vaut {}, pas {}", n.of, plain(value), plain(n.value)));
  }
}

// Starts from "accepted" and moves to another status only on a finding. The checks do not stop at
// the first failure, so a rejected claim carries the reasons from all of them.
Verdict judge(const Context& c, const Claim& claim) {
  Verdict v{claim.id, "accepted", {}, {}};
  // An open question asserts nothing, so it is neither checked nor given hashes.
  if (claim.kind == "unknown") {
    v.status = "question";
    return v;
  }
  // A reference into the verdict: what the checks add lands in the result directly.
  std::vector<std::string>& reasons = v.reasons;
  if (claim.kind != "deduced") reasons.push_back(fmt::format("type « {} » inconnu (deduced ou unknown)", claim.kind));
  if (claim.cites.empty()) reasons.push_back("aucun fait cité");
  for (const std::string& id : claim.cites) {
    if (!c.citable.contains(id)) reasons.push_back(fmt::format("fait cité inexistant : {}", id));
  }
  for (const std::string& term : terms(claim.text)) {
    if (!term_holds(c.vocab, term)) reasons.push_back(fmt::format("terme absent du code : « {} »", term));
  }
  for (const Relation& r : claim.relations) {
    const auto from = resolve(c, r.from);
    const auto to = resolve(c, r.to);
    // An end that cannot be resolved gets its own message, which tells a misspelt name from a
    // missing link.
    if (!from || !to) {
      reasons.push_back(fmt::format("relation sur un élément inconnu : {} {} {}", r.from, r.verb, r.to));
    } else if (!relation_holds(c, r, *from, *to)) {
      reasons.push_back(fmt::format("relation inexistante : {} {} {}", r.from, r.verb, r.to));
    }
  }
  for (const Number& n : claim.numbers) check_number(c, n, reasons);
  if (!reasons.empty()) v.status = "rejected";
  // The current hashes are recorded for rejected claims too. Cited ids that are not links have
  // none and are passed over.
  for (const std::string& id : claim.cites) {
    if (auto h = c.link_hashes.find(id); h != c.link_hashes.end()) v.hashes.emplace(id, h->second);
  }
  // Staleness is looked at only when the other checks passed, so "rejected" takes precedence over
  // "stale".
  if (reasons.empty()) {
    for (const auto& [id, seen] : claim.hashes) {
      auto now = v.hashes.find(id);
      // A stored hash whose id is no longer cited, or no longer has a hash, is ignored; only a
      // differing one counts.
      if (now != v.hashes.end() && now->second != seen) {
        reasons.push_back("une preuve citée a changé depuis la dernière vérification");
        v.status = "stale";
        break;
      }
    }
  }
  return v;
}

}  // namespace

Report verify(const Graph& graph, const brief::Brief& brief, const Guide& guide) {
  Context c{graph, brief, insight::Ix(graph.nodes), {}, {}, {}};
  for (const Node& n : graph.nodes) {
    std::string name = unicode::to_lower(n.name);
    // Inserts a copy; `name` is still needed for `names` below, where it is moved, so these lines
    // cannot be swapped.
    c.vocab.words.insert(name);
    for (std::string& w : unicode::split_words(n.name)) c.vocab.words.insert(std::move(w));
    for (std::string& w : unicode::split_words(n.id)) c.vocab.words.insert(std::move(w));
    c.vocab.names.push_back(std::move(name));
    c.vocab.names.push_back(unicode::to_lower(n.id));
    c.citable.insert(n.id);
  }
  for (const Edge& e : graph.edges) {
    c.citable.insert(e.id);
    // If two links share an id, the later one decides the hash.
    if (!e.evidence.empty()) c.link_hashes.insert_or_assign(e.id, e.evidence.front().hash);
  }
  // Journeys and domains can be cited, but carry no hash and add no words to the vocabulary.
  for (const brief::Journey& j : brief.journeys) c.citable.insert(j.id);
  for (const brief::Domain& d : brief.domains) c.citable.insert(d.id);

  Report report;
  for (const Claim& claim : guide.claims) {
    Verdict v = judge(c, claim);
    if (v.status == "accepted") ++report.accepted;
    if (v.status == "rejected") ++report.rejected;
    if (v.status == "stale") ++report.stale;
    if (v.status == "question") ++report.questions;
    report.verdicts.push_back(std::move(v));
  }
  report.claims = guide.claims.size();
  // Questions are left out of the rate. With 7 accepted, 1 stale, 2 rejected and 3 questions, 10
  // claims are judged and the rate is 8 / 10 = 0.8, just enough to be displayable.
  const uint64_t judged = report.accepted + report.stale + report.rejected;
  report.pass_rate = judged == 0 ? 0.0 : static_cast<double>(report.accepted + report.stale) / static_cast<double>(judged);
  // A guide with nothing judged has the rate 0 and is not displayable, even if it holds questions.
  report.displayable = judged != 0 && report.pass_rate >= 0.8;
  return report;
}

}  // namespace tiravelon::verify
