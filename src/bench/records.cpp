/*
 * Reads UTF-8 files, parses JSON into a tree of values and copies record fields out of it through
 * typed slots. Json::parse hands the text to nlohmann's event parser through a counting iterator;
 * the builder that receives the events reads the same counter, which is how a value learns its end
 * offset. Json::decode then matches a tree value against a list of fields, and error_at turns the
 * stored offset into a line and column. A parsed Json keeps a view of its text, so the text must
 * outlive it.
 */
#include "bench/records.hpp"

#include <cmath>
#include <iterator>
#include <limits>
#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "bench/bench.hpp"
#include "core/json_read.hpp"
#include "core/text.hpp"
#include "core/unicode.hpp"
#include "platform/filesystem.hpp"

namespace tiravelon::bench::records {

namespace {

/// Walks the text for nlohmann's reader while telling how many bytes it has taken, so the tree
/// knows where each value ends.
struct CountingIterator {
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  const char* at = nullptr;
  const char* base = nullptr;
  // Points at one counter shared by the copies of the iterator, since the parser takes its
  // iterators by value and the caller could not see a count kept inside them.
  size_t* taken = nullptr;

  reference operator*() const { return *at; }
  // Advancing is what moves the count; dereferencing leaves it as it was.
  CountingIterator& operator++() {
    ++at;
    *taken = static_cast<size_t>(at - base);
    return *this;
  }
  CountingIterator operator++(int) {
    CountingIterator before = *this;
    ++*this;
    return before;
  }
  // Position alone decides equality, so the parser stops at the end iterator and the text needs no
  // terminating zero.
  friend bool operator==(const CountingIterator& a, const CountingIterator& b) { return a.at == b.at; }
};

/// Builds the tree from the reader's events with an explicit stack of open containers.
class TreeBuilder {
 public:
  using json = nlohmann::json;

  // Keeps a view and a reference, so the text and the counter must both outlive the builder.
  TreeBuilder(std::string_view text, const size_t& taken) : text_(text), taken_(taken) {}

