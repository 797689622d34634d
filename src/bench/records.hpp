#pragma once
// Reading the benchmark's corpus files into plain records, with the reader messages a corpus
// author is used to ("missing field `type`", "invalid type: string \"x\", expected u32",
// "invalid length 2, expected struct Annotation with 3 elements", "duplicate field `type`").
//
// JSON goes through nlohmann's event parser into a small tree that keeps every member of an
// object, repeated ones included, and where each value ends in the text, so that a record can
// refuse a field given twice and say where a value was wrong. A record is an object whose known
// keys fill its fields (others are skipped) or an array of its field values in declaration
// order, trailing fields with a default left off.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/error.hpp"

namespace tiravelon::bench::records {

struct Member;

/// One JSON value and the byte offset just past it in its text.
struct Value {
  enum class Kind : uint8_t { null, boolean, integer, unsigned_integer, floating, string, array, object };
  Kind kind = Kind::null;
  bool boolean = false;
  int64_t integer = 0;
  uint64_t unsigned_integer = 0;
  double floating = 0.0;
  std::string string;
  std::vector<Value> items;                            ///< array elements
  std::vector<Member> members;  ///< object members, in text order
  size_t end = 0;
};

/// One member of an object.
struct Member {
  std::string key;
  Value value;
};

/// Most arrays and objects open at once; deeper text is refused, so no walk of a tree recurses
/// far.
inline constexpr size_t MAX_NESTING = 128;

/// Where one field of a record lands. `std::optional<double>` reads null as absent; a plain
/// double reads null as NaN, which is what the writer puts for a value that is not finite.
using Slot = std::variant<std::string*, std::vector<std::string>*, uint32_t*, uint64_t*, double*,
                          std::optional<double>*, bool*, std::pair<double, double>*>;

/// One field of a record: its key, whether it must be given, and where its value goes. A field
/// that is not required keeps whatever its slot held.
struct Field {
  std::string_view name;
  bool required;
  Slot slot;
};

/// A parsed JSON text.
class Json {
 public:
  /// Parses one JSON value with nothing but white space around it; the error is the parser's
  /// message with its line and column.
  static Result<Json> parse(std::string_view text);

  const Value& root() const { return root_; }

  /// Fills `fields` from `value`, a record named `record` ("Annotation" is named
  /// "struct Annotation" in messages). The first problem met is the error.
  Result<void> decode(const Value& value, std::string_view record, std::span<const Field> fields) const;

  /// `message` followed by where `value` ends: " at line L column C".
  Error error_at(const Value& value, std::string_view message) const;
  /// "invalid type: {what value is}, expected {expected}" at `value`.
  Error invalid_type(const Value& value, std::string_view expected) const;

 private:
  std::string_view text_;
  Value root_;
};

/// What a value is, as the reader's messages say it: "string \"a\"", "integer `3`", "map"...
std::string unexpected(const Value& value);

/// Parses `text` as one record named `record`.
Result<void> decode_text(std::string_view text, std::string_view record, std::span<const Field> fields);

/// Whether `path` names a regular file, links followed; anything that cannot be examined is not.
bool present(const std::filesystem::path& path);

/// The whole file as UTF-8 text; the error is the system's message, or the UTF-8 refusal.
Result<std::string> read_text(const std::filesystem::path& path);

/// Calls `each(line, number)` for every line of `text` that is not blank (empty or only White_Space
/// characters), lines split at LF with a CR before the LF dropped; `number` counts those lines
/// from 1. Stops at the first error `each` returns.
Result<void> for_each_record_line(std::string_view text,
                                  const std::function<Result<void>(std::string_view, size_t)>& each);

/// Reads a line file whose every non-blank line is a record of type `T`, read by
/// `decode_line(text) -> Result<T>`.
template <class T, class Decode>
Result<std::vector<T>> read_line_file(const std::filesystem::path& path, Decode decode_line) {
  auto text = read_text(path);
  if (!text) return std::unexpected(std::move(text.error()));
  std::vector<T> out;
  auto ok = for_each_record_line(*text, [&](std::string_view line, size_t) -> Result<void> {
    auto record = decode_line(line);
    if (!record) return std::unexpected(std::move(record.error()));
    out.push_back(std::move(*record));
    return {};
  });
  if (!ok) return std::unexpected(std::move(ok.error()));
  return out;
}

/// One record of type `T` from `text`; `fields_of(T&)` gives the record's fields over that value.
template <class T, class FieldsOf>
Result<T> decode_as(std::string_view text, std::string_view record, FieldsOf fields_of) {
  T value{};
  {
    const auto fields = fields_of(value);
    if (auto ok = decode_text(text, record, fields); !ok) return std::unexpected(std::move(ok.error()));
  }
  return value;
}

/// A line file whose every non-blank line is one record of type `T`.
template <class T, class FieldsOf>
Result<std::vector<T>> read_records(const std::filesystem::path& path, std::string_view record, FieldsOf fields_of) {
  return read_line_file<T>(path, [&](std::string_view line) { return decode_as<T>(line, record, fields_of); });
}

/// A file holding one JSON document, a record of type `T`.
template <class T, class FieldsOf>
Result<T> read_document(const std::filesystem::path& path, std::string_view record, FieldsOf fields_of) {
  auto text = read_text(path);
  if (!text) return std::unexpected(std::move(text.error()));
  return decode_as<T>(*text, record, fields_of);
}

}  // namespace tiravelon::bench::records
