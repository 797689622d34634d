// Mount prefixes of JavaScript and TypeScript routers: the use and route calls of every source
// are read into mount records, then each mounted router walks up its parents, joining prefixes.
#include "discover/mounts/mounts.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <unordered_map>
#include <variant>
#include <vector>

#include "core/regex.hpp"
#include "core/text.hpp"
#include "core/unicode.hpp"
#include "discover/clients/extents.hpp"
#include "discover/clients/strings.hpp"
#include "discover/mounts/patterns.hpp"
#include "platform/parallel.hpp"

namespace tiravelon::mounts {

namespace {

constexpr uint8_t MAX_DEPTH = 13;
constexpr size_t MAX_PREFIXES = 8;

/// One mounted argument of a use or route call.
struct Mount {
  std::string receiver;                      ///< the variable the call is made on
  std::string prefix;                        ///< literal path prefix, empty when none
  std::variant<std::string, size_t> child;   ///< a router variable of `file`, or another file
  size_t file = 0;                           ///< the file the call is written in
};

/// A file with an optional router name: a router its own file mounts by name, or (no name) the
/// file-level router standing for every other router object of the file.
using Identity = std::pair<size_t, std::optional<std::string>>;

// The arguments of the mount calls of one text. Where calls never close, each call's list runs
// to the end of the text and holds the lists of all the calls after it, so that their last
// arguments all end where the text ends. What trimming finds after each start and before each
// end is kept, and so are the places of "${", so that no list reads again what an earlier one
// read.
class Arguments {
 public:
  explicit Arguments(std::string_view text) : text_(text) {}

  /// The arguments of the list that runs from `from` (just after its '(') to `to` (its ')' or
  /// the end of the text): each trimmed, empty ones left out.
  std::vector<std::string_view> of(size_t from, size_t to) {
    std::vector<std::string_view> out;
    std::string_view list = text_.substr(from, to - from);
    size_t start = 0;
    while (start < list.size()) {
      size_t end = start + clients::top_level_end(list.substr(start));
      std::string_view arg = trimmed(from + start, from + end);
      if (!arg.empty()) out.push_back(arg);
      start = end + 1;
    }
    return out;
  }

  /// The path prefix a first argument spells: a non-empty quoted literal starting with '/' and
  /// without interpolation.
  std::optional<std::string_view> prefix_of(std::string_view arg) {
    if (arg.size() < 2) return std::nullopt;
    char q = arg.front();
    if ((q != '"' && q != '\'' && q != '`') || arg.back() != q) return std::nullopt;
    std::string_view body = arg.substr(1, arg.size() - 2);
    if (body.empty() || body.front() != '/' || interpolates(body)) return std::nullopt;
    return body;
  }

 private:
  static bool ascii(char c) { return static_cast<unsigned char>(c) < 0x80; }
  static bool white(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

  // `unicode::trim` of the text from `start` to `end`, where an argument ends: at a separator,
  // a bracket or the end of the text, so that no character runs across `end`. The first place
  // from `start` on that white space does not fill is then the same whatever the end; and the
  // last one before `end`, found in the whole text before it, is the same for every start up
  // to the character where that search stopped.
  std::string_view trimmed(size_t start, size_t end) {
    if (end < text_.size() && (!ascii(text_[end]) || white(text_[end]))) {
      return unicode::trim(text_.substr(start, end - start));
    }
    auto [first, fresh] = first_.try_emplace(start, 0);
    if (fresh) first->second = text_.size() - unicode::trim_start(text_.substr(start)).size();
    size_t from = std::min(first->second, end);
    if (from == end) return {};
    auto [last, fresh_end] = last_.try_emplace(end);
    if (fresh_end) {
      size_t after = unicode::trim_end(text_.substr(0, end)).size();
      size_t lead = after == 0 ? 0 : after - 1;
      while (lead > 0 && (static_cast<unsigned char>(text_[lead]) & 0xC0) == 0x80) --lead;
      last->second = {after, lead};
    }
    auto [after, lead] = last->second;
    if (from > lead) after = from + unicode::trim_end(text_.substr(from, end - from)).size();
    return text_.substr(from, after - from);
  }

  // Whether the slice `body` of the text holds "${".
  bool interpolates(std::string_view body) {
    if (!interpolations_) {
      interpolations_.emplace();
      for (size_t at = text_.find("${"); at != std::string_view::npos; at = text_.find("${", at + 1)) {
        interpolations_->push_back(at);
      }
    }
    size_t from = static_cast<size_t>(body.data() - text_.data());
    auto it = std::lower_bound(interpolations_->begin(), interpolations_->end(), from);
    return it != interpolations_->end() && *it + 2 <= from + body.size();
  }

  std::string_view text_;
  std::unordered_map<size_t, size_t> first_;
  // For each end: the trimmed end of the text before it, and where the character that stopped
  // that search starts.
  std::unordered_map<size_t, std::pair<size_t, size_t>> last_;
  std::optional<std::vector<size_t>> interpolations_;
};

// Number of leading '/'-separated segments two paths share.
size_t shared_segments(std::string_view a, std::string_view b) {
  auto sa = split(a, '/');
  auto sb = split(b, '/');
  size_t n = 0;
  while (n < sa.size() && n < sb.size() && sa[n] == sb[n]) ++n;
  return n;
}

/// What the mount calls of one source give.
struct Read {
  std::vector<Mount> mounts;
  std::set<std::string> names;  ///< its router variables that it mounts by name
};

class Reader {
 public:
  Reader(std::span<const Source> sources, const endpoints::MountContext& context)
      : sources_(sources), context_(context) {
    // Each text is searched on its own; the exporters of a name stay in source order.
    std::vector<std::vector<std::string>> exported(sources.size());
    platform::parallel_for(sources.size(), [&](size_t k) {
      for (const Match& m : pattern(Pattern::exported).find_all(sources[k].text)) {
        exported[k].emplace_back(m.has(1) ? m.group(1) : m.group(2));
      }
    });
    for (size_t k = 0; k < sources.size(); ++k) {
      paths_[sources[k].index] = sources[k].path;
      for (std::string& name : exported[k]) exporters_[std::move(name)].push_back(sources[k].index);
    }
  }

