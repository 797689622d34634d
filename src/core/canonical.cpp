// The canonical form of a map: every list sorted (stable, so the earliest-added of equal elements
// stays first), duplicate nodes dropped, edges of equal id merged, repeated evidence, unresolved
// items and neighbouring equal findings removed. The same code scanned twice gives the same bytes.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "core/graph.hpp"
#include "core/parallel.hpp"

namespace tiravelon {

namespace {

// Sorts evidence in its natural order and keeps each record once.
void sort_evidence(std::vector<Evidence>& evidence) {
  if (evidence.size() < 2) return;
  std::stable_sort(evidence.begin(), evidence.end());
  evidence.erase(std::unique(evidence.begin(), evidence.end()), evidence.end());
}

using json = nlohmann::json;

// The kind of a JSON value as the map holds it: integers and floats are different kinds ("1" is not
// "1.0"), and a float that JSON cannot hold is written, so compared, as null.
enum class Kind : uint8_t { null, boolean, integer, floating, string, array, object, binary };

Kind kind_of(const json& v) {
  switch (v.type()) {
    case json::value_t::boolean: return Kind::boolean;
    case json::value_t::number_integer:
    case json::value_t::number_unsigned: return Kind::integer;
    case json::value_t::number_float: return std::isfinite(v.get<double>()) ? Kind::floating : Kind::null;
    case json::value_t::string: return Kind::string;
    case json::value_t::array: return Kind::array;
    case json::value_t::object: return Kind::object;
    case json::value_t::binary: return Kind::binary;
    case json::value_t::null:
    case json::value_t::discarded: break;
  }
  return Kind::null;
}

bool same_integer(const json& a, const json& b) {
  const bool a_negative = a.is_number_integer() && a.get<int64_t>() < 0;
  const bool b_negative = b.is_number_integer() && b.get<int64_t>() < 0;
  if (a_negative || b_negative) return a_negative && b_negative && a.get<int64_t>() == b.get<int64_t>();
  return a.get<uint64_t>() == b.get<uint64_t>();
}

// Equality of two JSON values, kind first, then value. The JSON library's own equality holds 1 and
// 1.0 equal, which would let a finding written differently pass for a duplicate and be dropped.
// Values may nest deeply, so the walk keeps its own stack.
bool same_value(const json& a, const json& b) {
  std::vector<std::pair<const json*, const json*>> todo{{&a, &b}};
  while (!todo.empty()) {
    const auto [x, y] = todo.back();
    todo.pop_back();
    const Kind k = kind_of(*x);
    if (k != kind_of(*y)) return false;
    switch (k) {
      case Kind::null: break;
      case Kind::boolean:
        if (x->get<bool>() != y->get<bool>()) return false;
        break;
      case Kind::integer:
        if (!same_integer(*x, *y)) return false;
        break;
      case Kind::floating:
        if (x->get<double>() != y->get<double>()) return false;
        break;
      case Kind::string:
        if (x->get_ref<const std::string&>() != y->get_ref<const std::string&>()) return false;
        break;
      case Kind::binary:
        if (*x != *y) return false;
        break;
      case Kind::array: {
        const auto& xs = x->get_ref<const json::array_t&>();
        const auto& ys = y->get_ref<const json::array_t&>();
        if (xs.size() != ys.size()) return false;
        for (size_t i = 0; i < xs.size(); ++i) todo.emplace_back(&xs[i], &ys[i]);
        break;
      }
      case Kind::object: {
        const auto& xs = x->get_ref<const json::object_t&>();
        const auto& ys = y->get_ref<const json::object_t&>();
        if (xs.size() != ys.size()) return false;
        for (auto i = xs.begin(), j = ys.begin(); i != xs.end(); ++i, ++j) {
          if (i->first != j->first) return false;
          todo.emplace_back(&i->second, &j->second);
        }
        break;
      }
    }
  }
  return true;
}

bool same_attrs(const Attrs& a, const Attrs& b) {
  if (a.size() != b.size()) return false;
  for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
    if (i->first != j->first || !same_value(i->second, j->second)) return false;
  }
  return true;
}

// Equal in every field, attribute values compared as they are written.
bool same_finding(const Finding& a, const Finding& b) {
  return a.rule == b.rule && a.subject == b.subject && a.message == b.message && a.confidence == b.confidence &&
         a.evidence == b.evidence && same_attrs(a.attrs, b.attrs);
}

// Work over the items of a list is handed out in chunks of this many items per task.
constexpr size_t CHUNK = 1024;

// Sorted positions of a list, and where each run of equal items begins in them (the list's
// size closes the last run).
struct Runs {
  std::vector<size_t> order;
  std::vector<size_t> starts;
};

// The positions of `count` items ordered by `key(position)`, equal keys in input order, as a
// stable sort gives them (ties are broken by position, which makes the order total); runs are
// the neighbours that `same` holds equal.
template <class Key, class Same>
Runs stable_runs(size_t count, Key key, Same same, unsigned threads) {
  Runs r;
  r.order.resize(count);
  for (size_t i = 0; i < count; ++i) r.order[i] = i;
  parallel_sort(r.order, [&](size_t a, size_t b) {
    const auto c = key(a) <=> key(b);
    return c != 0 ? c < 0 : a < b;
  }, threads);
  for (size_t k = 0; k < count; ++k) {
    if (k == 0 || !same(r.order[k - 1], r.order[k])) r.starts.push_back(k);
  }
  r.starts.push_back(count);
  return r;
}

// A text to sort by, with its first 16 bytes as two big-endian numbers (zero-padded): they
// compare as the bytes do, so most comparisons stay within this compact array instead of
// reaching into the records; equal heads fall back to the whole texts, equal texts to their
// positions.
struct TextKey {
  uint64_t head[2];
  std::string_view text;
  size_t index;

