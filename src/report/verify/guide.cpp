// The strict reader of claims files, on the JSON parser's event interface: every record may be
// an object (unknown fields ignored, repeated ones refused) or the array of its field values, and
// every error names the line and column where the reader stood.
#include <algorithm>
#include <array>
#include <iterator>
#include <set>
#include <span>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/json_read.hpp"
#include "report/verify/verify.hpp"

namespace tiravelon::verify {

namespace {

/// What a value must be.
enum class Shape : uint8_t {
  text,           ///< a string
  optional_text,  ///< a string or null
  number,         ///< any JSON number
  texts,          ///< an array of strings
  claims,         ///< an array of claims
  relations,      ///< an array of relations
  numbers,        ///< an array of numbers
  hashes,         ///< an object of strings
  guide,
  claim,
  relation,
  number_record,
  skip,  ///< anything: an unknown field's value
};

struct Field {
  std::string_view name;
  Shape shape;
  bool required;
};

struct RecordType {
  std::string_view name;        ///< "Guide", "Claim", …
  std::span<const Field> fields;  ///< in declaration order, which is also the array order
  size_t min_array;             ///< values an array form must hold at least
};

constexpr Field GUIDE_FIELDS[] = {{"schema", Shape::optional_text, false}, {"claims", Shape::claims, true}};
constexpr Field CLAIM_FIELDS[] = {{"id", Shape::text, true},           {"kind", Shape::text, true},
                                  {"text", Shape::text, true},         {"cites", Shape::texts, false},
                                  {"relations", Shape::relations, false}, {"numbers", Shape::numbers, false},
                                  {"hashes", Shape::hashes, false}};
constexpr Field RELATION_FIELDS[] = {{"from", Shape::text, true}, {"verb", Shape::text, true}, {"to", Shape::text, true}};
constexpr Field NUMBER_FIELDS[] = {{"value", Shape::number, true}, {"of", Shape::text, true}};

constexpr RecordType GUIDE{"Guide", GUIDE_FIELDS, 2};
// The four trailing lists of a claim may be left out of its array form.
constexpr RecordType CLAIM{"Claim", CLAIM_FIELDS, 3};
constexpr RecordType RELATION{"Relation", RELATION_FIELDS, 3};
constexpr RecordType NUMBER{"Number", NUMBER_FIELDS, 2};

const RecordType* record_of(Shape s) {
  switch (s) {
    case Shape::guide:
      return &GUIDE;
    case Shape::claim:
      return &CLAIM;
    case Shape::relation:
      return &RELATION;
    case Shape::number_record:
      return &NUMBER;
    default:
      return nullptr;
  }
}

Shape element_of(Shape list) {
  switch (list) {
    case Shape::claims:
      return Shape::claim;
    case Shape::relations:
      return Shape::relation;
    case Shape::numbers:
      return Shape::number_record;
    default:
      return Shape::text;
  }
}

std::string expected_text(Shape s) {
  if (const RecordType* r = record_of(s)) return fmt::format("struct {}", r->name);
  switch (s) {
    case Shape::number:
      return "a number";
    case Shape::texts:
    case Shape::claims:
    case Shape::relations:
    case Shape::numbers:
      return "a sequence";
    case Shape::hashes:
      return "a map";
    default:
      return "a string";
  }
}

/// One event of the parser that stands for a value.
struct Value {
  enum Kind : uint8_t { null, boolean, integer, floating, string, object, array } kind;
  std::string_view text;  ///< the string, or the number as written
  double number = 0;
  bool flag = false;

  std::string unexpected() const {
    switch (kind) {
      case null:
        return "null";
      case boolean:
        return fmt::format("boolean `{}`", flag);
      case integer:
        return fmt::format("integer `{}`", text);
      case floating:
        return fmt::format("floating point `{}`", text);
      case string:
        return fmt::format("string \"{}\"", text);
      case object:
        return "map";
      case array:
        return "sequence";
    }
    return {};
  }
};

/// An iterator over the document that records how far the parser has read.
struct CountingIterator {
  using iterator_category = std::forward_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  const char* at = nullptr;
  const char** farthest = nullptr;

  reference operator*() const { return *at; }
  CountingIterator& operator++() {
    ++at;
    if (at > *farthest) *farthest = at;
    return *this;
  }
  CountingIterator operator++(int) {
    CountingIterator old = *this;
    ++*this;
    return old;
  }
  friend bool operator==(const CountingIterator& a, const CountingIterator& b) { return a.at == b.at; }
};

class Reader : public nlohmann::json_sax<nlohmann::json> {
 public:
  Reader(std::string_view text, const char** farthest) : text_(text), farthest_(farthest) {}

