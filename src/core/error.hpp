#pragma once
// Errors are values: a chain of context messages, outermost first, and a kind.

#include <expected>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace tiravelon {

/// What kind of failure an error reports; `cancelled` is the scan's cancellation, `output_closed`
/// a write to a pipe whose reader has gone (`tiravelon … | head`), which ends a command quietly.
enum class ErrorKind { failure, cancelled, output_closed };

/// A failure with its chain of context messages (outermost first).
class Error {
 public:
  Error() = default;
  /// An error of kind `failure` with one message.
  explicit Error(std::string message, ErrorKind kind = ErrorKind::failure)
      : kind_(kind), chain_{std::move(message)} {}

  /// The error of a scan stopped by its observer.
  static Error cancelled();

  /// Returns this error with `message` added as the new outermost context.
  Error context(std::string message) &&;
  Error context(std::string message) const&;

  ErrorKind kind() const { return kind_; }
  bool is_cancelled() const { return kind_ == ErrorKind::cancelled; }
  /// The messages, outermost first.
  const std::vector<std::string>& chain() const { return chain_; }
  /// The outermost message (empty when there is none).
  const std::string& message() const;
  /// The chain joined with ": ", outermost first, as the command line prints it.
  std::string display() const;

 private:
  ErrorKind kind_ = ErrorKind::failure;
  std::vector<std::string> chain_;
};

/// A value or the error that prevented it.
template <class T>
using Result = std::expected<T, Error>;

/// Shorthand for returning an error: `return fail("…{}…", x);`.
template <class... Args>
std::unexpected<Error> fail(fmt::format_string<Args...> f, Args&&... args) {
  return std::unexpected(Error(fmt::format(f, std::forward<Args>(args)...)));
}

}  // namespace tiravelon
