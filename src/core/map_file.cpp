// Writing and reading the map's JSON text. The writers append straight into one growable buffer;
// the reader is a hand-written parser over the whole text that decodes records as it goes, so it
// can refuse duplicate fields, tell "1" from "1.0" and report where it stopped. Records nest a
// fixed few levels deep; attribute values and skipped values, which may nest arbitrarily, are
// read with an explicit stack, never by recursion.

#include "core/map_file.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <atomic>
#include <exception>
#include <functional>
#include <future>
#include <limits>
#include <memory>
#include <thread>

#include <fmt/format.h>

#include "core/i18n.hpp"
#include "core/parallel.hpp"
#include "core/text.hpp"

namespace tiravelon {

namespace {

using json = nlohmann::json;

/// Length of the valid UTF-8 sequence starting at `s[i]`, or 0 when the bytes there are not one.
size_t utf8_length(std::string_view s, size_t i) {
  const auto at = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
  const auto cont = [&](size_t k) { return i + k < s.size() && (at(k) & 0xC0) == 0x80; };
  const unsigned char c = at(0);
  if (c < 0x80) return 1;
  if (c < 0xC2) return 0;
  if (c < 0xE0) return cont(1) ? 2 : 0;
  if (c < 0xF0) {
    if (!cont(1) || !cont(2)) return 0;
    if (c == 0xE0 && at(1) < 0xA0) return 0;   // overlong
    if (c == 0xED && at(1) >= 0xA0) return 0;  // surrogate
    return 3;
  }
  if (c < 0xF5) {
    if (!cont(1) || !cont(2) || !cont(3)) return 0;
    if (c == 0xF0 && at(1) < 0x90) return 0;   // overlong
    if (c == 0xF4 && at(1) >= 0x90) return 0;  // above U+10FFFF
    return 4;
  }
  return 0;
}

void append_utf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

constexpr std::string_view REPLACEMENT_CHARACTER = "\xEF\xBF\xBD";

}  // namespace

// ---------------------------------------------------------------------------------------------
// Writing

namespace {

// Whether the eight bytes at `p` are all printable ASCII other than '"' and '\\', which a JSON
// string holds as they are. The tests are the usual word-at-a-time ones: a byte below n shows as
// a high bit of (w - n in each byte) & ~w, exactly when some byte is.
bool plain_word(const char* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  constexpr uint64_t ONES = 0x0101010101010101ull;
  constexpr uint64_t HIGHS = 0x8080808080808080ull;
  const auto has_zero = [&](uint64_t x) { return ((x - ONES) & ~x & HIGHS) != 0; };
  if (w & HIGHS) return false;
  if (((w - ONES * 0x20) & ~w & HIGHS) != 0) return false;
  return !has_zero(w ^ (ONES * '"')) && !has_zero(w ^ (ONES * '\\'));
}

}  // namespace

void append_json_string(std::string& out, std::string_view s) {
  static constexpr char HEX[] = "0123456789abcdef";
  out.push_back('"');
  size_t run = 0;  // start of the bytes not yet copied
  size_t i = 0;
  while (i < s.size()) {
    // Eight plain bytes at a time: most of a map's texts need no escape at all.
    while (i + 8 <= s.size() && plain_word(s.data() + i)) i += 8;
    if (i >= s.size()) break;
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\' && c < 0x80) {
      ++i;
      continue;
    }
    if (c >= 0x80) {
      const size_t len = utf8_length(s, i);
      if (len != 0) {
        i += len;
        continue;
      }
    }
    out.append(s.data() + run, i - run);
    switch (c) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\b': out.append("\\b"); break;
      case '\t': out.append("\\t"); break;
      case '\n': out.append("\\n"); break;
      case '\f': out.append("\\f"); break;
      case '\r': out.append("\\r"); break;
      default:
        if (c < 0x20) {
          out.append("\\u00");
          out.push_back(HEX[c >> 4]);
          out.push_back(HEX[c & 0xF]);
        } else {
          out.append(REPLACEMENT_CHARACTER);  // a byte that is no part of valid UTF-8
        }
    }
    ++i;
    run = i;
  }
  out.append(s.data() + run, s.size() - run);
  out.push_back('"');
}

JsonWriter::JsonWriter(std::string& out, JsonLayout layout, unsigned level)
    : out_(out), pretty_(layout == JsonLayout::pretty), level_(level) {}

void JsonWriter::resume_object(bool has_members) { has_items_.push_back(has_members); }
void JsonWriter::resume_array(bool has_elements) { has_items_.push_back(has_elements); }

void JsonWriter::raw_value(std::string_view json) {
  before_value();
  out_.append(json);
}

namespace {

// Elements per slice written on one thread.
constexpr size_t SLICE = 2048;
// Bytes reserved per element of a slice.
constexpr size_t RECORD_BYTES = 1024;

// Elements `[first, end)` of an array nested `depth` levels deep, each written by `write`, into
// `text`: a slice that begins with its separator, as a writer going through the whole array puts
// it there.
template <class Write>
void write_slice(std::string& text, JsonLayout layout, unsigned depth, size_t first, size_t end, Write&& write) {
  // Room for records of a generous size up front: pages never written cost nothing, while
  // growing the text copies it and touches new pages again.
  text.reserve((end - first) * RECORD_BYTES);
  JsonWriter slice(text, layout, depth);
  slice.resume_array(true);
  for (size_t i = first; i < end; ++i) write(slice, i);
}

}  // namespace

std::vector<std::string> JsonWriter::element_slices(JsonLayout layout, unsigned depth, size_t count,
                                                    const std::function<void(JsonWriter&, size_t)>& write,
                                                    unsigned threads) {
  const size_t slices = (count + SLICE - 1) / SLICE;
  std::vector<std::string> texts(slices);
  // Each slice begins with its separator; `splice` drops the one before the array's first element.
  parallel_for(slices, [&](size_t k) {
    write_slice(texts[k], layout, depth, k * SLICE, std::min(count, (k + 1) * SLICE), write);
  }, count < 2 * SLICE ? 1 : threads);
  return texts;
}

void JsonWriter::splice(std::vector<std::string>& slices, unsigned threads) {
  if (slices.empty()) return;
  const size_t skip = has_items_.back() ? 0 : 1;  // the first slice's comma
  std::vector<size_t> at(slices.size() + 1, out_.size());
  for (size_t k = 0; k < slices.size(); ++k) at[k + 1] = at[k] + slices[k].size() - (k == 0 ? skip : 0);
  // One copy, on several threads: each thread also takes the first touch of the new pages it
  // fills and frees its slice, which would otherwise fall on this thread alone.
  out_.resize_and_overwrite(at.back(), [&](char* buffer, size_t size) noexcept {
    const auto copy = [&](size_t k) {
      const size_t from = k == 0 ? skip : 0;
      std::memcpy(buffer + at[k], slices[k].data() + from, slices[k].size() - from);
      std::string().swap(slices[k]);
    };
    try {
      parallel_for(slices.size(), copy, slices.size() < 4 ? 1 : threads);
    } catch (...) {
      // No thread could be started: the slices not copied yet (those not emptied) are copied here.
      for (size_t k = 0; k < slices.size(); ++k) {
        if (!slices[k].empty()) copy(k);
      }
    }
    return size;
  });
  has_items_.back() = true;
}