  Guide guide;
  std::string error;  ///< empty while reading goes well

  bool null() override { return value(Value{Value::null, {}}); }
  bool boolean(bool b) override {
    Value v{Value::boolean, {}};
    v.flag = b;
    return value(v);
  }
  bool number_integer(number_integer_t n) override {
    const std::string s = std::to_string(n);
    Value v{Value::integer, s, static_cast<double>(n)};
    return value(v);
  }
  bool number_unsigned(number_unsigned_t n) override {
    const std::string s = std::to_string(n);
    Value v{Value::integer, s, static_cast<double>(n)};
    return value(v);
  }
  bool number_float(number_float_t n, const string_t& s) override {
    Value v{Value::floating, s, static_cast<double>(n)};
    return value(v);
  }
  bool string(string_t& s) override { return value(Value{Value::string, s}); }
  bool binary(binary_t&) override { return fail("invalid type: byte array, expected a string"); }

  bool start_object(std::size_t) override { return value(Value{Value::object, {}}); }
  bool start_array(std::size_t) override { return value(Value{Value::array, {}}); }

  bool key(string_t& k) override {
    Frame& f = frames_.back();
    switch (f.kind) {
      case Frame::skipped:
        return true;
      case Frame::map:
        if (!f.keys.insert(k).second) return fail(fmt::format("duplicate field `{}`", k));
        f.key = k;
        return true;
      case Frame::record_object: {
        f.field = -1;
        for (size_t i = 0; i < f.type->fields.size(); ++i) {
          if (f.type->fields[i].name != k) continue;
          if (f.seen & (1u << i)) return fail(fmt::format("duplicate field `{}`", k));
          f.seen |= 1u << i;
          f.field = static_cast<int>(i);
        }
        return true;
      }
      default:
        return true;
    }
  }

  bool end_object() override {
    Frame& f = frames_.back();
    if (f.kind == Frame::skipped) return leave_skipped();
    if (f.kind == Frame::record_object) {
      for (size_t i = 0; i < f.type->fields.size(); ++i) {
        if (f.type->fields[i].required && !(f.seen & (1u << i))) {
          return fail(fmt::format("missing field `{}`", f.type->fields[i].name));
        }
      }
    }
    frames_.pop_back();
    return true;
  }

  bool end_array() override {
    Frame& f = frames_.back();
    if (f.kind == Frame::skipped) return leave_skipped();
    if (f.kind == Frame::record_array && f.index < f.type->min_array) {
      return fail(fmt::format("invalid length {}, expected struct {} with {} elements", f.index, f.type->name,
                              f.type->fields.size()));
    }
    frames_.pop_back();
    return true;
  }

  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) override {
    const std::string fault = json_fault_text(ex);
    std::string_view what = fault;
    if (what.starts_with("parse error")) {
      if (auto colon = what.find(": "); colon != std::string_view::npos) what.remove_prefix(colon + 2);
    }
    // The position says where the reader stood; the text it had read adds nothing to it.
    if (auto last = what.find("; last read: "); last != std::string_view::npos) {
      const std::string_view tail = what.substr(what.find('\'', last + 13) + 1);
      const size_t close = tail.rfind('\'');
      error = fmt::format("{}{}{}", what.substr(0, last), close == std::string_view::npos ? "" : tail.substr(close + 1),
                          where(position));
      return false;
    }
    error = fmt::format("{}{}", what, where(position));
    return false;
  }

 private:
  struct Frame {
    enum Kind : uint8_t { record_object, record_array, list, map, skipped } kind;
    const RecordType* type = nullptr;  ///< of a record
    Shape element = Shape::text;       ///< of a list
    size_t index = 0;                  ///< values read so far in an array
    uint32_t seen = 0;                 ///< fields of an object record given so far
    int field = -1;                    ///< the field the next value fills; -1 for an unknown one
    std::string key;                   ///< of a map: the key the next value fills
    std::set<std::string> keys;        ///< of a map: its keys so far
    uint64_t depth = 0;                ///< of a skipped value: containers still open
  };

  /// " at line {} column {}" of the reader's position after `consumed` bytes.
  std::string where(size_t consumed) const {
    consumed = std::min(consumed, text_.size());
    const std::string_view read = text_.substr(0, consumed);
    const size_t line = 1 + static_cast<size_t>(std::count(read.begin(), read.end(), '\n'));
    const size_t start = read.rfind('\n');
    const size_t column = start == std::string_view::npos ? consumed : consumed - start - 1;
    return fmt::format(" at line {} column {}", line, column);
  }

  bool fail(std::string message) {
    error = message + where(static_cast<size_t>(*farthest_ - text_.data()));
    return false;
  }