  /// Reads the mount calls of every source, each on its own once the exporters are known, and
  /// joins them in source order.
  void read() {
    std::vector<Read> per_source(sources_.size());
    platform::parallel_for(sources_.size(), [&](size_t k) { per_source[k] = read_source(sources_[k]); });
    for (size_t k = 0; k < sources_.size(); ++k) {
      Read& r = per_source[k];
      std::move(r.mounts.begin(), r.mounts.end(), std::back_inserter(mounts));
      if (!r.names.empty()) names[sources_[k].index].merge(r.names);
    }
  }

  std::vector<Mount> mounts;
  std::map<size_t, std::set<std::string>> names;

 private:
  Read read_source(const Source& s) const {
    Read out;
    // The router variables of the file, read once a mount call names one.
    std::optional<std::set<std::string_view>> routers;
    auto local = [&](std::string_view name) {
      if (!routers) {
        routers.emplace();
        for (const Match& m : pattern(Pattern::local_router).find_all(s.text)) routers->insert(m.group(1));
      }
      return routers->contains(name);
    };
    // The import bindings of the file, looked up once a mounted name may be imported.
    std::optional<front::ImportBindings> owned;
    std::optional<const front::ImportBindings*> looked_up;
    auto bindings = [&] {
      if (!looked_up) looked_up = bindings_of(s.index, owned);
      return *looked_up;
    };

    // The function whose result each variable is first declared as: the first match, for that
    // variable, of the factory pattern built for it, which is where the pattern of every
    // variable matches with that variable. Made once a candidate needs it, by one search that
    // tries each place once, instead of one search of the whole text per candidate.
    std::optional<std::unordered_map<std::string_view, std::string_view>> factories;
    auto factory_of = [&](std::string_view name) -> std::optional<std::string_view> {
      if (!factories) {
        factories.emplace();
        const Regex& any = pattern(Pattern::factory);
        for (auto f = any.find(s.text); f; f = any.find(s.text, f->start() + 1)) {
          factories->try_emplace(f->group(1), f->group(2));
        }
      }
      auto it = factories->find(name);
      if (it == factories->end()) return std::nullopt;
      return it->second;
    };
    // Each name is resolved once: a call may list it many times, and many calls may list it.
    std::map<std::string, std::optional<std::variant<std::string, size_t>>, std::less<>> resolved;
    auto across_once = [&](std::string_view name) {
      auto it = resolved.find(name);
      if (it == resolved.end()) it = resolved.emplace(std::string(name), across(name, s, bindings())).first;
      return it->second;
    };

    clients::ExtentScope extents(s.text);
    Arguments lists(s.text);
    auto at_hint = [](std::string_view, size_t hint_end) { return hint_end; };  // a call ends at its '('
    for (const Match& m : find_all_hinted(pattern(Pattern::use), pattern(Pattern::use_hint), s.text, at_hint)) {
      std::string_view receiver = m.group(1);
      std::string_view rest = s.text.substr(m.end());
      auto args = lists.of(m.end(), m.end() + clients::call_len(rest));
      if (args.empty()) continue;
      std::string_view prefix;
      std::span<const std::string_view> candidates = args;
      if (auto p = lists.prefix_of(args.front())) {
        prefix = *p;
        candidates = candidates.subspan(1);
      }
      for (std::string_view candidate : candidates) {
        auto target = pattern(Pattern::target).find(candidate);
        if (!target) continue;
        std::string_view name = target->group(1);
        std::optional<std::variant<std::string, size_t>> child;
        if (target->group(2) == "(") {
          child = across_once(name);
        } else if (local(name) && name != receiver) {
          child = std::string(name);
          out.names.emplace(name);
        } else if (local(name)) {
          child = across_once(name);  // a router mounted on itself is another file's router
        } else {
          child = across_once(factory_of(name).value_or(name));
        }
        if (child) out.mounts.push_back({std::string(receiver), std::string(prefix), std::move(*child), s.index});
      }
    }
    return out;
  }

