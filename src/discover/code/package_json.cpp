/*
 * Reads four fields of a package.json from parser events and picks a target out of its `exports`
 * value. The reader tracks its nesting depth: depth 1 decides which field a value belongs to, and
 * deeper events either build the `exports` tree or are passed over. That tree grows on a stack of
 * open containers, each moved into its parent when it closes. A handler that returns false ends
 * the parse, and the first error message is the one reported. `pick_condition` then works on the
 * finished tree alone.
 */
#include "discover/code/package_json.hpp"

#include <algorithm>
#include <cstdint>

#include <nlohmann/json.hpp>

namespace tiravelon::code {

namespace {

using nlohmann::json;

// Counts open containers, the outermost included: 128 may be open at once and the 129th fails.
constexpr size_t MAX_DEPTH = 128;

// The first four values index `seen_`, so `other` must stay last and is never used as an index.
enum class Field { exports, types, typings, main, other };

Field field_of(std::string_view key) {
  if (key == "exports") return Field::exports;
  if (key == "types") return Field::types;
  if (key == "typings") return Field::typings;
  if (key == "main") return Field::main;
  return Field::other;
}

std::string_view field_name(Field f) {
  switch (f) {
    case Field::exports: return "exports";
    case Field::types: return "types";
    case Field::typings: return "typings";
    case Field::main: return "main";
    case Field::other: break;
  }
  return "";
}

// Reads the document in one pass of events: only the four fields are kept, every other member is
// skipped without being built.
class Reader : public nlohmann::json_sax<json> {
 public:
  PackageJson result;
  std::string error;

  bool null() override { return scalar(Scalar::null, {}); }
  bool boolean(bool) override { return scalar(Scalar::other, {}); }
  bool number_integer(number_integer_t) override { return scalar(Scalar::other, {}); }
  bool number_unsigned(number_unsigned_t) override { return scalar(Scalar::other, {}); }
  bool number_float(number_float_t, const string_t&) override { return scalar(Scalar::other, {}); }
  bool string(string_t& s) override { return scalar(Scalar::string, s); }
  bool binary(binary_t&) override { return scalar(Scalar::other, {}); }

  bool start_object(std::size_t) override { return open(true); }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(false); }
  bool end_array() override { return close(); }

  bool key(string_t& k) override {
    // Keys of the top object select the field for the next value; a repeated known field fails,
    // while repeated unknown keys pass.
    if (depth_ == 1 && top_ == Top::object) {
      current_ = field_of(k);
      if (current_ != Field::other) {
        size_t i = static_cast<size_t>(current_);
        if (seen_[i]) return fail("duplicate field `" + std::string(field_name(current_)) + "`");
        seen_[i] = true;
      }
      return true;
    }
    // The key waits in the innermost open container until `place` pairs it with its value, even
    // while a nested container is being built.
    if (building_ && !frames_.empty()) frames_.back().key = k;
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    if (error.empty()) error = e.what();
    return false;
  }

  // Checks what no single event can show: a top-level array that ended early. More than four
  // elements already failed during the parse.
  bool finish() {
    if (!error.empty()) return false;
    if (top_ == Top::array && elements_ != 4) {
      error = "invalid length " + std::to_string(elements_) + ", expected struct PackageJson with 4 elements";
      return false;
    }
    return true;
  }

 private:
  enum class Top { none, object, array };
  enum class Scalar { null, string, other };
  struct Frame {
    Exports value;
    std::string key;
  };

  bool fail(std::string message) {
    if (error.empty()) error = std::move(message);
    return false;
  }

  // The field the value now starting belongs to, at depth 1 of the document.
  Field field_here() {
    // An array document gives the fields by position. With two elements already counted, the next
    // value is `typings`, so callers must ask before they raise `elements_`.
    if (top_ == Top::object) return current_;
    static constexpr Field ORDER[] = {Field::exports, Field::types, Field::typings, Field::main};
    if (elements_ >= 4) return Field::other;
    return ORDER[elements_];
  }

  // Hands a finished value to its parent container. With no container left open it is the whole
  // `exports` value, and building ends. Map entries are appended as pairs, so they keep document
  // order and repeated keys.
  void place(Exports value) {
    if (frames_.empty()) {
      result.exports = std::move(value);
      building_ = false;
      return;
    }
    Frame& f = frames_.back();
    if (f.value.kind == Exports::Kind::list) {
      f.value.list.push_back(std::move(value));
    } else {
      f.value.map.emplace_back(std::move(f.key), std::move(value));
      f.key.clear();
    }
  }