void JsonWriter::elements(size_t count, const std::function<void(JsonWriter&, size_t)>& write, unsigned threads) {
  if (count < 2 * SLICE || threads < 2) {
    for (size_t i = 0; i < count; ++i) write(*this, i);
    return;
  }
  std::vector<std::string> slices =
      element_slices(pretty_ ? JsonLayout::pretty : JsonLayout::compact, depth() - 1, count, write, threads);
  splice(slices, threads);
}

void JsonWriter::line_break() {
  out_.push_back('\n');
  out_.append(2 * (level_ + has_items_.size()), ' ');
}

void JsonWriter::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (has_items_.empty()) return;
  if (has_items_.back()) {
    out_.push_back(',');
  } else {
    has_items_.back() = true;
  }
  if (pretty_) line_break();
}

void JsonWriter::begin_object() {
  before_value();
  out_.push_back('{');
  has_items_.push_back(false);
}

void JsonWriter::end_object() {
  const bool had = has_items_.back();
  has_items_.pop_back();
  if (had && pretty_) line_break();
  out_.push_back('}');
}

void JsonWriter::begin_array() {
  before_value();
  out_.push_back('[');
  has_items_.push_back(false);
}

void JsonWriter::end_array() {
  const bool had = has_items_.back();
  has_items_.pop_back();
  if (had && pretty_) line_break();
  out_.push_back(']');
}

void JsonWriter::key(std::string_view k) {
  if (has_items_.back()) {
    out_.push_back(',');
  } else {
    has_items_.back() = true;
  }
  if (pretty_) line_break();
  append_json_string(out_, k);
  out_.append(pretty_ ? ": " : ":");
  after_key_ = true;
}

void JsonWriter::string(std::string_view s) {
  before_value();
  append_json_string(out_, s);
}

void JsonWriter::signed_number(int64_t n) {
  before_value();
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, n);
  out_.append(buf, r.ptr);
}

void JsonWriter::unsigned_number(uint64_t n) {
  before_value();
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, n);
  out_.append(buf, r.ptr);
}

void JsonWriter::number(double d) {
  if (!std::isfinite(d)) {
    null();
    return;
  }
  before_value();
  char buf[40];
  auto r = std::to_chars(buf, buf + sizeof buf, d);  // shortest form that reads back the same
  const std::string_view text(buf, static_cast<size_t>(r.ptr - buf));
  out_.append(text);
  // Keep a whole float recognisable as a float, so it reads back as one.
  if (text.find_first_of(".e") == std::string_view::npos) out_.append(".0");
}

void JsonWriter::boolean(bool b) {
  before_value();
  out_.append(b ? "true" : "false");
}

void JsonWriter::null() {
  before_value();
  out_.append("null");
}

void JsonWriter::value(const json& root) {
  struct Frame {
    const json* v;
    json::object_t::const_iterator member;  // objects
    size_t index = 0;                        // arrays
  };
  std::vector<Frame> stack;
  // Writes a scalar at once, or opens a container and stacks it.
  const auto start = [&](const json& v) {
    switch (v.type()) {
      case json::value_t::object:
        begin_object();
        stack.push_back({&v, v.get_ref<const json::object_t&>().begin()});
        break;
      case json::value_t::array:
        begin_array();
        stack.push_back({&v, {}});
        break;
      case json::value_t::string: string(v.get_ref<const std::string&>()); break;
      case json::value_t::boolean: boolean(v.get<bool>()); break;
      case json::value_t::number_integer: number(v.get<int64_t>()); break;
      case json::value_t::number_unsigned: number(v.get<uint64_t>()); break;
      case json::value_t::number_float: number(v.get<double>()); break;
      case json::value_t::binary:
        begin_array();
        for (uint8_t b : v.get_binary()) number(b);
        end_array();
        break;
      case json::value_t::null:
      case json::value_t::discarded: null(); break;
    }
  };
  start(root);
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.v->is_object()) {
      if (f.member == f.v->get_ref<const json::object_t&>().end()) {
        stack.pop_back();
        end_object();
        continue;
      }
      const auto& [k, child] = *f.member;
      ++f.member;
      key(k);
      start(child);  // may grow the stack; `f` is not used after this
    } else {
      const auto& items = f.v->get_ref<const json::array_t&>();
      if (f.index == items.size()) {
        stack.pop_back();
        end_array();
        continue;
      }
      start(items[f.index++]);
    }
  }
}

void write_json(std::string& out, const json& v, JsonLayout layout, unsigned level) {
  JsonWriter w(out, layout, level);
  w.value(v);
}

std::string json_text(const json& v, JsonLayout layout) {
  std::string out;
  write_json(out, v, layout);
  return out;
}

namespace {

void write_attrs_member(JsonWriter& w, const Attrs& attrs) {
  if (attrs.empty()) return;
  w.key("attrs");
  w.begin_object();
  for (const auto& [k, v] : attrs) {
    w.key(k);
    w.value(v);
  }
  w.end_object();
}

}  // namespace

void write_evidence(JsonWriter& w, const Evidence& e) {
  w.begin_object();
  w.key("repo");
  w.string(e.repo);
  if (e.commit) {
    w.key("commit");
    w.string(*e.commit);
  }
  w.key("path");
  w.string(e.path);
  w.key("line");
  w.number(e.line);
  w.key("column");
  w.number(e.column);
  w.key("hash");
  w.string(e.hash);
  w.end_object();
}

void write_finding(JsonWriter& w, const Finding& f) {
  w.begin_object();
  w.key("rule");
  w.string(f.rule);
  w.key("subject");
  w.string(f.subject);
  w.key("message");
  w.string(f.message);
  w.key("confidence");
  w.string(name_of(f.confidence));
  write_attrs_member(w, f.attrs);
  w.key("evidence");
  write_evidence(w, f.evidence);
  w.end_object();
}

void write_unresolved(JsonWriter& w, const Unresolved& u) {
  w.begin_object();
  w.key("kind");
  w.string(u.kind);
  w.key("detail");
  w.string(u.detail);
  w.key("evidence");
  write_evidence(w, u.evidence);
  w.end_object();
}

void write_node(JsonWriter& w, const Node& n) {
  w.begin_object();
  w.key("id");
  w.string(n.id);
  w.key("type");
  w.string(name_of(n.type));
  w.key("name");
  w.string(n.name);
  if (n.parent) {
    w.key("parent");
    w.string(*n.parent);
  }
  write_attrs_member(w, n.attrs);
  w.end_object();
}