  bool null() { return add(Value{}); }
  bool boolean(bool b) {
    Value v;
    v.kind = Value::Kind::boolean;
    v.boolean = b;
    return add(std::move(v));
  }
  // The parser sends an integer here when it is written with a minus sign and to number_unsigned
  // otherwise; decode relies on that split to refuse negative values for unsigned fields. An
  // integer that does not fit 64 bits arrives as number_float.
  bool number_integer(json::number_integer_t n) {
    Value v;
    v.kind = Value::Kind::integer;
    v.integer = n;
    return add_number(std::move(v));
  }
  bool number_unsigned(json::number_unsigned_t n) {
    Value v;
    v.kind = Value::Kind::unsigned_integer;
    v.unsigned_integer = n;
    return add_number(std::move(v));
  }
  bool number_float(json::number_float_t d, const json::string_t&) {
    Value v;
    v.kind = Value::Kind::floating;
    v.floating = d;
    return add_number(std::move(v));
  }
  bool string(json::string_t& s) {
    Value v;
    v.kind = Value::Kind::string;
    v.string = std::move(s);
    return add(std::move(v));
  }
  bool binary(json::binary_t&) { return false; }
  bool start_object(size_t) { return open(Value::Kind::object); }
  // Keys wait on a stack until their value is complete. For {"a": {"b": 1}} the stack holds a,
  // then a and b; the 1 takes b, and closing the inner object takes a.
  bool key(json::string_t& k) {
    keys_.push_back(std::move(k));
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(size_t) { return open(Value::Kind::array); }
  bool end_array() { return close(); }
  bool parse_error(size_t, const std::string&, const nlohmann::detail::exception& e) {
    // "parse error at line 1, column 2: …", or "number overflow parsing '1e400'".
    error_ = json_fault_text(e);
    return false;
  }

  /// The message that stopped the reading, when one did.
  const std::optional<std::string>& error() const { return error_; }
  // Moves the root out, so it is meant to be called once, after a successful parse.
  Value take_root() { return std::move(root_); }

 private:
  bool open(Value::Kind kind) {
    // With MAX_NESTING at 128, the 128th open container is accepted and the 129th stops the parse
    // before anything is pushed.
    if (open_.size() >= MAX_NESTING) {
      error_ = fmt::format("recursion limit exceeded at offset {}", taken_);
      return false;
    }
    Value v;
    v.kind = kind;
    open_.push_back(std::move(v));
    return true;
  }
  bool close() {
    // The container leaves the stack before it is added, because add takes the top of the stack as
    // the parent. Its end is the offset just past the closing bracket.
    Value v = std::move(open_.back());
    open_.pop_back();
    return add(std::move(v));
  }
  /// A number ends where its characters do: the reader has looked one character past it.
  bool add_number(Value v) {
    // Steps back over characters that cannot belong to a number. In [12] the counter stands at 4
    // once the bracket has been read, and the loop brings the end back to 3. A number that ends
    // the text has nothing after it, so the loop does not move.
    size_t end = taken_;
    while (end > 0 && std::string_view("0123456789+-.eE").find(text_[end - 1]) == std::string_view::npos) --end;
    return add(std::move(v), end);
  }
  bool add(Value v) { return add(std::move(v), taken_); }
  bool add(Value v, size_t end) {
    v.end = end;
    // With no container open, the value is the whole document.
    if (open_.empty()) {
      root_ = std::move(v);
    } else if (Value& parent = open_.back(); parent.kind == Value::Kind::array) {
      parent.items.push_back(std::move(v));
    } else {
      // The parser reports a key before each member value, so keys_ has an entry here. Members are
      // appended without a lookup, which keeps repeated keys for decode to refuse.
      parent.members.push_back(Member{std::move(keys_.back()), std::move(v)});
      keys_.pop_back();
    }
    return true;
  }

  std::string_view text_;
  const size_t& taken_;
  std::vector<Value> open_;
  std::vector<std::string> keys_;
  Value root_;
  std::optional<std::string> error_;
};

std::string_view plural_elements(size_t n) { return n == 1 ? "element" : "elements"; }

bool is_number(const Value& v) {
  return v.kind == Value::Kind::integer || v.kind == Value::Kind::unsigned_integer ||
         v.kind == Value::Kind::floating;
}

// Callers check is_number first, as any other kind would give its unused floating member. Integers
// beyond 2^53 may be rounded.
double as_double(const Value& v) {
  switch (v.kind) {
    case Value::Kind::integer: return static_cast<double>(v.integer);
    case Value::Kind::unsigned_integer: return static_cast<double>(v.unsigned_integer);
    default: return v.floating;
  }
}

}  // namespace

std::string unexpected(const Value& v) {
  switch (v.kind) {
    case Value::Kind::null: return "null";
    case Value::Kind::boolean: return fmt::format("boolean `{}`", v.boolean);
    case Value::Kind::integer: return fmt::format("integer `{}`", v.integer);
    case Value::Kind::unsigned_integer: return fmt::format("integer `{}`", v.unsigned_integer);
    case Value::Kind::floating: return fmt::format("floating point `{}`", v.floating);
    case Value::Kind::string: {
      // dump adds the quotes and the escapes. With the replace handler, invalid UTF-8 becomes
      // U+FFFD where the default handler would throw.
      std::string quoted = nlohmann::json(v.string).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
      return "string " + quoted;
    }
    case Value::Kind::array: return "sequence";
    case Value::Kind::object: return "map";
  }
  return "value";
}

Result<Json> Json::parse(std::string_view text) {
  // The reader would skip a byte-order mark, which is no white space of JSON.
  if (text.starts_with("\xEF\xBB\xBF")) {
    return std::unexpected(Error("parse error at line 1, column 1: syntax error while parsing value - byte-order mark"));
  }
  size_t taken = 0;
  TreeBuilder builder(text, taken);
  CountingIterator first{text.data(), text.data(), &taken};
  CountingIterator last{text.data() + text.size(), text.data(), &taken};
  bool ok = false;
  try {
    // sax_parse is strict by default, so text after the first value, as in "1 2", is an error too.
    ok = nlohmann::json::sax_parse(first, last, &builder);
  } catch (const std::exception& e) {
    // Syntax errors arrive through the builder and a false result; this path is for what is thrown
    // meanwhile, such as a failed allocation.
    return std::unexpected(Error(e.what()));
  }
  if (!ok) return std::unexpected(Error(builder.error().value_or("invalid JSON")));
  Json out;
  out.text_ = text;
  out.root_ = builder.take_root();
  return out;
}

// Points at the last character, not the first: in [7, "x"] the string has end 7, so offset 6, its
// closing quote, is looked up. An end of 0, as in a default Value, falls back to offset 0.
Error Json::error_at(const Value& value, std::string_view message) const {
  const LineIndex lines(text_);
  // The position of the value's last character, as a person counts it.
  const size_t last = value.end > 0 ? value.end - 1 : 0;
  const auto [line, column] = lines.chars(last);
  return Error(fmt::format("{} at line {} column {}", message, line, column));
}

Error Json::invalid_type(const Value& value, std::string_view expected) const {
  return error_at(value, fmt::format("invalid type: {}, expected {}", unexpected(value), expected));
}

// An array fills the fields by position, an object by key. Slots are written as values are met, so
// after an error some may already hold new values and the target should be dropped, as decode_as
// does.
Result<void> Json::decode(const Value& value, std::string_view record, std::span<const Field> fields) const {
  const std::string expecting = "struct " + std::string(record);

  // One field from one value; `what` is the value's place for messages.
  auto fill = [&](const Field& field, const Value& v) -> Result<void> {
    // The pointer type held by the slot picks the branch. A type added to Slot needs a branch of
    // its own, or the static_assert in the last one fails the build.
    return std::visit(
        [&](auto* slot) -> Result<void> {
          using T = std::remove_pointer_t<decltype(slot)>;
          if constexpr (std::is_same_v<T, std::string>) {
            if (v.kind != Value::Kind::string) return std::unexpected(invalid_type(v, "a string"));
            *slot = v.string;
          } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
            if (v.kind != Value::Kind::array) return std::unexpected(invalid_type(v, "a sequence"));
            slot->clear();
            for (const Value& item : v.items) {
              if (item.kind != Value::Kind::string) return std::unexpected(invalid_type(item, "a string"));
              slot->push_back(item.string);
            }
          } else if constexpr (std::is_same_v<T, uint32_t> || std::is_same_v<T, uint64_t>) {
            constexpr std::string_view name = std::is_same_v<T, uint32_t> ? "u32" : "u64";
            // This kind comes from a minus sign, so it is refused whatever its size, as a wrong
            // value rather than a wrong type.
            if (v.kind == Value::Kind::integer) {
              return std::unexpected(error_at(v, fmt::format("invalid value: integer `{}`, expected {}", v.integer, name)));
            }
            if (v.kind != Value::Kind::unsigned_integer) return std::unexpected(invalid_type(v, name));
            // For u32, 4294967295 passes and 4294967296 is refused; for u64 this test cannot be
            // true.
            if (v.unsigned_integer > std::numeric_limits<T>::max()) {
              return std::unexpected(
                  error_at(v, fmt::format("invalid value: integer `{}`, expected {}", v.unsigned_integer, name)));
            }
            *slot = static_cast<T>(v.unsigned_integer);
          } else if constexpr (std::is_same_v<T, double>) {
            if (v.kind == Value::Kind::null) {
              *slot = std::numeric_limits<double>::quiet_NaN();
            } else if (is_number(v)) {
              *slot = as_double(v);
            } else {
              return std::unexpected(invalid_type(v, "f64"));
            }
          } else if constexpr (std::is_same_v<T, std::optional<double>>) {
            // Null clears a preset value, while an absent key leaves it in place.
            if (v.kind == Value::Kind::null) {
              slot->reset();
            } else if (is_number(v)) {
              *slot = as_double(v);
            } else {
              return std::unexpected(invalid_type(v, "f64"));
            }
          } else if constexpr (std::is_same_v<T, bool>) {
            if (v.kind != Value::Kind::boolean) return std::unexpected(invalid_type(v, "a boolean"));
            *slot = v.boolean;
          } else {
            static_assert(std::is_same_v<T, std::pair<double, double>>);
            if (v.kind != Value::Kind::array) return std::unexpected(invalid_type(v, "a tuple of size 2"));
            if (v.items.size() != 2) {
              return std::unexpected(
                  error_at(v, fmt::format("invalid length {}, expected a tuple of size 2", v.items.size())));
            }
            // Both bounds are read before the slot is written, so a wrong second one leaves the
            // slot untouched.
            double bounds[2];
            for (size_t i = 0; i < 2; ++i) {
              const Value& b = v.items[i];
              if (b.kind == Value::Kind::null) {
                bounds[i] = std::numeric_limits<double>::quiet_NaN();
              } else if (is_number(b)) {
                bounds[i] = as_double(b);
              } else {
                return std::unexpected(invalid_type(b, "f64"));
              }
            }
            *slot = {bounds[0], bounds[1]};
          }
          (void)field;
          return {};
        },
        field.slot);
  };