  // The import bindings of file `index`: in the given map, else read into `owned`; none without
  // imports to follow.
  const front::ImportBindings* bindings_of(size_t index, std::optional<front::ImportBindings>& owned) const {
    if (!context_.imports) return nullptr;
    if (context_.bindings) {
      auto it = context_.bindings->find(index);
      return it == context_.bindings->end() ? nullptr : &it->second;
    }
    if (context_.read_bindings) owned = context_.read_bindings(index);
    return owned ? &*owned : nullptr;
  }

  // The file that `name`, used in source `s` (whose import bindings are `bindings`), comes from:
  // through its import, else through the one exporting file nearest to `s`.
  std::optional<std::variant<std::string, size_t>> across(std::string_view name, const Source& s,
                                                          const front::ImportBindings* bindings) const {
    if (bindings) {
      auto binding = bindings->find(std::string(name));
      if (binding != bindings->end()) {
        auto to = context_.imports->find({s.index, binding->second.first});
        if (to != context_.imports->end()) return to->second;
      }
    }
    auto exporters = exporters_.find(name);
    if (exporters == exporters_.end()) return std::nullopt;
    std::string_view here = path(s.index);
    size_t best = 0, count = 0, chosen = 0;
    for (size_t index : exporters->second) {
      size_t score = shared_segments(path(index), here);
      if (count == 0 || score > best) {
        best = score;
        count = 1;
        chosen = index;
      } else if (score == best) {
        ++count;
      }
    }
    if (count != 1 || chosen == s.index) return std::nullopt;
    return chosen;
  }

  std::string_view path(size_t index) const {
    auto it = paths_.find(index);
    return it == paths_.end() ? std::string_view() : it->second;
  }

  std::span<const Source> sources_;
  const endpoints::MountContext& context_;
  std::map<size_t, std::string_view> paths_;
  std::map<std::string, std::vector<size_t>, std::less<>> exporters_;
};

/// The walk from a router up through the routers it is mounted on.
class Walk {
 public:
  Walk(const std::vector<Mount>& mounts, const std::map<size_t, std::set<std::string>>& names)
      : mounts_(mounts), names_(names) {
    for (size_t i = 0; i < mounts.size(); ++i) {
      if (const auto* router = std::get_if<std::string>(&mounts[i].child)) {
        by_router_[{mounts[i].file, *router}].push_back(i);
      } else {
        by_file_[std::get<size_t>(mounts[i].child)].push_back(i);
      }
    }
  }

  /// The prefixes of router `name` of `file` (the file-level router when `name` is not one that
  /// the file mounts by name), `depth` levels above the router the walk started from.
  const Prefixes& of(size_t file, std::optional<std::string_view> name, uint8_t depth) {
    Identity id{file, std::nullopt};
    if (name) {
      auto listed = names_.find(file);
      if (listed != names_.end() && listed->second.contains(std::string(*name))) id.second = std::string(*name);
    }
    if (auto it = memo_.find(id); it != memo_.end()) return it->second;

    static const std::vector<size_t> NONE;
    const std::vector<size_t>* parents = &NONE;
    if (id.second) {
      if (auto it = by_router_.find({file, *id.second}); it != by_router_.end()) parents = &it->second;
    } else if (auto it = by_file_.find(file); it != by_file_.end()) {
      parents = &it->second;
    }
    if (parents->empty() || depth >= MAX_DEPTH) return memo_[id] = ROOT;
    // A router met again while its own prefixes are being worked out closes a cycle of mounts:
    // it counts as a root there, so a cycle adds each of its prefixes once instead of repeating
    // them down to the depth limit. The outer walk of that router stores its real prefixes.
    if (active_.contains(id)) return ROOT;

    active_.insert(id);
    Prefixes out;
    for (size_t i : *parents) {
      const Mount& parent = mounts_[i];
      for (const std::string& above : of(parent.file, parent.receiver, depth + 1)) {
        if (out.size() >= MAX_PREFIXES) break;
        std::string joined = endpoints::join_route(above, parent.prefix);
        out.insert(joined == "/" ? std::string() : std::move(joined));
      }
    }
    active_.erase(id);
    return memo_[id] = std::move(out);
  }

 private:
  static inline const Prefixes ROOT{""};
  const std::vector<Mount>& mounts_;
  const std::map<size_t, std::set<std::string>>& names_;
  std::map<std::pair<size_t, std::string>, std::vector<size_t>> by_router_;
  std::map<size_t, std::vector<size_t>> by_file_;
  std::map<Identity, Prefixes> memo_;
  std::set<Identity> active_;
};

}  // namespace

Result compute(std::span<const Source> sources, const endpoints::MountContext& context) {
  Reader reader(sources, context);
  reader.read();
  Result result;
  Walk walk(reader.mounts, reader.names);
  for (const Mount& m : reader.mounts) {
    if (const auto* router = std::get_if<std::string>(&m.child)) {
      result.router_prefixes[{m.file, *router}] = walk.of(m.file, *router, 0);
    } else {
      size_t file = std::get<size_t>(m.child);
      result.file_prefixes[file] = walk.of(file, std::nullopt, 0);
    }
  }
  result.router_names = std::move(reader.names);
  return result;
}

}  // namespace tiravelon::mounts