  bool leave_skipped() {
    if (--frames_.back().depth == 0) frames_.pop_back();
    return true;
  }

  /// The shape the next value must have, and the field it fills (-1 for none).
  std::pair<Shape, int> expected() {
    if (frames_.empty()) return {Shape::guide, -1};
    Frame& f = frames_.back();
    switch (f.kind) {
      case Frame::record_object:
        if (f.field < 0) return {Shape::skip, -1};
        return {f.type->fields[static_cast<size_t>(f.field)].shape, f.field};
      case Frame::record_array: {
        const size_t i = f.index++;
        if (i >= f.type->fields.size()) return {Shape::skip, -2};
        return {f.type->fields[i].shape, static_cast<int>(i)};
      }
      case Frame::list:
        ++f.index;
        return {f.element, -1};
      case Frame::map:
        return {Shape::text, -1};
      case Frame::skipped:
        return {Shape::skip, -1};
    }
    return {Shape::skip, -1};
  }

  Claim& claim() { return guide.claims.back(); }

  /// Stores a text into the field `field` of the innermost record, or into its list or map.
  void store(std::string_view s, int field) {
    Frame& f = frames_.back();
    if (f.kind == Frame::map) {
      claim().hashes.emplace(f.key, s);
      return;
    }
    if (f.kind == Frame::list) {
      claim().cites.emplace_back(s);
      return;
    }
    const std::string_view name = f.type->fields[static_cast<size_t>(field)].name;
    if (f.type == &GUIDE) {
      guide.schema = std::string(s);
    } else if (f.type == &CLAIM) {
      (name == "id" ? claim().id : name == "kind" ? claim().kind : claim().text) = s;
    } else if (f.type == &RELATION) {
      Relation& r = claim().relations.back();
      (name == "from" ? r.from : name == "verb" ? r.verb : r.to) = s;
    } else {
      claim().numbers.back().of = s;
    }
  }

  bool value(const Value& v) {
    if (!frames_.empty() && frames_.back().kind == Frame::skipped) {
      if (v.kind == Value::object || v.kind == Value::array) ++frames_.back().depth;
      return true;
    }
    const auto [shape, field] = expected();
    if (field == -2) {
      const Frame& f = frames_.back();
      return fail(fmt::format("invalid length {}, expected struct {} with {} elements", f.index, f.type->name,
                              f.type->fields.size()));
    }
    auto mismatch = [&] { return fail(fmt::format("invalid type: {}, expected {}", v.unexpected(), expected_text(shape))); };
    switch (shape) {
      case Shape::skip:
        if (v.kind == Value::object || v.kind == Value::array) frames_.push_back(Frame{.kind = Frame::skipped, .depth = 1});
        return true;
      case Shape::optional_text:
        if (v.kind == Value::null) return true;
        [[fallthrough]];
      case Shape::text:
        if (v.kind != Value::string) return mismatch();
        store(v.text, field);
        return true;
      case Shape::number:
        if (v.kind != Value::integer && v.kind != Value::floating) return mismatch();
        claim().numbers.back().value = v.number;
        return true;
      case Shape::texts:
      case Shape::claims:
      case Shape::relations:
      case Shape::numbers:
        if (v.kind != Value::array) return mismatch();
        frames_.push_back(Frame{.kind = Frame::list, .element = element_of(shape)});
        return true;
      case Shape::hashes:
        if (v.kind != Value::object) return mismatch();
        frames_.push_back(Frame{.kind = Frame::map});
        return true;
      case Shape::guide:
      case Shape::claim:
      case Shape::relation:
      case Shape::number_record: {
        if (v.kind != Value::object && v.kind != Value::array) return mismatch();
        if (shape == Shape::claim) guide.claims.emplace_back();
        if (shape == Shape::relation) claim().relations.emplace_back();
        if (shape == Shape::number_record) claim().numbers.emplace_back();
        frames_.push_back(Frame{.kind = v.kind == Value::object ? Frame::record_object : Frame::record_array,
                                .type = record_of(shape)});
        return true;
      }
    }
    return true;
  }

  std::string_view text_;
  const char** farthest_;
  std::vector<Frame> frames_;
};

}  // namespace

Result<Guide> read_guide(std::string_view text) {
  const char* farthest = text.data();
  Reader reader(text, &farthest);
  const CountingIterator first{text.data(), &farthest};
  const CountingIterator last{text.data() + text.size(), &farthest};
  const bool ok = nlohmann::json::sax_parse(first, last, &reader);
  if (!ok || !reader.error.empty()) {
    return std::unexpected(Error(reader.error.empty() ? std::string("invalid claims file") : reader.error));
  }
  return std::move(reader.guide);
}

}  // namespace tiravelon::verify