  bool same_text(const TextKey& o) const { return head[0] == o.head[0] && head[1] == o.head[1] && text == o.text; }
};

uint64_t big_endian_word(std::string_view s, size_t from) {
  uint64_t w = 0;
  for (size_t i = 0; i < 8; ++i) {
    w <<= 8;
    if (from + i < s.size()) w |= static_cast<unsigned char>(s[from + i]);
  }
  return w;
}

// The positions of `count` items ordered by `text(position)` as a stable sort orders them; runs
// are the items of equal text.
template <class Text>
Runs text_runs(size_t count, Text text, unsigned threads) {
  std::vector<TextKey> keys(count);
  parallel_chunks(count, CHUNK, [&](size_t i) {
    const std::string_view t = text(i);
    keys[i] = TextKey{{big_endian_word(t, 0), big_endian_word(t, 8)}, t, i};
  }, threads);
  parallel_sort(keys, [](const TextKey& a, const TextKey& b) {
    if (a.head[0] != b.head[0]) return a.head[0] < b.head[0];
    if (a.head[1] != b.head[1]) return a.head[1] < b.head[1];
    if (const int c = a.text.compare(b.text); c != 0) return c < 0;
    return a.index < b.index;
  }, threads);
  Runs r;
  r.order.resize(count);
  for (size_t k = 0; k < count; ++k) {
    r.order[k] = keys[k].index;
    if (k == 0 || !keys[k - 1].same_text(keys[k])) r.starts.push_back(k);
  }
  r.starts.push_back(count);
  return r;
}

// Moves `items[from[r]]` to place `r` for every r, in place (each item moved once, following the
// cycles of the permutation), and drops the items no place takes. Moving into a new list would
// first fill and fault in as much fresh memory as the list holds, which costs more than the moves.
template <class T>
void gather(std::vector<T>& items, const std::vector<size_t>& from, unsigned threads, std::vector<T>* room = nullptr) {
  const size_t n = items.size();
  if (threads > 1 && room) {
    // Given the list the last sort left (emptied items, in memory already present), each item
    // is moved once, into its place there, and the two lists trade places. The items no place
    // took are made anew, not assigned: a text assigned an empty one keeps its memory, which
    // the next sorts would hand on from item to item, so that the list left holds none.
    room->resize(from.size());
    parallel_chunks(from.size(), CHUNK, [&](size_t r) { (*room)[r] = std::move(items[from[r]]); }, threads);
    items.swap(*room);
    if (from.size() < n) {
      std::vector<char> taken(n, 0);
      for (size_t i : from) taken[i] = 1;
      for (size_t i = 0; i < n; ++i) {
        if (taken[i]) continue;
        std::destroy_at(&(*room)[i]);
        std::construct_at(&(*room)[i]);
      }
    }
    return;
  }
  if (threads > 1) {
    // On several threads the items go out to a side buffer and back: twice the moves, but each
    // thread takes its own slice instead of one thread following the cycles, a cache miss a move.
    std::allocator<T> alloc;
    T* side = alloc.allocate(n);
    parallel_chunks(n, CHUNK, [&](size_t i) { std::construct_at(side + i, std::move(items[i])); }, threads);
    parallel_chunks(from.size(), CHUNK, [&](size_t r) { items[r] = std::move(side[from[r]]); }, threads);
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(from.size()), items.end());
    parallel_chunks(n, CHUNK, [&](size_t i) { std::destroy_at(side + i); }, threads);
    alloc.deallocate(side, n);
    return;
  }
  std::vector<size_t> source(n, n);  // the item each place takes; n: not chosen yet
  std::vector<bool> taken(n, false);
  for (size_t r = 0; r < from.size(); ++r) {
    source[r] = from[r];
    taken[from[r]] = true;
  }
  size_t spare = from.size();  // places past the kept ones take the dropped items, in any order
  for (size_t i = 0; i < n; ++i) {
    if (!taken[i]) source[spare++] = i;
  }
  std::vector<bool> done(n, false);
  for (size_t i = 0; i < n; ++i) {
    if (done[i] || source[i] == i) continue;
    T held = std::move(items[i]);
    size_t place = i;
    while (source[place] != i) {
      items[place] = std::move(items[source[place]]);
      done[place] = true;
      place = source[place];
    }
    items[place] = std::move(held);
    done[place] = true;
  }
  items.erase(items.begin() + static_cast<std::ptrdiff_t>(from.size()), items.end());
}

