#include "discover/yaml/yaml.hpp"

#include <yaml.h>

#include <algorithm>
#include <limits>
#include <set>

#include "core/unicode.hpp"

namespace tiravelon::yaml {

namespace {

/// Whether a node holds a collection that itself has children, so freeing it could recurse.
bool has_deep_child(const Yaml& node) {
  auto deep = [](const Yaml& child) {
    if (auto* m = child.as_map()) return !m->entries.empty();
    if (auto* s = child.as_seq()) return !s->items.empty();
    return false;
  };
  if (auto* m = node.as_map()) return std::any_of(m->entries.begin(), m->entries.end(), [&](auto& e) { return deep(e.second); });
  if (auto* s = node.as_seq()) return std::any_of(s->items.begin(), s->items.end(), deep);
  return false;
}

/// Moves the children of `node` to the end of `work`, leaving `node` without children.
void take_children(Yaml& node, std::vector<Yaml>& work) {
  if (auto* m = std::get_if<Yaml::Map>(&node.value)) {
    for (auto& entry : m->entries) work.push_back(std::move(entry.second));
    m->entries.clear();
  } else if (auto* s = std::get_if<Yaml::Seq>(&node.value)) {
    for (auto& item : s->items) work.push_back(std::move(item));
    s->items.clear();
  }
}

uint32_t clamp32(size_t n) {
  return static_cast<uint32_t>(std::min<size_t>(n, std::numeric_limits<uint32_t>::max()));
}

/// libyaml counts lines from 0 and columns from 0 in characters (code points, a byte order mark
/// not counted); the builder wants lines from 1. libyaml also breaks lines at a lone carriage
/// return and at U+0085, U+2028 and U+2029, as YAML 1.1 does.
Mark mark_of(const yaml_mark_t& m) { return Mark{clamp32(m.line + 1), clamp32(m.column)}; }

/// One libyaml parser over a text, freed with its owner.
class Parser {
 public:
  explicit Parser(std::string_view text) {
    ok_ = yaml_parser_initialize(&parser_) != 0;
    if (ok_) {
      // libyaml refuses a null pointer, which an empty view may hold.
      const char* bytes = text.empty() ? "" : text.data();
      yaml_parser_set_input_string(&parser_, reinterpret_cast<const unsigned char*>(bytes), text.size());
    }
  }
  ~Parser() {
    if (ok_) yaml_parser_delete(&parser_);
  }
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;

  bool ok() const { return ok_; }
  yaml_parser_t* get() { return &parser_; }

 private:
  yaml_parser_t parser_{};
  bool ok_ = false;
};

/// The start of each scalar token, for scalars whose event starts at an anchor or a tag: the
/// position of such a scalar is that of its own text, as if it had no properties. A second
/// scanner over the same text finds the token whose end is the event's end; it is started only
/// when a scalar with properties occurs and moves forward only, in step with the events.
class ScalarStarts {
 public:
  explicit ScalarStarts(std::string_view text) : text_(text) {}
  ~ScalarStarts() {
    if (held_) yaml_token_delete(&token_);
  }
  ScalarStarts(const ScalarStarts&) = delete;
  ScalarStarts& operator=(const ScalarStarts&) = delete;

  /// The start of the scalar token ending at character `end_index`; nothing when no token does
  /// (an empty node with properties has none).
  std::optional<yaml_mark_t> start_of(size_t end_index) {
    if (!scanner_) scanner_.emplace(text_);
    while (true) {
      if (held_) {
        if (token_.end_mark.index > end_index) return std::nullopt;  // kept for a later scalar
        bool hit = token_.end_mark.index == end_index;
        yaml_mark_t start = token_.start_mark;
        yaml_token_delete(&token_);
        held_ = false;
        if (hit) return start;
      }
      if (done_ || !scanner_->ok() || !yaml_parser_scan(scanner_->get(), &token_)) {
        done_ = true;
        return std::nullopt;
      }
      if (token_.type == YAML_STREAM_END_TOKEN || token_.type == YAML_NO_TOKEN) {
        yaml_token_delete(&token_);
        done_ = true;
        return std::nullopt;
      }
      if (token_.type == YAML_SCALAR_TOKEN) {
        held_ = true;
      } else {
        yaml_token_delete(&token_);
      }
    }
  }

