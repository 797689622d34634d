// The classes of a text and the values their fields are given, from one walk of the text and two
// patterns.
#include "discover/class_fields.hpp"

#include <algorithm>
#include <iterator>

#include "core/regex.hpp"

namespace tiravelon::discover {

namespace {

enum class Pattern : size_t {
  this_assign,
  class_field,
};

constexpr std::string_view PATTERNS[] = {
    // A field given a value through this: assigned, assigned with an operator or stepped;
    // group 1 the field.
    R"re(\bthis\s*\.\s*([A-Za-z_$][\w$]*+)\s*+(?:(?:[-+*/%&|^]|\*\*|<<|>>>?|&&|\|\||\?\?)?=(?![=>])|\+\+|--))re",
    // An indented class field with a first value: group 1 the field, 2 the value.
    R"re((?m)^[ \t]+(?:(?:private|public|protected|readonly|static)\s+)*([A-Za-z_$][\w$]*)\s*(?::[^=\n]+)?=\s*([^;\n]+?)\s*;?\s*$)re",
};

const Regex& pattern(Pattern p) { return fixed_pattern<PATTERNS>(static_cast<size_t>(p)); }

bool is_class_keyword(std::string_view t, size_t i) {
  auto name_byte = [](char b) {
    return static_cast<unsigned char>(b) >= 0x80 || b == '_' || b == '$' || (b >= '0' && b <= '9') ||
           (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z');
  };
  constexpr std::string_view KEYWORD = "class";
  if (t.compare(i, KEYWORD.size(), KEYWORD) != 0 || i + KEYWORD.size() >= t.size()) return false;
  const char after = t[i + KEYWORD.size()];
  return (i == 0 || (!name_byte(t[i - 1]) && t[i - 1] != '.')) &&
         (after == '{' || after == ' ' || after == '\t' || after == '\n' || after == '\r');
}

}  // namespace

ClassFields::ClassFields(std::string_view text) {
  const std::vector<Match> writes = pattern(Pattern::this_assign).find_all(text);
  std::vector<size_t> open;  // for each brace not closed yet, the class around it
  size_t current = OUTSIDE, classes = 0, next = 0;
  bool pending = false;  // a `class` keyword waits for its body
  innermost_.emplace_back(0, OUTSIDE);
  for (size_t i = 0; i < text.size(); ++i) {
    for (; next < writes.size() && writes[next].start() <= i; ++next) {
      assigned_.emplace(current, writes[next].group(1));
    }
    const char c = text[i];
    if (c == 'c' && is_class_keyword(text, i)) {
      pending = true;
    } else if (c == '{') {
      open.push_back(current);
      if (std::exchange(pending, false)) {
        current = classes++;
        innermost_.emplace_back(i, current);
      }
    } else if (c == '}' && !open.empty()) {
      if (open.back() != current) innermost_.emplace_back(i + 1, open.back());
      current = open.back();
      open.pop_back();
    } else if (c == ';') {
      pending = false;
    }
  }
  for (const Match& m : pattern(Pattern::class_field).find_all(text)) {
    const Declaration d{class_at(m.span(1).first), m.group(2)};
    first_.try_emplace(std::string(m.group(1)), d);
    in_class_.try_emplace({d.cls, std::string(m.group(1))}, d);
  }
}

size_t ClassFields::class_at(size_t at) const {
  auto after = std::upper_bound(innermost_.begin(), innermost_.end(), at,
                                [](size_t offset, const auto& segment) { return offset < segment.first; });
  return std::prev(after)->second;
}

std::optional<ClassFields::Field> ClassFields::read(size_t here, const std::string& name) const {
  const Declaration* d = nullptr;
  if (here != OUTSIDE) {
    if (auto own = in_class_.find({here, name}); own != in_class_.end()) d = &own->second;
  }
  if (!d) {
    auto first = first_.find(name);
    if (first == first_.end()) return std::nullopt;
    d = &first->second;
  }
  const bool again =
      assigned_.contains({d->cls, name}) || (here != OUTSIDE && assigned_.contains({here, name}));
  return Field{d->value, again};
}

}  // namespace tiravelon::discover
