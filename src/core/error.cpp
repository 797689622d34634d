/*
 * Builds an error's message chain and joins it for printing: new context goes to the front, so "b"
 * added to "a" displays as "b: a".
 */
#include "core/error.hpp"

namespace tiravelon {

Error Error::cancelled() { return Error("analyse annulée", ErrorKind::cancelled); }

Error Error::context(std::string message) && {
  chain_.insert(chain_.begin(), std::move(message));
  return std::move(*this);
}

Error Error::context(std::string message) const& {
  // The chain is copied first, so the caller's error stays as it was.
  Error copy = *this;
  return std::move(copy).context(std::move(message));
}

const std::string& Error::message() const {
  static const std::string empty;
  return chain_.empty() ? empty : chain_.front();
}

std::string Error::display() const {
  std::string out;
  for (const auto& m : chain_) {
    if (!out.empty()) out += ": ";
    out += m;
  }
  return out;
}

}  // namespace tiravelon