  if (value.kind == Value::Kind::array) {
    for (size_t i = 0; i < fields.size(); ++i) {
      if (i >= value.items.size()) {
        // Goes on instead of stopping, because a required field may follow an optional one. A
        // Score given as four values passes over precision at index 4, then fails on recall at
        // index 5 with "invalid length 4" against 11 elements.
        if (!fields[i].required) continue;
        return std::unexpected(error_at(value, fmt::format("invalid length {}, expected {} with {} {}", value.items.size(),
                                                           expecting, fields.size(), plural_elements(fields.size()))));
      }
      if (auto ok = fill(fields[i], value.items[i]); !ok) return ok;
    }
    if (value.items.size() > fields.size()) {
      return std::unexpected(error_at(value, fmt::format("invalid length {}, expected {} with {} {}", value.items.size(),
                                                         expecting, fields.size(), plural_elements(fields.size()))));
    }
    return {};
  }
  if (value.kind != Value::Kind::object) return std::unexpected(invalid_type(value, expecting));

  std::vector<bool> seen(fields.size(), false);
  for (const auto& [key, member] : value.members) {
    for (size_t i = 0; i < fields.size(); ++i) {
      if (fields[i].name != key) continue;
      // Tested before the value is decoded, so a repeat is reported as such even when its type is
      // wrong too. Keys that match no field are not tracked and may repeat.
      if (seen[i]) return std::unexpected(error_at(member, fmt::format("duplicate field `{}`", key)));
      seen[i] = true;
      if (auto ok = fill(fields[i], member); !ok) return ok;
      break;
    }
  }
  // Runs after the members were read, so a wrong value is reported ahead of a missing field. Among
  // several missing fields, the first in declaration order is named.
  for (size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].required && !seen[i]) {
      return std::unexpected(error_at(value, fmt::format("missing field `{}`", fields[i].name)));
    }
  }
  return {};
}

