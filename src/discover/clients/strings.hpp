#pragma once
// Text operations that turn the source text of a call argument into a URL path template without
// running the code: argument measuring, prefixed literals, same-file assignment lookup, the
// evaluation of an expression to a text with "{}" for every unknown piece, and the reduction of
// such a text to a path. Client calls, router mounts and front-end call sites share them.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "discover/endpoints/endpoints.hpp"

namespace tiravelon::discover {
class ClassFields;
}

namespace tiravelon::clients {

/// The placeholder written for every unknown piece of a URL and for every path parameter.
inline constexpr std::string_view PLACEHOLDER = "{}";

/// Byte offset at which the first argument of `text` ends: the first ',' or ';' outside brackets
/// and quotes, or a closing bracket that no opening one in `text` matches; the length otherwise.
size_t top_level_end(std::string_view text);

/// `text` starts just after an opening bracket: the offset of the bracket that closes it, or the
/// length of `text` when none does. Quoted text is skipped (no escapes).
size_t call_len(std::string_view text);

/// The body of a literal written `prefix` + quote + body + the same quote, with `quotes` the
/// accepted quote characters; nothing when `text` is not such a literal. Escapes stay as written.
std::optional<std::string_view> literal(std::string_view text, char prefix, std::string_view quotes);

/// The value assigned to `name` (with `=` or `:=`) in `source`, trimmed and cut at its first
/// top-level comma: the last assignment that starts before `before`, or the only one of the file
/// wherever it is; nothing otherwise.
std::optional<std::string_view> assignment(std::string_view name, std::string_view source, size_t before);

/// Whether the field `name`, read through `this` at `before` in the JavaScript text `source`,
/// holds a value known only at run time: a field declared with a first value that its class, or
/// the class whose code holds `before`, gives a value again (`this.name = …`, `+=`, `++` and the
/// like), so that its first value is no address.
bool field_set_again(std::string_view name, std::string_view source, size_t before);

/// While one lives, the lookups of `assignment` (and so of `evaluate`) in exactly `source` (same
/// bytes at the same address) on this thread are answered, once they are more than a few, from an
/// index of every assignment of the text made once, instead of a search of the whole text per
/// lookup, and the classes `field_set_again` reads are read once; the results are the same.
/// `source` must outlive the scope and stay unchanged; scopes nest.
class AssignmentScope {
 public:
  explicit AssignmentScope(std::string_view source);
  ~AssignmentScope();
  AssignmentScope(const AssignmentScope&) = delete;
  AssignmentScope& operator=(const AssignmentScope&) = delete;

  struct Index;

 private:
  std::string_view source_;
  AssignmentScope* outer_;
  size_t lookups_ = 0;
  std::unique_ptr<Index> index_;
  std::unique_ptr<discover::ClassFields> classes_;
  friend std::optional<std::string_view> assignment(std::string_view, std::string_view, size_t);
  friend bool field_set_again(std::string_view, std::string_view, size_t);
};

/// The text that `expression`, written in `source` at `before`, denotes: literals, concatenations,
/// interpolations, `fmt.Sprintf` and names assigned in `source`, with "{}" for each unknown piece;
/// in JavaScript, a field read through `this` that `field_set_again` says so is unknown.
/// Nothing when the expression, or the base of a concatenation, cannot be known. Outside callers
/// pass `depth` 0; the recursion stops at depth 5.
std::optional<std::string> evaluate(std::string_view expression, std::string_view source, size_t before,
                                    endpoints::Family language, unsigned depth = 0);

/// The path of an evaluated URL: scheme, host, query and fragment removed, every parameter
/// segment written "{}", one leading '/'. Nothing when the path cannot be known. No credential of
/// the address (userinfo, secret parameters) reaches the result.
std::optional<std::string> url_path(std::string_view url);

}  // namespace tiravelon::clients
