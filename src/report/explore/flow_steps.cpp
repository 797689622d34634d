#include <deque>
#include <set>
#include <unordered_set>

#include "report/explore/search.hpp"
#include "report/insight/attrs.hpp"
#include "core/i18n.hpp"
#include "core/text.hpp"

namespace tiravelon::explore {

namespace {

/// States seen before the search stops expanding; one more may be seen, none beyond.
constexpr size_t MAX_STATES = 5'000;
/// Rings of imports that the code of a context reaches.
constexpr int IMPORT_RINGS = 4;

/// What the links of the map say about code: who imports what, who consumes each topic, where
/// each interface's handler lies, and the links each unit's code makes.
struct Indices {
  std::map<std::string_view, std::vector<std::string_view>> imports;
  std::map<std::string_view, std::vector<const Edge*>> consumers;
  std::map<std::string_view, std::string> handler_file;
  std::map<std::string_view, std::set<std::string, std::less<>>> handler_types;
  std::map<std::string_view, std::pair<uint64_t, uint64_t>> handler_range;
  std::map<std::string_view, std::vector<const Edge*>> outgoing;
};

uint64_t line_attr(const Edge& e, const char* key) {
  auto it = e.attrs.find(key);
  if (it == e.attrs.end()) return 0;
  if (it->second.is_number_unsigned()) return it->second.get<uint64_t>();
  if (it->second.is_number_integer() && it->second.get<int64_t>() >= 0) return it->second.get<uint64_t>();
  return 0;
}

Indices index(std::span<const Edge> edges, const insight::Ix& ix) {
  Indices x;
  for (const Edge& e : edges) {
    switch (e.type) {
      case EdgeType::imports:
        x.imports[e.source].push_back(e.target);
        break;
      case EdgeType::consumes:
        x.consumers[e.target].push_back(&e);
        break;
      case EdgeType::exposes: {
        if (!e.evidence.empty()) x.handler_file.try_emplace(e.target, file_of(e.evidence.front()));
        auto types = e.attrs.find("handler_types");
        if (types == e.attrs.end() || !types->second.is_array()) break;
        auto& set = x.handler_types[e.target];
        for (const auto& t : types->second) {
          if (t.is_string()) set.insert(t.get<std::string>());
        }
        x.handler_range.insert_or_assign(e.target,
                                         std::pair{line_attr(e, "handler_line"), line_attr(e, "handler_end_line")});
        break;
      }
      default:
        break;
    }
  }
  for (const Edge& e : edges) {
    if (e.type != EdgeType::calls && e.type != EdgeType::uses && e.type != EdgeType::publishes) continue;
    if (auto unit = ix.unit_of(e.source)) x.outgoing[*unit].push_back(&e);
  }
  return x;
}

/// The name of an imported file up to its first '.', which a handler's types are matched with.
std::string_view stem(std::string_view file_id) {
  // The path's last segment: a file at the root of its repository has no '/' at all.
  const std::string_view name = file_name(insight::after_second_colon(file_id));
  return name.substr(0, name.find('.'));
}

/// The files whose links count from a context: its file and what that file imports, four rings
/// deep; from a handler, only the imports named after one of the handler's types open the way.
std::unordered_set<std::string_view> code_files(const Indices& x, std::string_view file,
                                                std::string_view endpoint) {
  std::unordered_set<std::string_view> files{file};
  std::vector<std::string_view> ring{file};
  int rings = IMPORT_RINGS;
  if (auto types = x.handler_types.find(endpoint); types != x.handler_types.end()) {
    ring.clear();
    if (auto imported = x.imports.find(file); imported != x.imports.end()) {
      for (std::string_view t : imported->second) {
        if (types->second.contains(stem(t)) && files.insert(t).second) ring.push_back(t);
      }
    }
    --rings;
  }
  for (int r = 0; r < rings && !ring.empty(); ++r) {
    std::vector<std::string_view> next;
    for (std::string_view f : ring) {
      auto imported = x.imports.find(f);
      if (imported == x.imports.end()) continue;
      for (std::string_view t : imported->second) {
        if (files.insert(t).second) next.push_back(t);
      }
    }
    ring = std::move(next);
  }
  return files;
}

std::pair<std::string_view, std::string_view> split_at(std::string_view text, char sep) {
  const size_t at = text.find(sep);
  if (at == std::string_view::npos) return {text, {}};
  return {text.substr(0, at), text.substr(at + 1)};
}

std::string state(std::string_view element, std::string_view context) {
  std::string s(element);
  s += '|';
  s += context;
  return s;
}

/// The search of `flow_next` over links already indexed.
Steps search_from(const Indices& x, const insight::Ix& ix, std::string_view from, std::optional<std::string_view> to) {
  Steps table;
  const std::string start = state(from, "");
  std::deque<std::string> queue{start};
  std::unordered_set<std::string> seen{start};

  // Stores the hop that `make` builds under (current, next) when that pair has none yet.
  auto offer = [&](const std::string& current, std::string next, auto&& make) {
    auto& row = table[current];
    if (row.contains(next)) return;
    const bool known = seen.contains(next);
    // The search stops once more than MAX_STATES states are seen; a single expansion with
    // thousands of steps must not carry it further than that.
    if (!known && seen.size() > MAX_STATES) return;
    if (!known) {
      seen.insert(next);
      queue.push_back(next);
    }
    row.emplace(std::move(next), make());
  };

  while (!queue.empty()) {
    const std::string current = std::move(queue.front());
    queue.pop_front();
    if (seen.size() > MAX_STATES) break;
    const auto [element, context] = split_at(current, '|');
    if (context == "-") continue;
    if (to && element == *to && current != start) continue;

    if (element.starts_with("topic:")) {
      auto consumed = x.consumers.find(element);
      if (consumed == x.consumers.end()) continue;
      for (const Edge* e : consumed->second) {
        const auto consumer = ix.unit_of(e->source);
        if (!consumer) continue;
        const std::string next_context = e->evidence.empty() ? std::string("-") : file_of(e->evidence.front());
        offer(current, state(*consumer, next_context), [&] {
          return search::hop(ix, std::string(element), std::string(*consumer), *e,
                             trf("consommé par {}", ix.name(*consumer)));
        });
      }
      continue;
    }

    auto out = x.outgoing.find(element);
    if (out == x.outgoing.end()) continue;
    std::unordered_set<std::string_view> reached;
    std::optional<std::pair<uint64_t, uint64_t>> range;
    const auto [own_file, endpoint] = split_at(context, '#');
    if (!context.empty()) {
      reached = code_files(x, own_file, endpoint);
      if (context.find('#') != std::string_view::npos) {
        if (auto r = x.handler_range.find(endpoint); r != x.handler_range.end()) range = r->second;
      }
    }
    for (const Edge* e : out->second) {
      if (e->evidence.empty()) continue;
      const Evidence& ev = e->evidence.front();
      const std::string file = file_of(ev);
      if (!context.empty() && !reached.contains(file)) continue;
      if (range && file == own_file && (ev.line < range->first || ev.line > range->second)) continue;
      std::string next;
      std::string next_element;
      switch (e->type) {
        case EdgeType::calls: {
          const auto unit = ix.unit_of(e->target);
          if (!unit || *unit == element) continue;
          next_element = std::string(*unit);
          auto handler = x.handler_file.find(e->target);
          if (handler == x.handler_file.end()) {
            next = state(next_element, "-");
          } else if (x.handler_types.contains(e->target)) {
            next = state(next_element, handler->second + "#" + e->target);
          } else {
            next = state(next_element, handler->second);
          }
          break;
        }
        case EdgeType::publishes:
          next_element = e->target;
          next = state(next_element, "");
          break;
        case EdgeType::uses: {
          const auto unit = ix.unit_of(e->target);
          next_element = std::string(unit ? *unit : std::string_view(e->target));
          if (next_element == element) continue;
          next = state(next_element, "-");
          break;
        }
        default:
          continue;
      }
      offer(current, std::move(next),
            [&] { return search::hop(ix, std::string(element), std::move(next_element), *e, describe(ix, *e)); });
    }
  }
  return table;
}

}  // namespace

Steps flow_next(std::span<const Edge> edges, const insight::Ix& ix, std::string_view from,
                std::optional<std::string_view> to) {
  return search_from(index(edges, ix), ix, from, to);
}

void flow_next_each(std::span<const Edge> edges, const insight::Ix& ix, std::span<const std::string> starts,
                    const std::function<void(size_t, const Steps&)>& each) {
  if (starts.empty()) return;
  const Indices x = index(edges, ix);
  for (size_t i = 0; i < starts.size(); ++i) each(i, search_from(x, ix, starts[i], std::nullopt));
}

}  // namespace tiravelon::explore