void write_edge(JsonWriter& w, const Edge& e) {
  w.begin_object();
  w.key("id");
  w.string(e.id);
  w.key("type");
  w.string(name_of(e.type));
  w.key("source");
  w.string(e.source);
  w.key("target");
  w.string(e.target);
  w.key("provenance");
  w.string(name_of(e.provenance));
  if (e.rule) {
    w.key("rule");
    w.string(*e.rule);
  }
  if (e.confidence) {
    w.key("confidence");
    w.string(name_of(*e.confidence));
  }
  write_attrs_member(w, e.attrs);
  write_evidence_list_member(w, e.evidence);
  w.end_object();
}

void write_evidence_list_member(JsonWriter& w, std::span<const Evidence> evidence) {
  w.key("evidence");
  w.begin_array();
  for (const Evidence& e : evidence) write_evidence(w, e);
  w.end_array();
}

void write_findings_member(JsonWriter& w, std::string_view key, std::span<const Finding> findings) {
  w.key(key);
  w.begin_array();
  for (const Finding& f : findings) write_finding(w, f);
  w.end_array();
}

void write_optional_evidence_member(JsonWriter& w, const Evidence* evidence) {
  w.key("evidence");
  if (evidence) {
    write_evidence(w, *evidence);
  } else {
    w.null();
  }
}

// The map around its four lists (nodes, edges, unresolved items, findings): `list(w, k)` writes
// list k as the elements of the array `w` just opened. Findings are left out when there are none.
template <class List>
void write_layout(JsonWriter& w, const Graph& g, List&& list) {
  w.begin_object();
  w.key("schema");
  w.string(g.schema);
  w.key("generator");
  w.string(g.generator);
  w.key("target");
  w.string(g.target);
  constexpr std::string_view KEYS[] = {"nodes", "edges", "unresolved", "findings"};
  for (size_t k = 0; k < 4; ++k) {
    if (k == 3 && g.findings.empty()) break;
    w.key(KEYS[k]);
    w.begin_array();
    list(w, k);
    w.end_array();
  }
  w.end_object();
}

// The element count of list k of `write_layout` and the writer of its element i.
size_t list_size(const Graph& g, size_t k) {
  return k == 0 ? g.nodes.size() : k == 1 ? g.edges.size() : k == 2 ? g.unresolved.size() : g.findings.size();
}

void write_list_element(JsonWriter& out, const Graph& g, size_t k, size_t i) {
  switch (k) {
    case 0:
      return write_node(out, g.nodes[i]);
    case 1:
      return write_edge(out, g.edges[i]);
    case 2:
      return write_unresolved(out, g.unresolved[i]);
    default:
      return write_finding(out, g.findings[i]);
  }
}

void write_graph(JsonWriter& w, const Graph& g) {
  // Every list is written ahead in slices on several threads, so that the text is then put
  // together in one buffer sized once, with no growing copy.
  const unsigned threads = graph_threads();
  const JsonLayout layout = w.pretty() ? JsonLayout::pretty : JsonLayout::compact;
  const unsigned depth = w.depth() + 1;
  std::vector<std::string> lists[4];
  size_t bytes = 4096 + g.schema.size() + g.generator.size() + g.target.size();
  for (size_t k = 0; k < 4; ++k) {
    lists[k] = JsonWriter::element_slices(
        layout, depth, list_size(g, k), [&g, k](JsonWriter& out, size_t i) { write_list_element(out, g, k, i); },
        threads);
    for (const std::string& slice : lists[k]) bytes += slice.size();
  }
  w.reserve(bytes);
  write_layout(w, g, [&](JsonWriter& out, size_t k) { out.splice(lists[k], threads); });
}

json node_type_value(NodeType t) { return json(std::string(name_of(t))); }

std::string Graph::to_json() const {
  std::string out;
  out.reserve(128);
  JsonWriter w(out, JsonLayout::pretty);
  write_graph(w, *this);
  out.push_back('\n');
  return out;
}

bool Graph::write_json(const std::function<bool(std::string_view)>& put) const {
  // The slices of the four lists, in text order, each made on whichever worker takes it next.
  struct Slice {
    size_t list, first, end;
  };
  std::vector<Slice> slices;
  for (size_t k = 0; k < 4; ++k) {
    for (size_t i = 0; i < list_size(*this, k); i += SLICE) slices.push_back({k, i, std::min(list_size(*this, k), i + SLICE)});
  }
  std::vector<std::string> texts(slices.size());
  std::vector<std::exception_ptr> errors(slices.size());
  std::unique_ptr<std::atomic<bool>[]> made(new std::atomic<bool>[slices.size()]);
  for (size_t n = 0; n < slices.size(); ++n) made[n].store(false, std::memory_order_relaxed);
  std::atomic<size_t> next{0};
  std::atomic<bool> stop{false};
  auto work = [&] {
    for (size_t n = next.fetch_add(1); n < slices.size() && !stop.load(); n = next.fetch_add(1)) {
      const Slice& s = slices[n];
      try {
        // The elements of an array of the map object.
        write_slice(texts[n], JsonLayout::pretty, 1, s.first, s.end,
                    [&](JsonWriter& out, size_t i) { write_list_element(out, *this, s.list, i); });
      } catch (...) {
        errors[n] = std::current_exception();
      }
      made[n].store(true, std::memory_order_release);
      made[n].notify_one();
    }
  };

  bool ok = true;
  std::string glue;
  {
    std::vector<std::jthread> workers;
    // Made ahead on the workers; the stop and the join come with the first way out.
    struct Stop {
      std::atomic<bool>& stop;
      ~Stop() { stop.store(true); }
    } stopping{stop};
    for (unsigned t = 0; t < std::min<size_t>(graph_threads(), slices.size()); ++t) workers.emplace_back(work);
    auto send = [&](std::string_view piece) {
      if (ok && !piece.empty()) ok = put(piece);
      if (!ok) stop.store(true);
    };
    size_t n = 0;
    JsonWriter w(glue, JsonLayout::pretty);
    write_layout(w, *this, [&](JsonWriter& out, size_t k) {
      send(glue);
      glue.clear();
      for (bool first = true; n < slices.size() && slices[n].list == k; ++n, first = false) {
        if (!ok) continue;  // the workers stopped: what is left is never made
        made[n].wait(false, std::memory_order_acquire);
        if (errors[n]) std::rethrow_exception(errors[n]);
        // The separator before an array's first element is dropped, as `splice` drops it.
        send(std::string_view(texts[n]).substr(first ? 1 : 0));
        std::string().swap(texts[n]);
        out.continued_array();
      }
    });
  }
  glue.push_back('\n');
  if (ok) ok = put(glue);
  return ok;
}

namespace {

// Whether two values are written the same: of the same types all through, floats bit for bit.
// The library's own comparison takes 1 and 1.0, or 0.0 and -0.0, for equal.
bool written_alike(const nlohmann::json& a, const nlohmann::json& b) {
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case nlohmann::json::value_t::object: {
      if (a.size() != b.size()) return false;
      for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
        if (i.key() != j.key() || !written_alike(*i, *j)) return false;
      }
      return true;
    }
    case nlohmann::json::value_t::array: {
      if (a.size() != b.size()) return false;
      for (size_t i = 0; i < a.size(); ++i) {
        if (!written_alike(a[i], b[i])) return false;
      }
      return true;
    }
    case nlohmann::json::value_t::number_float:
      return std::bit_cast<uint64_t>(a.get<double>()) == std::bit_cast<uint64_t>(b.get<double>());
    default:
      return a == b;
  }
}