 private:
  std::string_view text_;
  std::optional<Parser> scanner_;
  yaml_token_t token_{};
  bool held_ = false;
  bool done_ = false;
};

/// One event, freed with its owner.
struct EventGuard {
  yaml_event_t event{};
  ~EventGuard() { yaml_event_delete(&event); }
};

std::string text_of(const yaml_char_t* s) { return s ? std::string(reinterpret_cast<const char*>(s)) : std::string(); }

ScalarStyle style_of(yaml_scalar_style_t s) {
  switch (s) {
    case YAML_SINGLE_QUOTED_SCALAR_STYLE: return ScalarStyle::single_quoted;
    case YAML_DOUBLE_QUOTED_SCALAR_STYLE: return ScalarStyle::double_quoted;
    case YAML_LITERAL_SCALAR_STYLE: return ScalarStyle::literal;
    case YAML_FOLDED_SCALAR_STYLE: return ScalarStyle::folded;
    default: return ScalarStyle::plain;
  }
}

}  // namespace

Yaml::~Yaml() {
  if (!has_deep_child(*this)) return;
  std::vector<Yaml> work;
  take_children(*this, work);
  while (!work.empty()) {
    Yaml node = std::move(work.back());
    work.pop_back();
    take_children(node, work);
  }  // each node dies childless, so its own destructor returns at once
}

bool operator==(const Yaml::Map& a, const Yaml::Map& b) { return a.entries == b.entries; }

const Yaml* Yaml::get(std::string_view key) const {
  if (auto* m = as_map()) {
    for (const auto& [k, v] : m->entries) {
      if (k == key) return &v;
    }
  }
  return nullptr;
}

void Builder::push(Yaml node) {
  if (stack.empty()) {
    docs.push_back(std::move(node));
    return;
  }
  if (auto* seq = std::get_if<Frame::Sequence>(&stack.back().open)) {
    seq->items.push_back(std::move(node));
    return;
  }
  auto& map = std::get<Frame::Mapping>(stack.back().open);
  if (!map.pending) {
    // A collection or an alias used as a key gives the empty key; its content is dropped.
    auto* scalar = std::get_if<Yaml::Scalar>(&node.value);
    map.pending = scalar ? std::move(scalar->text) : std::string();
    return;
  }
  map.entries.emplace_back(std::move(*map.pending), std::move(node));
  map.pending.reset();
}

void Builder::on_event(Event event, Mark mark) {
  switch (event.kind) {
    case EventKind::scalar: {
      bool quoted = event.style == ScalarStyle::single_quoted || event.style == ScalarStyle::double_quoted;
      push(Yaml::Scalar{std::move(event.text), mark.line, mark.column + 1 + (quoted ? 1u : 0u)});
      break;
    }
    case EventKind::alias:
      push(Yaml::Null{});
      break;
    case EventKind::sequence_start:
      stack.emplace_back().open.emplace<Frame::Sequence>();
      break;
    case EventKind::mapping_start:
      stack.emplace_back().open.emplace<Frame::Mapping>();
      break;
    case EventKind::sequence_end:
    case EventKind::mapping_end: {
      if (stack.empty()) break;
      // A frame of the other kind is dropped: nothing is pushed for it.
      std::optional<Yaml> done;
      auto& open = stack.back().open;
      if (auto* seq = std::get_if<Frame::Sequence>(&open); seq && event.kind == EventKind::sequence_end) {
        done.emplace(Yaml::Seq{std::move(seq->items)});
      } else if (auto* map = std::get_if<Frame::Mapping>(&open); map && event.kind == EventKind::mapping_end) {
        done.emplace(Yaml::Map{std::move(map->entries)});
      }
      stack.pop_back();
      if (done) push(std::move(*done));
      break;
    }
    default:
      break;
  }
}

std::vector<Yaml> parse(std::string_view text) {
  Parser parser(text);
  if (!parser.ok()) return {};
  ScalarStarts starts(text);
  Builder builder;
  std::set<std::string> anchors;  // of the current document
  size_t depth = 0;
  auto anchor_seen = [&](const yaml_char_t* anchor) {
    if (anchor) anchors.insert(text_of(anchor));
  };

  while (true) {
    EventGuard guard;
    yaml_event_t& e = guard.event;
    if (!yaml_parser_parse(parser.get(), &e)) return {};
    Event event;
    Mark mark = mark_of(e.start_mark);
    switch (e.type) {
      case YAML_STREAM_START_EVENT: event.kind = EventKind::stream_start; break;
      case YAML_STREAM_END_EVENT: event.kind = EventKind::stream_end; break;
      case YAML_DOCUMENT_START_EVENT:
        anchors.clear();
        event.kind = EventKind::document_start;
        break;
      case YAML_DOCUMENT_END_EVENT: event.kind = EventKind::document_end; break;
      case YAML_ALIAS_EVENT:
        // An alias must name an anchor defined earlier in its own document.
        if (!anchors.contains(text_of(e.data.alias.anchor))) return {};
        event.kind = EventKind::alias;
        break;
      case YAML_SCALAR_EVENT: {
        anchor_seen(e.data.scalar.anchor);
        event.kind = EventKind::scalar;
        event.text.assign(reinterpret_cast<const char*>(e.data.scalar.value), e.data.scalar.length);
        event.style = style_of(e.data.scalar.style);
        if (e.data.scalar.anchor || e.data.scalar.tag) {
          if (auto start = starts.start_of(e.end_mark.index)) mark = mark_of(*start);
        }
        break;
      }
      case YAML_SEQUENCE_START_EVENT:
        anchor_seen(e.data.sequence_start.anchor);
        if (++depth > MAX_DEPTH) return {};
        event.kind = EventKind::sequence_start;
        break;
      case YAML_MAPPING_START_EVENT:
        anchor_seen(e.data.mapping_start.anchor);
        if (++depth > MAX_DEPTH) return {};
        event.kind = EventKind::mapping_start;
        break;
      case YAML_SEQUENCE_END_EVENT:
        --depth;
        event.kind = EventKind::sequence_end;
        break;
      case YAML_MAPPING_END_EVENT:
        --depth;
        event.kind = EventKind::mapping_end;
        break;
      default: break;
    }
    bool end = event.kind == EventKind::stream_end;
    builder.on_event(std::move(event), mark);
    if (end) break;
  }
  return std::move(builder.docs);
}

std::optional<std::string> top_value(std::string_view text, std::string_view key) {
  size_t start = 0;
  while (start < text.size()) {
    size_t feed = text.find('\n', start);
    size_t end = feed == std::string_view::npos ? text.size() : feed;
    std::string_view line = text.substr(start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.size() > key.size() && line.starts_with(key) && line[key.size()] == ':') {
      std::string_view value = line.substr(key.size() + 1);
      value = value.substr(0, value.find(" #"));
      value = unicode::trim(value);
      while (value.starts_with('"')) value.remove_prefix(1);
      while (value.ends_with('"')) value.remove_suffix(1);
      return std::string(value);
    }
    if (feed == std::string_view::npos) break;
    start = feed + 1;
  }
  return std::nullopt;
}

}  // namespace tiravelon::yaml