// Keeps the first item of each run, in run order, after `fold(kept, rest)` got the positions of
// the others of its run; folds run on several threads, each on its own run. Runs of one item,
// the most, are left alone.
template <class T, class Fold>
void collapse(std::vector<T>& items, const Runs& runs, Fold fold, unsigned threads, std::vector<T>* room = nullptr) {
  const size_t count = runs.starts.size() - 1;
  std::vector<size_t> merged;  // the runs of more than one item
  for (size_t r = 0; r < count; ++r) {
    if (runs.starts[r + 1] - runs.starts[r] > 1) merged.push_back(r);
  }
  parallel_chunks(merged.size(), CHUNK, [&](size_t m) {
    const size_t r = merged[m];
    const size_t* first = runs.order.data() + runs.starts[r];
    fold(items[*first], std::span<const size_t>(first + 1, runs.starts[r + 1] - runs.starts[r] - 1));
  }, threads);
  std::vector<size_t> from(count);
  for (size_t r = 0; r < count; ++r) from[r] = runs.order[runs.starts[r]];
  gather(items, from, threads, room);
}

// Drops every item of a run but the first, untouched.
template <class T>
void keep_first(std::vector<T>& items, const Runs& runs, unsigned threads, std::vector<T>* room = nullptr) {
  collapse(items, runs, [](T&, std::span<const size_t>) {}, threads, room);
}

}  // namespace

// The ids of the nodes and of the edges as the last sort given this order met them, and how it
// ordered them.
struct CanonicalOrder::Learnt {
  std::vector<std::string> node_ids;
  std::optional<Runs> nodes;  ///< none until a sort learnt it
  std::vector<std::string> edge_ids;
  std::optional<Runs> edges;
  /// Emptied nodes and edges, the room the next sort moves them into (see `gather`).
  std::vector<Node> node_room;
  std::vector<Edge> edge_room;
};