// The same for attribute maps, compared where they lie: taken as JSON values, both maps were
// copied whole for each comparison.
bool written_alike(const Attrs& a, const Attrs& b) {
  if (a.size() != b.size()) return false;
  for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
    if (i->first != j->first || !written_alike(i->second, j->second)) return false;
  }
  return true;
}

// Whether two elements of one id are written alike: every other field equal, the attributes of
// the same types all through. Each field is compared once (a member added to `Node` or `Edge`
// must be compared here too); those most likely to differ first.
bool alike(const Node& a, const Node& b) {
  return a.type == b.type && a.name == b.name && a.parent == b.parent && written_alike(a.attrs, b.attrs);
}

bool same_evidence(const std::vector<Evidence>& a, const std::vector<Evidence>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const Evidence& x = a[i];
    const Evidence& y = b[i];
    if (x.line != y.line || x.column != y.column || x.hash != y.hash || x.path != y.path || x.repo != y.repo ||
        x.commit != y.commit) {
      return false;
    }
  }
  return true;
}

bool alike(const Edge& a, const Edge& b) {
  return a.type == b.type && a.provenance == b.provenance && a.confidence == b.confidence && a.rule == b.rule &&
         a.source == b.source && a.target == b.target && same_evidence(a.evidence, b.evidence) &&
         written_alike(a.attrs, b.attrs);
}

// For each element of `now`, the index of the element of the same id in `last`, when both are
// written alike; -1 otherwise. Both lists are in the canonical order, by id: walks side by side
// pair them (lists in any other order only pair fewer, since each pair is compared whole).
template <class T>
std::vector<int64_t> unchanged_in(const std::vector<T>& now, const std::vector<T>* last) {
  std::vector<int64_t> at(now.size(), -1);
  if (!last || last->empty()) return at;
  // Each run of elements walks on its own from where its first id falls in `last`.
  constexpr size_t RUN = 1024;
  parallel_for((now.size() + RUN - 1) / RUN, [&](size_t r) {
    const size_t first = r * RUN, end = std::min(now.size(), first + RUN);
    size_t j = static_cast<size_t>(
        std::lower_bound(last->begin(), last->end(), now[first].id, [](const T& e, const std::string& id) { return e.id < id; }) -
        last->begin());
    for (size_t i = first; i < end; ++i) {
      // One comparison of the ids says both which comes first and whether they are equal.
      int order = 1;
      while (j < last->size() && (order = (*last)[j].id.compare(now[i].id)) < 0) ++j;
      if (j == last->size()) break;
      if (order == 0 && alike((*last)[j], now[i])) at[i] = static_cast<int64_t>(j);
    }
  }, now.size() < 2 * RUN ? 1 : graph_threads());
  return at;
}

// One list of the compact text, its elements in slices: each element either taken from the last
// text (`from_last`) or written anew into its slice's own text, `at` and `size` saying where.
struct ListPieces {
  struct Piece {
    bool from_last = false;
    size_t at = 0;
    size_t size = 0;
  };
  std::vector<Piece> pieces;       // one per element
  std::vector<std::string> fresh;  // one per slice: the elements written anew
  size_t bytes = 0;                // of the elements and their commas, in the text
};

// The pieces of a list of `count` elements, element i written by `write` unless `reused(i)`
// gives where it lies in the last text.
template <class Write, class Reused>
ListPieces list_pieces(size_t count, Write&& write, Reused&& reused) {
  ListPieces list;
  list.pieces.resize(count);
  const size_t slices = (count + SLICE - 1) / SLICE;
  list.fresh.resize(slices);
  std::vector<size_t> bytes(slices, 0);
  parallel_for(slices, [&](size_t k) {
    std::string& text = list.fresh[k];
    JsonWriter slice(text, JsonLayout::compact, 2);
    slice.resume_array(true);
    for (size_t i = k * SLICE; i < std::min(count, (k + 1) * SLICE); ++i) {
      ListPieces::Piece& piece = list.pieces[i];
      if (std::optional<std::pair<size_t, size_t>> old = reused(i)) {
        piece = {true, old->first, old->second - old->first};
      } else {
        const size_t before = text.size();
        write(slice, i);
        piece = {false, before + 1, text.size() - before - 1};  // after its comma
      }
      bytes[k] += piece.size;
    }
  }, count < 2 * SLICE ? 1 : graph_threads());
  for (size_t b : bytes) list.bytes += b;
  if (count > 0) list.bytes += count - 1;
  return list;
}

// The elements of `list` with the commas between them, at `to`; `spans` gets where each lies in
// the text that `to` begins at `base` of.
void fill_list(char* to, size_t base, const ListPieces& list, std::string_view last_text,
               std::vector<std::pair<size_t, size_t>>* spans) {
  const size_t count = list.pieces.size();
  const size_t slices = list.fresh.size();
  // Where each slice's first element (its comma first, but for the list's very first) begins.
  std::vector<size_t> start(slices + 1, 0);
  for (size_t k = 0; k < slices; ++k) {
    size_t size = 0;
    for (size_t i = k * SLICE; i < std::min(count, (k + 1) * SLICE); ++i) size += list.pieces[i].size + (i > 0 ? 1 : 0);
    start[k + 1] = start[k] + size;
  }
  if (spans) spans->assign(count, {0, 0});
  parallel_for(slices, [&](size_t k) {
    size_t at = start[k];
    for (size_t i = k * SLICE; i < std::min(count, (k + 1) * SLICE); ++i) {
      if (i > 0) to[at++] = ',';
      const ListPieces::Piece& piece = list.pieces[i];
      const char* from = piece.from_last ? last_text.data() + piece.at : list.fresh[k].data() + piece.at;
      std::memcpy(to + at, from, piece.size);
      if (spans) (*spans)[i] = {base + at, base + at + piece.size};
      at += piece.size;
    }
  }, slices < 4 ? 1 : graph_threads());
}

}  // namespace