// The tree lives just for this call; decode copies values into the slots, which therefore do not
// depend on text afterwards.
Result<void> decode_text(std::string_view text, std::string_view record, std::span<const Field> fields) {
  auto json = Json::parse(text);
  if (!json) return std::unexpected(std::move(json.error()));
  return json->decode(json->root(), record, fields);
}

bool present(const std::filesystem::path& path) {
  std::error_code ec;
  // The error_code overload reports a failed lookup without throwing.
  return std::filesystem::is_regular_file(path, ec) && !ec;
}

Result<std::string> read_text(const std::filesystem::path& path) {
  auto bytes = platform::read_user_file(path);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  // Checked once for the whole file, so the line splitter and the JSON parser start from valid
  // text.
  if (!unicode::is_valid_utf8(*bytes)) return std::unexpected(Error("stream did not contain valid UTF-8"));
  return std::move(*bytes);
}

// The number passed on is a record count, not a line number of the file: in "a\n\n  \nb" the
// record b is number 2 although it stands on the fourth line. Each line is a view into text.
Result<void> for_each_record_line(std::string_view text,
                                  const std::function<Result<void>(std::string_view, size_t)>& each) {
  size_t number = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    const size_t stop = nl == std::string_view::npos ? text.size() : nl;
    std::string_view line = text.substr(start, stop - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    // Moved on before the blank test, as the continue below would otherwise repeat the same line
    // forever.
    start = nl == std::string_view::npos ? text.size() : nl + 1;
    if (unicode::trim(line).empty()) continue;
    ++number;
    if (auto ok = each(line, number); !ok) return ok;
  }
  return {};
}

}  // namespace tiravelon::bench::records

namespace tiravelon::bench {

// Forwards to records::read_text, so text that is not UTF-8 is refused here as well; run reads
// sources.toml through it.
Result<std::string> read_corpus_file(const std::filesystem::path& path) { return records::read_text(path); }

}  // namespace tiravelon::bench