CanonicalOrder::CanonicalOrder() = default;
CanonicalOrder::~CanonicalOrder() = default;

namespace {

// Whether `ids` are the ids of `items`, in order.
template <class T>
bool same_ids(const std::vector<std::string>& ids, const std::vector<T>& items, unsigned threads) {
  if (ids.size() != items.size()) return false;
  std::atomic<bool> same{true};
  parallel_chunks(items.size(), CHUNK, [&](size_t i) {
    if (same.load(std::memory_order_relaxed) && ids[i] != items[i].id) same.store(false, std::memory_order_relaxed);
  }, threads);
  return same.load();
}

// The runs of `items` by id: those learnt when the ids are the ones met last, else made and
// learnt with the ids.
template <class T>
const Runs& id_runs(const std::vector<T>& items, std::vector<std::string>* ids, std::optional<Runs>* runs, Runs& made,
                    unsigned threads) {
  if (ids && *runs && same_ids(*ids, items, threads)) return **runs;
  made = text_runs(items.size(), [&](size_t i) -> std::string_view { return items[i].id; }, threads);
  if (!ids) return made;
  ids->resize(items.size());
  parallel_chunks(items.size(), CHUNK, [&](size_t i) { (*ids)[i] = items[i].id; }, threads);
  *runs = made;
  return made;
}

}  // namespace

void Graph::canonicalize(unsigned threads) { canonicalize_with(nullptr, threads); }

void Graph::canonicalize(CanonicalOrder& order, unsigned threads) {
  if (!order.learnt_) order.learnt_ = std::make_unique<CanonicalOrder::Learnt>();
  canonicalize_with(order.learnt_.get(), threads);
}

void Graph::canonicalize_with(CanonicalOrder::Learnt* learnt, unsigned threads) {
  if (threads == 0) {
    // Below some tens of thousands of records, starting and joining threads costs more than
    // they bring; above, the moves of the records into place, spread over the threads, win.
    const bool large = nodes.size() + edges.size() >= PARALLEL_RECORDS_MIN;
    threads = large ? graph_threads() : 1;
  }

  // Nodes: the first node of each id survives whole; the others are dropped, nothing merged.
  {
    Runs made;
    keep_first(nodes, id_runs(nodes, learnt ? &learnt->node_ids : nullptr, learnt ? &learnt->nodes : nullptr, made,
                              threads),
               threads, learnt ? &learnt->node_room : nullptr);
  }

  // Edges: those of one id fold into the first, which keeps its own fields and gains the others'
  // evidence.
  {
    parallel_chunks(edges.size(), CHUNK, [&](size_t i) { sort_evidence(edges[i].evidence); }, threads);
    Runs made;
    const Runs& runs =
        id_runs(edges, learnt ? &learnt->edge_ids : nullptr, learnt ? &learnt->edges : nullptr, made, threads);
    collapse(edges, runs, [&](Edge& first, std::span<const size_t> rest) {
      for (size_t k : rest) {
        auto& more = edges[k].evidence;
        first.evidence.insert(first.evidence.end(), std::make_move_iterator(more.begin()),
                              std::make_move_iterator(more.end()));
      }
      sort_evidence(first.evidence);
    }, threads, learnt ? &learnt->edge_room : nullptr);
  }

  // Unresolved items: the sort key is every field, so neighbours that are equal are duplicates.
  keep_first(unresolved, stable_runs(unresolved.size(), [&](size_t i) {
    const Unresolved& u = unresolved[i];
    return std::tie(u.kind, u.detail, u.evidence);
  }, [&](size_t a, size_t b) { return unresolved[a] == unresolved[b]; }, threads), threads);

  // Findings: by place then rule; only a finding equal to the one kept just before it goes.
  keep_first(findings, stable_runs(findings.size(), [&](size_t i) {
    const Finding& f = findings[i];
    return std::tie(f.evidence.repo, f.evidence.path, f.evidence.line, f.evidence.column, f.rule);
  }, [&](size_t a, size_t b) { return same_finding(findings[a], findings[b]); }, threads), threads);
}

}  // namespace tiravelon