std::string compact_json_reusing(const Graph& g, CompactSpans& spans, const Graph* last, std::string_view last_text,
                                 const CompactSpans* last_spans) {
  const bool can = last && last_spans && last_spans->nodes.size() == last->nodes.size() &&
                   last_spans->edges.size() == last->edges.size();
  // The unresolved items and the findings are written anew, each on one thread, beside the nodes
  // and edges (on the calling thread when no other can start).
  constexpr auto beside = std::launch::async | std::launch::deferred;
  auto none_reused = [](size_t) { return std::optional<std::pair<size_t, size_t>>(); };
  std::future<ListPieces> unresolved = std::async(beside, [&] {
    return list_pieces(g.unresolved.size(), [&](JsonWriter& w, size_t i) { write_unresolved(w, g.unresolved[i]); },
                       none_reused);
  });
  std::future<ListPieces> findings = std::async(beside, [&] {
    return list_pieces(g.findings.size(), [&](JsonWriter& w, size_t i) { write_finding(w, g.findings[i]); },
                       none_reused);
  });
  const std::vector<int64_t> old_nodes = unchanged_in(g.nodes, can ? &last->nodes : nullptr);
  const std::vector<int64_t> old_edges = unchanged_in(g.edges, can ? &last->edges : nullptr);
  auto span_of = [](const std::vector<std::pair<size_t, size_t>>* at, int64_t j) -> std::optional<std::pair<size_t, size_t>> {
    if (j < 0) return std::nullopt;
    return (*at)[static_cast<size_t>(j)];
  };
  const auto* old_node_spans = can ? &last_spans->nodes : nullptr;
  const auto* old_edge_spans = can ? &last_spans->edges : nullptr;
  ListPieces lists[4];
  lists[0] = list_pieces(g.nodes.size(), [&](JsonWriter& w, size_t i) { write_node(w, g.nodes[i]); },
                         [&](size_t i) { return span_of(old_node_spans, old_nodes[i]); });
  lists[1] = list_pieces(g.edges.size(), [&](JsonWriter& w, size_t i) { write_edge(w, g.edges[i]); },
                         [&](size_t i) { return span_of(old_edge_spans, old_edges[i]); });
  lists[2] = unresolved.get();
  lists[3] = findings.get();

  // The frame around the lists, written with the lists empty: where each list's elements go.
  std::string frame;
  size_t where[4] = {0, 0, 0, 0};
  {
    JsonWriter w(frame, JsonLayout::compact);
    write_layout(w, g, [&](JsonWriter&, size_t k) { where[k] = frame.size(); });
  }
  size_t total = frame.size();
  for (const ListPieces& list : lists) total += list.bytes;
  std::string out;
  out.resize_and_overwrite(total, [&](char* buffer, size_t size) noexcept {
    // Frame pieces and lists in text order; the lists are filled on several threads.
    size_t from = 0, at = 0;
    for (size_t k = 0; k < 4; ++k) {
      if (k == 3 && g.findings.empty()) break;
      std::memcpy(buffer + at, frame.data() + from, where[k] - from);
      at += where[k] - from;
      from = where[k];
      try {
        fill_list(buffer + at, at, lists[k], last_text, k == 0 ? &spans.nodes : k == 1 ? &spans.edges : nullptr);
      } catch (...) {
        // No thread could start: the text stays short of its end, and is made again below.
        return size_t{0};
      }
      at += lists[k].bytes;
    }
    std::memcpy(buffer + at, frame.data() + from, frame.size() - from);
    return size;
  });
  if (out.size() != total) {
    // Without the spans, the next text is written whole.
    spans = {};
    return g.to_compact_json();
  }
  return out;
}

std::string Graph::to_compact_json() const {
  std::string out;
  out.reserve(128);
  JsonWriter w(out, JsonLayout::compact);
  write_graph(w, *this);
  return out;
}

// ---------------------------------------------------------------------------------------------
// Reading

namespace {

constexpr unsigned MAX_DEPTH = 128;

class Reader;

/// One field of a record: its key, whether an object must give it, whether the list form may
/// leave it off at the end, and how its value is read (null included where it means absent).
template <class Rec>
struct Field {
  std::string_view name;
  bool required;
  bool tail_default;
  bool (*read)(Reader&, Rec&);
};

/// The accepted names of an enumeration, for the message that refuses another.
template <class E, size_t N>
std::string accepted_names(const E (&values)[N]) {
  std::string out;
  for (E v : values) {
    if (!out.empty()) out.append(", ");
    out.append("`").append(name_of(v)).append("`");
  }
  return out;
}

constexpr Provenance PROVENANCES[] = {Provenance::extrait, Provenance::resolu};
constexpr Confidence CONFIDENCES[] = {Confidence::haute, Confidence::moyenne, Confidence::basse};

class Reader {
 public:
  explicit Reader(std::string_view text) : s_(text) {}

  /// The error recorded first, with its place.
  ReadError error() const {
    auto [line, column] = LineIndex(s_).chars(error_at_);
    return ReadError{message_, line, column};
  }

  bool fail(std::string message, size_t at) {
    if (message_.empty()) {
      message_ = std::move(message);
      error_at_ = at;
    }
    return false;
  }

  void ws() {
    while (pos_ < s_.size()) {
      const char c = s_[pos_];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
      ++pos_;
    }
  }

  /// The byte at the read position, or -1 at the end of the text.
  int peek() const { return pos_ < s_.size() ? static_cast<unsigned char>(s_[pos_]) : -1; }

  /// Whitespace, then the end of the text.
  bool finish() {
    ws();
    if (pos_ != s_.size()) return fail("caractères après la valeur JSON", pos_);
    return true;
  }

  // --- JSON tokens -----------------------------------------------------------------------

  bool enter(size_t at) {
    if (++depth_ > MAX_DEPTH) return fail("imbrication de plus de 128 niveaux", at);
    return true;
  }
  void leave() { --depth_; }

  bool unexpected() {
    if (pos_ >= s_.size()) return fail("JSON mal formé : fin de texte inattendue", pos_);
    return fail("JSON mal formé : caractère inattendu", pos_);
  }

  bool expect(char c) {
    ws();
    if (peek() != static_cast<unsigned char>(c)) return unexpected();
    ++pos_;
    return true;
  }

  /// Consumes `word` ("null", "true", "false") at the read position.
  bool literal(std::string_view word) {
    if (s_.substr(pos_, word.size()) != word) return unexpected();
    pos_ += word.size();
    return true;
  }

  /// Whether the next value is `null`; consumes it when it is.
  bool take_null() {
    ws();
    if (s_.substr(pos_, 4) != "null") return false;
    pos_ += 4;
    return true;
  }

  /// A JSON string at the read position, appended to `out` (validated only when `out` is null).
  bool string_into(std::string* out) {
    const size_t at = pos_;
    ++pos_;  // the opening quotation mark
    for (;;) {
      const size_t run = pos_;
      while (pos_ < s_.size()) {
        const auto c = static_cast<unsigned char>(s_[pos_]);
        if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
        ++pos_;
      }
      if (out) out->append(s_.data() + run, pos_ - run);
      if (pos_ >= s_.size()) return fail("JSON mal formé : texte non terminé", at);
      const auto c = static_cast<unsigned char>(s_[pos_]);
      if (c == '"') {
        ++pos_;
        return true;
      }
      if (c < 0x20) return fail("JSON mal formé : caractère de contrôle dans un texte", pos_);
      if (c >= 0x80) {
        const size_t len = utf8_length(s_, pos_);
        if (len == 0) return fail("JSON mal formé : UTF-8 invalide", pos_);
        if (out) out->append(s_.data() + pos_, len);
        pos_ += len;
        continue;
      }
      if (!escape(out)) return false;
    }
  }