  bool scalar(Scalar kind, std::string_view text) {
    // Depth 0 means that the whole document is a bare value such as `"x"` or `3`.
    if (depth_ == 0) return fail("invalid type, expected struct PackageJson");
    if (building_) {
      Exports v;
      // Other scalars are still placed, with the default kind, so that a list or map keeps an
      // entry for them.
      if (kind == Scalar::string) {
        v.kind = Exports::Kind::str;
        v.str = std::string(text);
      }
      place(std::move(v));
      return true;
    }
    if (depth_ != 1) return true;  // inside a skipped member
    Field f = field_here();
    if (top_ == Top::array && ++elements_ > 4) return fail("trailing element, expected struct PackageJson with 4 elements");
    switch (f) {
      case Field::exports:
        // A null leaves `result.exports` as it was, unlike a number or boolean, which sets it to a
        // value that is not a string.
        if (kind == Scalar::null) return true;
        {
          Exports v;
          if (kind == Scalar::string) {
            v.kind = Exports::Kind::str;
            v.str = std::string(text);
          }
          result.exports = std::move(v);
        }
        return true;
      case Field::types:
      case Field::typings:
      case Field::main: {
        // Null is accepted for these three fields and clears the slot; numbers and booleans fail
        // the read.
        if (kind == Scalar::other) {
          return fail("invalid type for `" + std::string(field_name(f)) + "`, expected a string");
        }
        std::optional<std::string>& slot =
            f == Field::types ? result.types : f == Field::typings ? result.typings : result.main;
        if (kind == Scalar::string) {
          slot = std::string(text);
        } else {
          slot.reset();
        }
        return true;
      }
      case Field::other: return true;
    }
    return true;
  }

  bool open(bool object) {
    if (depth_ >= MAX_DEPTH) return fail("recursion limit exceeded");
    if (depth_ == 0) {
      top_ = object ? Top::object : Top::array;
      ++depth_;
      return true;
    }
    // Below `exports` each container gets its own frame; this comes before the depth 1 test, which
    // concerns direct members of the document.
    if (building_) {
      Frame f;
      f.value.kind = object ? Exports::Kind::map : Exports::Kind::list;
      frames_.push_back(std::move(f));
      ++depth_;
      return true;
    }
    if (depth_ == 1) {
      Field f = field_here();
      if (top_ == Top::array && ++elements_ > 4) {
        return fail("trailing element, expected struct PackageJson with 4 elements");
      }
      // The frame for the `exports` container itself. When `close` pops it, the stack is empty and
      // `place` stores the result.
      if (f == Field::exports) {
        building_ = true;
        Frame fr;
        fr.value.kind = object ? Exports::Kind::map : Exports::Kind::list;
        frames_.push_back(std::move(fr));
      } else if (f != Field::other) {
        return fail("invalid type for `" + std::string(field_name(f)) + "`, expected a string");
      }
    }
    ++depth_;
    return true;
  }

  bool close() {
    // Below an unknown member no frame is pushed, so closing just lowers the depth.
    --depth_;
    if (building_) {
      Exports done = std::move(frames_.back().value);
      // The pop must come before `place`, which takes the top frame as the parent and an empty
      // stack as the end of `exports`. For `{"a":{"b":"x"}}`, the inner map is popped and then
      // stored under `a` in the outer one.
      frames_.pop_back();
      place(std::move(done));
    }
    return true;
  }

  // Number of containers now open; 0 before the document starts.
  size_t depth_ = 0;
  Top top_ = Top::none;
  Field current_ = Field::other;
  bool seen_[4] = {false, false, false, false};
  // Elements of a top-level array met so far; stays 0 for an object.
  size_t elements_ = 0;
  // True from the opening of an `exports` object or array until its last frame is placed.
  bool building_ = false;
  std::vector<Frame> frames_;
};

}  // namespace

Result<PackageJson> read_package_json(std::string_view text) {
  Reader reader;
  bool ok = json::sax_parse(text.begin(), text.end(), &reader);
  // `finish` runs after a complete parse, since its element count means nothing before the end.
  if (!ok || !reader.finish()) {
    return std::unexpected(Error(reader.error.empty() ? std::string("invalid JSON") : reader.error));
  }
  return std::move(reader.result);
}

// Maps are followed in the loop and lists by recursion. With no extra conditions,
// `{"node":"./a.js","import":"./b.js"}` gives `./b.js`; with `node` among them it gives `./a.js`.
std::optional<std::string> pick_condition(const Exports& exports,
                                          std::span<const std::string> conditions) {
  const Exports* at = &exports;
  while (true) {
    switch (at->kind) {
      case Exports::Kind::str: return at->str;
      case Exports::Kind::list:
        for (const Exports& e : at->list) {
          // A list gives the first element that leads to a string; the others are passed over.
          if (auto hit = pick_condition(e, conditions)) return hit;
        }
        return std::nullopt;
      case Exports::Kind::map: {
        const Exports* next = nullptr;
        // Document order decides, not the order of `conditions`. The first wanted key is final:
        // later keys are not tried even if its value leads to nothing. A subpath key such as `.`
        // matches when the caller lists it in `conditions`.
        for (const auto& [key, value] : at->map) {
          bool wanted = key == "types" || key == "import" || key == "default" ||
                        std::find(conditions.begin(), conditions.end(), key) != conditions.end();
          if (wanted) {
            next = &value;
            break;
          }
        }
        if (!next) return std::nullopt;
        at = next;
        break;
      }
      case Exports::Kind::other: return std::nullopt;
    }
  }
}

}  // namespace tiravelon::code
