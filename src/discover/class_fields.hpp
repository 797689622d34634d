#pragma once
// The classes of a JavaScript or TypeScript text and the values their fields are given, read in
// one pass: the fields each class declares with a first value, and those its code gives a value
// through `this`. A field whose class sets it again holds a value known only at run time, and
// its first value is no address; the front-end inlining and the evaluation of client-call URLs
// both ask it so.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tiravelon::discover {

/// A class's body is the brace pair that follows its `class` keyword; each field declared with a
/// first value, and each value a field is given through `this` (`this.url = …`, `this.url += …`,
/// `this.count++`), belongs to the innermost class whose body holds it. The text outside every
/// class counts as one more class. Borrows the text.
class ClassFields {
 public:
  /// Stands for the text outside every class.
  static constexpr size_t OUTSIDE = SIZE_MAX;

  explicit ClassFields(std::string_view text);

  /// The class whose body holds byte `at`, or the text outside every class.
  size_t class_at(size_t at) const;

  /// What a field holds where code of class `here` reads it through `this`.
  struct Field {
    std::string_view first;  ///< the first value its declaration writes, as written
    bool set_again = false;  ///< its class, or `here`, gives it a value through `this`
  };
  /// Field `name` as class `here` reads it: the one `here` declares, else the first the text
  /// declares (a field `here` may inherit); nothing when none is declared with a first value.
  std::optional<Field> read(size_t here, const std::string& name) const;

 private:
  struct Declaration {
    size_t cls = OUTSIDE;
    std::string_view value;
  };

  /// (from offset, class) in text order: the innermost class from each offset on.
  std::vector<std::pair<size_t, size_t>> innermost_;
  std::set<std::pair<size_t, std::string>> assigned_;
  std::map<std::string, Declaration> first_;
  std::map<std::pair<size_t, std::string>, Declaration> in_class_;
};

}  // namespace tiravelon::discover