  bool hex4(uint32_t& cp) {
    if (s_.size() - pos_ < 4) return fail("JSON mal formé : échappement \\u incomplet", pos_);
    cp = 0;
    for (int k = 0; k < 4; ++k) {
      const char h = s_[pos_];
      cp <<= 4;
      if (h >= '0' && h <= '9') {
        cp |= static_cast<uint32_t>(h - '0');
      } else if (h >= 'a' && h <= 'f') {
        cp |= static_cast<uint32_t>(h - 'a' + 10);
      } else if (h >= 'A' && h <= 'F') {
        cp |= static_cast<uint32_t>(h - 'A' + 10);
      } else {
        return fail("JSON mal formé : chiffre hexadécimal attendu", pos_);
      }
      ++pos_;
    }
    return true;
  }

  /// An escape sequence; the read position is at its reverse solidus.
  bool escape(std::string* out) {
    const size_t at = pos_;
    ++pos_;
    if (pos_ >= s_.size()) return fail("JSON mal formé : texte non terminé", at);
    const char e = s_[pos_++];
    char plain = 0;
    switch (e) {
      case '"': plain = '"'; break;
      case '\\': plain = '\\'; break;
      case '/': plain = '/'; break;
      case 'b': plain = '\b'; break;
      case 'f': plain = '\f'; break;
      case 'n': plain = '\n'; break;
      case 'r': plain = '\r'; break;
      case 't': plain = '\t'; break;
      case 'u': {
        uint32_t cp = 0;
        if (!hex4(cp)) return false;
        if (cp >= 0xDC00 && cp <= 0xDFFF) return fail("JSON mal formé : demi-codet isolé", at);
        if (cp >= 0xD800 && cp <= 0xDBFF) {
          if (s_.substr(pos_, 2) != "\\u") return fail("JSON mal formé : demi-codet isolé", at);
          pos_ += 2;
          uint32_t low = 0;
          if (!hex4(low)) return false;
          if (low < 0xDC00 || low > 0xDFFF) return fail("JSON mal formé : demi-codet isolé", at);
          cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        }
        if (out) append_utf8(*out, cp);
        return true;
      }
      default: return fail("JSON mal formé : échappement inconnu", at);
    }
    if (out) out->push_back(plain);
    return true;
  }

  struct Number {
    size_t start = 0;
    size_t end = 0;
    bool negative = false;
    bool integer = true;  // written without fraction or exponent
  };

