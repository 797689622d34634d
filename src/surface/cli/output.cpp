/*
 * Writes text to C streams and builds the errors commands return, keeping a closed reader distinct
 * from other failures.
 */
#include "surface/cli/output.hpp"

#include <cerrno>
#include <system_error>

namespace tiravelon::cli {

Result<void> print(std::FILE* stream, std::string_view text) {
  // Cleared so that a stale code from an earlier call is not reported; if it stays zero, EIO
  // stands in.
  errno = 0;
  size_t written = text.empty() ? 0 : std::fwrite(text.data(), 1, text.size(), stream);
  bool ok = written == text.size();
  // Text still buffered counts as written for fwrite, so its failure may surface only here.
  if (std::fflush(stream) != 0) ok = false;
  if (ok) return {};
  int err = errno != 0 ? errno : EIO;
  std::clearerr(stream);
  const ErrorKind kind = err == EPIPE ? ErrorKind::output_closed : ErrorKind::failure;
  return std::unexpected(Error(std::system_category().message(err), kind));
}

Result<void> unless_closed(Result<void> printed) {
  if (!printed && printed.error().kind() == ErrorKind::output_closed) return {};
  return printed;
}

Error silent_failure() { return Error(); }

Error under(std::string context, const Error& cause) {
  return Error(cause.chain().empty() ? std::string() : cause.chain().back()).context(std::move(context));
}

}  // namespace tiravelon::cli