  /// The lexeme of a JSON number at the read position.
  bool lex_number(Number& n) {
    n.start = pos_;
    const auto digit = [&] { return pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9'; };
    const auto digits = [&] {
      if (!digit()) return false;
      while (digit()) ++pos_;
      return true;
    };
    if (peek() == '-') {
      n.negative = true;
      ++pos_;
    }
    if (peek() == '0') {
      ++pos_;
    } else if (!digits()) {
      return fail("JSON mal formé : nombre invalide", n.start);
    }
    if (peek() == '.') {
      ++pos_;
      n.integer = false;
      if (!digits()) return fail("JSON mal formé : nombre invalide", n.start);
    }
    if (peek() == 'e' || peek() == 'E') {
      ++pos_;
      n.integer = false;
      if (peek() == '+' || peek() == '-') ++pos_;
      if (!digits()) return fail("JSON mal formé : nombre invalide", n.start);
    }
    n.end = pos_;
    return true;
  }

  /// A JSON number as nlohmann holds it: unsigned or signed integer when written as a whole
  /// number that fits, else a float.
  bool number_into(json* out) {
    Number n;
    if (!lex_number(n)) return false;
    if (!out) return true;
    const char* first = s_.data() + n.start;
    const char* last = s_.data() + n.end;
    if (n.integer) {
      if (n.negative) {
        int64_t v = 0;
        if (auto r = std::from_chars(first, last, v); r.ec == std::errc() && r.ptr == last) {
          *out = v;
          return true;
        }
      } else {
        uint64_t v = 0;
        if (auto r = std::from_chars(first, last, v); r.ec == std::errc() && r.ptr == last) {
          *out = v;
          return true;
        }
      }
    }
    double d = 0;
    auto r = std::from_chars(first, last, d);
    if (r.ec == std::errc::result_out_of_range) {
      if (overflows(n)) return fail("nombre hors de portée", n.start);
      d = n.negative ? -0.0 : 0.0;  // too small to hold: it reads as zero
    } else if (r.ec != std::errc() || r.ptr != last) {
      return fail("JSON mal formé : nombre invalide", n.start);
    }
    *out = d;
    return true;
  }

  /// Whether an out-of-range number is too large (rather than too small) for a float.
  bool overflows(const Number& n) const {
    std::string_view text = s_.substr(n.start, n.end - n.start);
    if (!text.empty() && text[0] == '-') text.remove_prefix(1);
    const size_t e = text.find_first_of("eE");
    const std::string_view mantissa = text.substr(0, e);
    long long exponent = 0;
    if (e != std::string_view::npos) {
      std::string_view ex = text.substr(e + 1);
      const bool neg = !ex.empty() && ex[0] == '-';
      if (!ex.empty() && (ex[0] == '-' || ex[0] == '+')) ex.remove_prefix(1);
      for (char c : ex) {
        exponent = std::min<long long>(exponent * 10 + (c - '0'), 1'000'000'000);
      }
      if (neg) exponent = -exponent;
    }
    // Decimal magnitude: position of the first non-zero digit relative to the point.
    const size_t dot = mantissa.find('.');
    const std::string_view whole = mantissa.substr(0, dot);
    const size_t lead = whole.find_first_not_of('0');
    if (lead != std::string_view::npos) return exponent + static_cast<long long>(whole.size() - lead) > 0;
    return false;  // "0.000…d" with a negative magnitude: it can only underflow
  }

  /// Any JSON value, stored in `*out` (or validated and dropped when `out` is null). Duplicate keys
  /// are refused in kept objects. Nesting is followed with an explicit stack.
  bool value(json* out) {
    struct Frame {
      json* node;
      bool object;
    };
    std::vector<Frame> stack;
    json* target = out;
    std::string key;
    // Moves to the next member or element slot of `f`.
    const auto next_slot = [&](Frame& f) {
      if (f.object) {
        ws();
        if (peek() != '"') return fail("JSON mal formé : clé attendue", pos_);
        const size_t at = pos_;
        key.clear();
        if (!string_into(&key)) return false;
        if (!expect(':')) return false;
        if (!f.node) {
          target = nullptr;
          return true;
        }
        auto [it, inserted] = f.node->get_ref<json::object_t&>().try_emplace(key);
        if (!inserted) return fail(fmt::format("clé en double : `{}`", key), at);
        target = &it->second;
      } else {
        target = f.node ? &f.node->get_ref<json::array_t&>().emplace_back() : nullptr;
      }
      return true;
    };
    for (;;) {
      ws();
      const size_t at = pos_;
      const int c = peek();
      if (c == '{' || c == '[') {
        const bool object = c == '{';
        if (!enter(at)) return false;
        ++pos_;
        if (target) *target = object ? json::object() : json::array();
        ws();
        if (peek() == (object ? '}' : ']')) {
          ++pos_;
          leave();
        } else {
          stack.push_back({target, object});
          if (!next_slot(stack.back())) return false;
          continue;
        }
      } else if (!scalar(target)) {
        return false;
      }
      // A value is complete: close the containers it completes, or move to the next slot.
      for (;;) {
        if (stack.empty()) return true;
        Frame& f = stack.back();
        ws();
        const int d = peek();
        if (d == ',') {
          ++pos_;
          if (!next_slot(f)) return false;
          break;
        }
        if (d != (f.object ? '}' : ']')) return unexpected();
        ++pos_;
        leave();
        stack.pop_back();
      }
    }
  }

  bool scalar(json* out) {
    switch (peek()) {
      case '"': {
        if (!out) return string_into(nullptr);
        std::string s;
        if (!string_into(&s)) return false;
        *out = std::move(s);
        return true;
      }
      case 't':
        if (!literal("true")) return false;
        if (out) *out = true;
        return true;
      case 'f':
        if (!literal("false")) return false;
        if (out) *out = false;
        return true;
      case 'n':
        if (!literal("null")) return false;
        if (out) *out = nullptr;
        return true;
      default:
        if (peek() == '-' || (peek() >= '0' && peek() <= '9')) return number_into(out);
        return unexpected();
    }
  }

  // --- records -----------------------------------------------------------------------------

  /// The members of the object at the read position: `on_member(key, key_at)` reads each value.
  template <class F>
  bool members(F&& on_member) {
    if (!enter(pos_)) return false;
    ++pos_;
    ws();
    if (peek() == '}') {
      ++pos_;
      leave();
      return true;
    }
    std::string key;
    for (;;) {
      ws();
      if (peek() != '"') return fail("JSON mal formé : clé attendue", pos_);
      const size_t at = pos_;
      key.clear();
      if (!string_into(&key)) return false;
      if (!expect(':')) return false;
      if (!on_member(key, at)) return false;
      ws();
      if (peek() == ',') {
        ++pos_;
        continue;
      }
      if (peek() != '}') return unexpected();
      ++pos_;
      leave();
      return true;
    }
  }

  /// A record given as an object (fields by name, any order) or as a list (fields in order).
  template <class Rec, size_t N>
  bool record(Rec& r, const std::array<Field<Rec>, N>& fields, std::string_view what) {
    static_assert(N <= 32);
    ws();
    const size_t at = pos_;
    if (peek() == '{') {
      uint32_t seen = 0;
      const bool ok = members([&](const std::string& key, size_t key_at) {
        for (size_t i = 0; i < N; ++i) {
          if (fields[i].name != key) continue;
          if (seen & (1u << i)) return fail(fmt::format("champ en double : `{}`", key), key_at);
          seen |= 1u << i;
          return fields[i].read(*this, r);
        }
        return value(nullptr);  // a key that names no field is skipped with its value
      });
      if (!ok) return false;
      for (size_t i = 0; i < N; ++i) {
        if (fields[i].required && !(seen & (1u << i))) {
          return fail(fmt::format("champ requis absent : `{}`", fields[i].name), pos_ - 1);
        }
      }
      return true;
    }
    if (peek() == '[') {
      if (!enter(at)) return false;
      ++pos_;
      for (size_t i = 0; i < N; ++i) {
        ws();
        if (peek() == ']') {
          if (i == N - 1 && fields[i].tail_default) break;
          return fail(fmt::format("{} sous forme de liste : {}, {}", what,
                                  labelled_fr(N, "élément attendu", "éléments attendus"),
                                  labelled_fr(i, "donné", "donnés")),
                      pos_);
        }
        if (i > 0 && !expect(',')) return false;
        if (!fields[i].read(*this, r)) return false;
      }
      ws();
      if (peek() == ',') {
        return fail(fmt::format("{} sous forme de liste : plus de {} éléments", what, N), pos_);
      }
      if (!expect(']')) return false;
      leave();
      return true;
    }
    return fail(fmt::format("type invalide : {} attendu (objet ou liste)", what), at);
  }

  bool text(std::string& out) {
    ws();
    if (peek() != '"') return fail("type invalide : texte attendu", pos_);
    return string_into(&out);
  }

  bool optional_text(std::optional<std::string>& out) {
    if (take_null()) {
      out.reset();
      return true;
    }
    return text(out.emplace());
  }

  bool whole_u32(uint32_t& out) {
    ws();
    const size_t at = pos_;
    static constexpr std::string_view WANTED = "type invalide : nombre entier de 0 à 4294967295 attendu";
    if (peek() != '-' && !(peek() >= '0' && peek() <= '9')) return fail(std::string(WANTED), at);
    Number n;
    if (!lex_number(n)) return false;
    if (!n.integer) return fail(std::string(WANTED), at);
    std::string_view digits = s_.substr(n.start, n.end - n.start);
    if (n.negative) {
      if (digits != "-0") return fail(std::string(WANTED), at);
      out = 0;
      return true;
    }
    uint32_t v = 0;
    auto r = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    if (r.ec != std::errc() || r.ptr != digits.data() + digits.size()) return fail(std::string(WANTED), at);
    out = v;
    return true;
  }

  /// An enumeration value: its name as a string, or an object whose one member is the name
  /// with a null value.
  template <class E, size_t N>
  bool enumeration(E& out, const E (&values)[N]) {
    ws();
    const size_t at = pos_;
    std::string name;
    size_t name_at = at;
    if (peek() == '"') {
      if (!string_into(&name)) return false;
    } else if (peek() == '{') {
      if (!enter(at)) return false;
      ++pos_;
      ws();
      name_at = pos_;
      if (peek() != '"') return fail("type invalide : nom de variante attendu", pos_);
      if (!string_into(&name)) return false;
      if (!expect(':')) return false;
      ws();
      if (!take_null()) return fail("type invalide : null attendu après le nom de variante", pos_);
      ws();
      if (peek() != '}') return fail("type invalide : un seul membre attendu", pos_);
      ++pos_;
      leave();
    } else {
      return fail("type invalide : nom de variante attendu", at);
    }
    for (E v : values) {
      if (name_of(v) == name) {
        out = v;
        return true;
      }
    }
    return fail(fmt::format("variante inconnue `{}`, attendu l'une de {}", name, accepted_names(values)), name_at);
  }

  template <class E, size_t N>
  bool optional_enumeration(std::optional<E>& out, const E (&values)[N]) {
    if (take_null()) {
      out.reset();
      return true;
    }
    return enumeration(out.emplace(), values);
  }

  bool attrs(Attrs& out) {
    ws();
    if (peek() != '{') return fail("type invalide : objet attendu pour les attributs", pos_);
    return members([&](const std::string& key, size_t key_at) {
      auto [it, inserted] = out.try_emplace(key);
      if (!inserted) return fail(fmt::format("clé en double : `{}`", key), key_at);
      return value(&it->second);
    });
  }

  /// A list whose elements `read_one` reads, one appended slot at a time.
  template <class T, class F>
  bool list(std::vector<T>& out, F&& read_one) {
    ws();
    if (peek() != '[') return fail("type invalide : liste attendue", pos_);
    if (!enter(pos_)) return false;
    ++pos_;
    ws();
    if (peek() == ']') {
      ++pos_;
      leave();
      return true;
    }
    for (;;) {
      if (!read_one(out.emplace_back())) return false;
      ws();
      if (peek() == ',') {
        ++pos_;
        continue;
      }
      if (!expect(']')) return false;
      leave();
      return true;
    }
  }

  bool evidence(Evidence& e);
  bool evidence_list(std::vector<Evidence>& out) {
    return list(out, [&](Evidence& e) { return evidence(e); });
  }
  bool node(Node& n);
  bool edge(Edge& e);
  bool finding(Finding& f);
  bool unresolved_item(Unresolved& u);
  bool graph(Graph& g);

 private:
  std::string_view s_;
  size_t pos_ = 0;
  unsigned depth_ = 0;
  std::string message_;
  size_t error_at_ = 0;
};

const std::array<Field<Evidence>, 6> EVIDENCE_FIELDS = {{
    {"repo", true, false, [](Reader& r, Evidence& e) { return r.text(e.repo); }},
    {"commit", false, false, [](Reader& r, Evidence& e) { return r.optional_text(e.commit); }},
    {"path", true, false, [](Reader& r, Evidence& e) { return r.text(e.path); }},
    {"line", true, false, [](Reader& r, Evidence& e) { return r.whole_u32(e.line); }},
    {"column", true, false, [](Reader& r, Evidence& e) { return r.whole_u32(e.column); }},
    {"hash", true, false, [](Reader& r, Evidence& e) { return r.text(e.hash); }},
}};

const std::array<Field<Node>, 5> NODE_FIELDS = {{
    {"id", true, false, [](Reader& r, Node& n) { return r.text(n.id); }},
    {"type", true, false, [](Reader& r, Node& n) { return r.enumeration(n.type, NODE_TYPES); }},
    {"name", true, false, [](Reader& r, Node& n) { return r.text(n.name); }},
    {"parent", false, false, [](Reader& r, Node& n) { return r.optional_text(n.parent); }},
    {"attrs", false, true, [](Reader& r, Node& n) { return r.attrs(n.attrs); }},
}};

const std::array<Field<Edge>, 9> EDGE_FIELDS = {{
    {"id", true, false, [](Reader& r, Edge& e) { return r.text(e.id); }},
    {"type", true, false, [](Reader& r, Edge& e) { return r.enumeration(e.type, EDGE_TYPES); }},
    {"source", true, false, [](Reader& r, Edge& e) { return r.text(e.source); }},
    {"target", true, false, [](Reader& r, Edge& e) { return r.text(e.target); }},
    {"provenance", true, false, [](Reader& r, Edge& e) { return r.enumeration(e.provenance, PROVENANCES); }},
    {"rule", false, false, [](Reader& r, Edge& e) { return r.optional_text(e.rule); }},
    {"confidence", false, false,
     [](Reader& r, Edge& e) { return r.optional_enumeration(e.confidence, CONFIDENCES); }},
    {"attrs", false, false, [](Reader& r, Edge& e) { return r.attrs(e.attrs); }},
    {"evidence", true, false, [](Reader& r, Edge& e) { return r.evidence_list(e.evidence); }},
}};

const std::array<Field<Finding>, 6> FINDING_FIELDS = {{
    {"rule", true, false, [](Reader& r, Finding& f) { return r.text(f.rule); }},
    {"subject", true, false, [](Reader& r, Finding& f) { return r.text(f.subject); }},
    {"message", true, false, [](Reader& r, Finding& f) { return r.text(f.message); }},
    {"confidence", true, false, [](Reader& r, Finding& f) { return r.enumeration(f.confidence, CONFIDENCES); }},
    {"attrs", false, false, [](Reader& r, Finding& f) { return r.attrs(f.attrs); }},
    {"evidence", true, false, [](Reader& r, Finding& f) { return r.evidence(f.evidence); }},
}};

const std::array<Field<Unresolved>, 3> UNRESOLVED_FIELDS = {{
    {"kind", true, false, [](Reader& r, Unresolved& u) { return r.text(u.kind); }},
    {"detail", true, false, [](Reader& r, Unresolved& u) { return r.text(u.detail); }},
    {"evidence", true, false, [](Reader& r, Unresolved& u) { return r.evidence(u.evidence); }},
}};

const std::array<Field<Graph>, 7> GRAPH_FIELDS = {{
    {"schema", true, false, [](Reader& r, Graph& g) { return r.text(g.schema); }},
    {"generator", true, false, [](Reader& r, Graph& g) { return r.text(g.generator); }},
    {"target", true, false, [](Reader& r, Graph& g) { return r.text(g.target); }},
    {"nodes", true, false,
     [](Reader& r, Graph& g) { return r.list(g.nodes, [&](Node& n) { return r.node(n); }); }},
    {"edges", true, false,
     [](Reader& r, Graph& g) { return r.list(g.edges, [&](Edge& e) { return r.edge(e); }); }},
    {"unresolved", true, false,
     [](Reader& r, Graph& g) {
       return r.list(g.unresolved, [&](Unresolved& u) { return r.unresolved_item(u); });
     }},
    {"findings", false, true,
     [](Reader& r, Graph& g) { return r.list(g.findings, [&](Finding& f) { return r.finding(f); }); }},
}};

bool Reader::evidence(Evidence& e) { return record(e, EVIDENCE_FIELDS, "preuve"); }
bool Reader::node(Node& n) { return record(n, NODE_FIELDS, "nœud"); }
bool Reader::edge(Edge& e) { return record(e, EDGE_FIELDS, "lien"); }
bool Reader::finding(Finding& f) { return record(f, FINDING_FIELDS, "constat"); }
bool Reader::unresolved_item(Unresolved& u) { return record(u, UNRESOLVED_FIELDS, "élément non résolu"); }
bool Reader::graph(Graph& g) { return record(g, GRAPH_FIELDS, "carte"); }

}  // namespace

std::expected<Graph, ReadError> read_graph(std::string_view text) {
  Reader r(text);
  Graph g;
  if (!r.graph(g) || !r.finish()) return std::unexpected(r.error());
  return g;
}

Result<Graph> Graph::from_json(std::string_view text) {
  auto g = read_graph(text);
  if (!g) {
    return fail("{} (ligne {}, colonne {})", g.error().message, g.error().line, g.error().column);
  }
  return std::move(*g);
}

}  // namespace tiravelon
